// Tab expansion on a monospace line, fed directly: the cases the filter's
// stops do not reach (right stops, an alignment character that arrives in a
// later piece of text, text too long to hold) and tags that take no room.
#include <gtest/gtest.h>

#include "host/convert/tab_layout.h"

namespace {

using ewphost::LineBuffer;
using ewphost::StringSink;
using ewphost::TabAlign;
using ewphost::TabLayout;
using ewphost::TabStop;

TEST(TabLayout, AlignsEachKindOfStop) {
  struct Case {
    const char *name;
    std::vector<TabStop> stops;
    std::vector<std::string> pieces; // "\t" is a tab
    std::string expected;
  };
  const Case cases[] = {
      {"left", {TabStop{6}}, {"ab", "\t", "cd"}, "ab    cd"},
      {"right ends before the stop", {TabStop{8, TabAlign::Right}}, {"a", "\t", "xyz"}, "a    xyz"},
      {"centre, odd width", {TabStop{8, TabAlign::Centre}}, {"\t", "abc"}, "       abc"},
      {"centre, even width", {TabStop{8, TabAlign::Centre}}, {"\t", "abcd"}, "      abcd"},
      {"decimal point at the stop", {TabStop{8, TabAlign::Decimal}}, {"\t", "12.5"}, "      12.5"},
      {"decimal point in a later piece",
       {TabStop{8, TabAlign::Decimal}},
       {"\t", "12", "3", ".5", "0"},
       "     123.50"},
      {"decimal without a point", {TabStop{8, TabAlign::Decimal}}, {"\t", "42"}, "      42"},
      // A number of up to a word is measured as one word: the point at
      // either end of it, the first of two, and past the first word.
      {"decimal, a point alone", {TabStop{4, TabAlign::Decimal}}, {"\t", "."}, "    ."},
      {"decimal, three bytes", {TabStop{4, TabAlign::Decimal}}, {"\t", "7.5"}, "   7.5"},
      {"decimal, a word with the point first",
       {TabStop{10, TabAlign::Decimal}},
       {"\t", ".1234567"},
       "          .1234567"},
      {"decimal, a word with the point last",
       {TabStop{10, TabAlign::Decimal}},
       {"\t", "1234567."},
       "   1234567."},
      {"decimal, the first of two points",
       {TabStop{8, TabAlign::Decimal}},
       {"\t", "1.2.3"},
       "       1.2.3"},
      {"decimal, the point past a word",
       {TabStop{12, TabAlign::Decimal}},
       {"\t", "123456789.5"},
       "   123456789.5"},
      {"decimal, then a tab from where the number ends",
       {TabStop{6, TabAlign::Decimal}, TabStop{12}},
       {"\t", "12.5", "\t", "x"},
       "    12.5    x"},
      {"decimal, characters of two bytes before the point",
       {TabStop{8, TabAlign::Decimal}},
       {"\t", "é½.5", "\t", "x"},
       "      é½.5 x"},
      {"too wide: one space", {TabStop{3, TabAlign::Right}}, {"ab", "\t", "wide"}, "ab wide"},
      {"no stop to the right: one space", {TabStop{2}}, {"abc", "\t", "d"}, "abc d"},
      {"each tab to the next stop", {TabStop{4}, TabStop{9}}, {"\t", "a", "\t", "b"}, "    a    b"},
      {"characters, not bytes, are columns", {TabStop{5}}, {"é½", "\t", "x"}, "é½   x"},
      {"tab at the end of the line", {TabStop{8, TabAlign::Centre}}, {"a", "\t"}, "a       "},
  };
  // Through a sink and into a line, which places a decimal cell apart.
  const auto lay = [](TabLayout &layout, const Case &c) {
    layout.BeginLine(0);
    for (const std::string &piece : c.pieces) {
      if (piece == "\t")
        layout.Tab(c.stops);
      else
        layout.Text(piece, piece);
    }
    layout.EndLine();
  };
  for (const Case &c : cases) {
    StringSink out;
    TabLayout toSink(out);
    lay(toSink, c);
    EXPECT_EQ(out.text(), c.expected) << c.name;
    LineBuffer line;
    TabLayout toLine(line);
    lay(toLine, c);
    EXPECT_EQ(line.view(), c.expected) << c.name << ", into a line";
  }
}

// Columns are counted eight bytes at a time, a text of a word or less as one
// word made of loads that overlap: text of every length up to five
// words, with characters of one to three bytes at every place, and text of
// hundreds of words, counts one column a character.
TEST(TabLayout, ColumnsAreCharactersWhateverTheLength) {
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x98\xBA", " ", "\xC2\xA0"};
  for (size_t count = 0; count <= 20; ++count) {
    for (size_t shift = 0; shift < std::size(pieces); ++shift) {
      std::string text;
      for (size_t i = 0; i < count; ++i)
        text += pieces[(i * i + shift) % std::size(pieces)];
      EXPECT_EQ(ewphost::ColumnsOf(text), static_cast<int32_t>(count)) << text;
    }
  }
  // Long enough that the counts of many blocks are added up a byte apart,
  // in batches and across them: a continuation byte at the same place in
  // every block, then a character of three bytes moving the rest by one.
  for (int32_t count : {2000, 2040, 2100, 5000}) {
    std::string longText;
    for (int32_t i = 0; i < count; ++i)
      longText += "\xC3\xA9";
    EXPECT_EQ(ewphost::ColumnsOf(longText), count);
    EXPECT_EQ(ewphost::ColumnsOf(longText + "\xE2\x98\xBA" + longText), 2 * count + 1);
  }
}

TEST(TabLayout, MarkupTakesNoColumnsAndKeepsItsPlace) {
  StringSink out;
  TabLayout layout(out);
  layout.BeginLine(2);
  layout.Text("&lt;", "<");
  layout.Tab(std::vector<TabStop>{TabStop{10, TabAlign::Centre}});
  layout.Markup("<b>");
  layout.Text("mid", "mid");
  layout.Markup("</b>");
  layout.EndLine();
  // "<" at column 2; "mid" centred on 10 starts at 9.
  EXPECT_EQ(out.text(), "&lt;      <b>mid</b>");
}

// Text held for a centre stop is bounded: past the limit it is aligned by what
// was held and written out, and nothing is lost.
TEST(TabLayout, HeldTextIsBoundedAndKept) {
  StringSink out;
  TabLayout layout(out);
  layout.BeginLine(0);
  layout.Tab(std::vector<TabStop>{TabStop{4, TabAlign::Centre}});
  const std::string piece(1000, 'x');
  for (int i = 0; i < 40; ++i)
    layout.Text(piece, piece);
  EXPECT_GE(out.text().size(), TabLayout::kMaxHeldBytes); // written before the line ends
  layout.EndLine();
  EXPECT_EQ(out.text(), " " + std::string(40000, 'x'));
}

} // namespace
