// The text format wrapped to a width, fed directly: prose, justified and
// centred paragraphs, lines laid out by tabs, page breaks inside paragraphs,
// and the bounds on what a line holds.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/convert/writer.h"

namespace {

using ewphost::InlineStyle;
using ewphost::ParagraphStyle;
using ewphost::StringSink;
using ewphost::TabAlign;
using ewphost::TabStop;

struct Paragraph {
  int32_t indent = 0;
  bool justified = false;
  std::vector<std::string> pieces; // "\t" a tab, "\f" a page break
};

std::string Render(int32_t width, const std::vector<TabStop> &stops,
                   const std::vector<Paragraph> &paragraphs) {
  StringSink out;
  std::unique_ptr<ewphost::Writer> w = ewphost::MakeTextWriter(out, width);
  w->BeginDocument({});
  const InlineStyle plain;
  for (const Paragraph &p : paragraphs) {
    ParagraphStyle style;
    style.indentColumns = p.indent;
    style.justified = p.justified;
    w->BeginParagraph(style);
    for (const std::string &piece : p.pieces) {
      if (piece == "\t")
        w->Tab(stops, plain);
      else if (piece == "\f")
        w->PageBreak(true);
      else
        w->Text(piece, plain);
    }
    w->EndParagraph();
  }
  w->EndDocument();
  return out.Take();
}

TEST(TextWidth, WrapsEachKindOfParagraph) {
  struct Case {
    const char *name;
    int32_t width;
    std::vector<TabStop> stops;
    std::vector<Paragraph> paragraphs;
    std::string expected;
  };
  const Case cases[] = {
      {"prose breaks at spaces, every line at the indent",
       24,
       {},
       {{2, false, {"one two three ", "four five six seven eight"}}},
       "  one two three four\n  five six seven eight\n"},
      {"a run of spaces at the break goes", 10, {}, {{0, false, {"abcd    efgh"}}}, "abcd\nefgh\n"},
      {"justified lines but the last fill the width",
       19,
       {},
       {{0, true, {"aa bb cc dd ee ff gg hh ii"}}},
       "aa bb cc dd  ee  ff\ngg hh ii\n"},
      {"extra spaces go to the rightmost gaps first",
       10,
       {},
       {{0, true, {"a b c dddddddd"}}},
       "a   b    c\ndddddddd\n"},
      {"a word longer than the line is broken inside",
       8,
       {},
       {{0, false, {"abcdefghijkl xy"}}},
       "abcdefgh\nijkl xy\n"},
      {"a ruled line is kept whole, as the rows it rules are",
       8,
       {},
       {{2, false, {"\u2500\u2500\u2500\u2500\u2500", "\u2500\u2500\u2500\u2500\u2500 ====="}},
        {0, false, {"x\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"}}},
       "  \u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n  =====\n"
       "x\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n\u2500\n"},
      {"characters, not bytes, count", 6, {}, {{0, false, {"ééé ééé"}}}, "ééé\nééé\n"},
      {"a deep indent still leaves a line of 20",
       20,
       {},
       {{15, false, {"aaaa bbbb cccc dddd eeee"}}},
       "               aaaa bbbb cccc dddd\n               eeee\n"},
      {"text after the last left tab hangs at its stop",
       30,
       {TabStop{4}},
       {{0, false, {"a)", "\t", "one two three four five six seven"}}},
       "a)  one two three four five\n    six seven\n"},
      {"justified hanging text keeps the tab's spaces",
       30,
       {TabStop{4}},
       {{0, true, {"a)", "\t", "one two three four five six seven"}}},
       "a)  one two  three  four  five\n    six seven\n"},
      {"a hanging stop too far right: the line stays whole",
       30,
       {TabStop{16}},
       {{2, false, {"x", "\t", "aaaa bbbb cccc dddd"}}},
       "  x             aaaa bbbb cccc dddd\n"},
      {"rows of tabs to other stops are never broken",
       12,
       {TabStop{12, TabAlign::Decimal}, TabStop{18, TabAlign::Right}},
       {{0, false, {"item one", "\t", "12.50", "\t", "a b"}}},
       "item one  12.50 a b\n"},
      {"a word after a left tab is not broken inside",
       10,
       {TabStop{4}},
       {{0, false, {"a", "\t", "abcdefghijklmnopqrstuvwxyz"}}},
       "a   abcdefghijklmnopqrstuvwxyz\n"},
      {"a short centred line stays on its stop",
       40,
       {TabStop{20, TabAlign::Centre}},
       {{0, false, {"\t", "title"}}},
       "                  title\n"},
      {"a long centred line is filled, each line centred",
       24,
       {TabStop{12, TabAlign::Centre}},
       {{0, false, {"\t", "alpha beta gamma delta epsilon"}}},
       " alpha beta gamma delta\n         epsilon\n"},
      {"a centred line on a stop past the width's middle is centred in the width",
       20,
       {TabStop{17, TabAlign::Centre}},
       {{0, false, {"\t", "abcdefghij klmnopqrst uvw"}}},
       "     abcdefghij\n   klmnopqrst uvw\n"},
      {"a centred line too long for a narrow width is centred in it, not pushed right",
       20,
       {TabStop{20, TabAlign::Centre}},
       {{0, false, {"\t", "A Centred Title"}}, {0, false, {"\t", "centred on the narrow page"}}},
       "   A Centred Title\n"
       "   centred on the\n"
       "     narrow page\n"},
      {"at a narrow width a short label's text still hangs",
       20,
       {TabStop{4}},
       {{0, false, {"a)", "\t", "one two three four five six seven eight nine"}}},
       "a)  one two three\n    four five six seven\n    eight nine\n"},
      {"a page break inside a paragraph is a line of its own",
       40,
       {},
       {{4, false, {"before", "\f", "after"}}},
       "    before\n\f\n    after\n"},
      {"a page break at a paragraph's start adds no empty line",
       40,
       {},
       {{0, false, {"\f", "text"}}},
       "\f\ntext\n"},
      {"width 0: one line per paragraph",
       0,
       {TabStop{30, TabAlign::Centre}},
       {{2, true, {"a b c d e f g h i j k l m n o p q r s t u v w x y z"}},
        {0, false, {"\t", "x y"}}},
       "  a b c d e f g h i j k l m n o p q r s t u v w x y z\n"
       "                             x y\n"},
      {"a paragraph that ends with its page break",
       40,
       {},
       {{0, false, {"text", "\f"}}, {0, false, {"next"}}},
       "text\n\f\nnext\n"},
      {"a tab past the last stop is a space in prose",
       12,
       {TabStop{2}},
       {{0, false, {"abc", "\t", "def ghi jkl"}}},
       "abc def ghi\njkl\n"},
      {"a tab after wrapped text goes to the stop after its column on the new line, in characters",
       12,
       {TabStop{3}, TabStop{6}},
       {{0, false, {"ééééé ééééé", " éé", "\t", "x"}}},
       "ééééé ééééé\néé x\n"},
      {"empty paragraphs are empty lines",
       20,
       {},
       {{4, false, {}}, {4, false, {"x"}}},
       "\n    x\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Render(c.width, c.stops, c.paragraphs), c.expected);
  }
}

// The text after a row's last tab, when that tab goes to a left stop, hangs
// at the column the row puts it at, also after a cell held for a right,
// centre or decimal stop, which the tab first lays out: what the cell
// leaves decides the stop. A cell that pushes the tab onto an aligned stop,
// or past the last one, leaves the line whole, as any aligned last tab does.
TEST(TextWidth, HangsWhereTheRowPutsTheTextAfterAHeldCell) {
  struct Case {
    const char *name;
    std::vector<TabStop> stops;
    std::vector<std::string> cells; // each after a tab; one more tab follows
    std::string lead;               // the row up to the text after its last tab
    bool hangs;
  };
  const TabAlign right = TabAlign::Right, centre = TabAlign::Centre, decimal = TabAlign::Decimal;
  const Case cases[] = {
      {"a right cell", {{10, right}, {14}}, {"12"}, "        12    ", true},
      {"a decimal cell without its point", {{10, decimal}, {14}}, {"12"}, "        12    ", true},
      {"a decimal cell with its point", {{10, decimal}, {14}}, {"12.5"}, "        12.5  ", true},
      {"a centre cell", {{10, centre}, {14}}, {"ab"}, "         ab   ", true},
      {"several cells", {{6, right}, {12, decimal}, {16}}, {"1", "22"}, "     1    22    ", true},
      {"a cell wider than its room", {{4, right}, {12}}, {"abcdefgh"}, " abcdefgh   ", true},
      {"a cell pushing the tab past the last stop",
       {{4, right}, {9}},
       {"abcdefgh"},
       " abcdefgh ",
       false},
      {"a cell pushing the tab onto a right stop",
       {{10, right}, {12}, {30, right}},
       {"abcdefghijk"},
       " abcdefghijk ",
       false},
  };
  const std::vector<std::string> words = {
      "one", "two",    "three",  "four",     "five",     "six",     "seven",   "eight",    "nine",
      "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen"};
  // The text in one piece, and a word at a time.
  std::string text;
  std::vector<std::string> wordPieces;
  for (const std::string &word : words) {
    text += (text.empty() ? "" : " ") + word;
    wordPieces.push_back((wordPieces.empty() ? "" : " ") + word);
  }
  for (const Case &c : cases) {
    const auto hang = static_cast<int32_t>(c.lead.size());
    for (const int32_t width : {36, 48, 80}) {
      std::string expected = c.lead;
      int32_t column = hang;
      for (size_t i = 0; i < words.size(); ++i) {
        const auto size = static_cast<int32_t>(words[i].size());
        if (i > 0 && c.hangs && column + 1 + size > width) {
          expected += "\n" + std::string(c.lead.size(), ' ');
          column = hang;
        } else if (i > 0) {
          expected += ' ';
          ++column;
        }
        expected += words[i];
        column += size;
      }
      expected += '\n';
      for (const std::vector<std::string> &after : {std::vector<std::string>{text}, wordPieces}) {
        Paragraph p;
        for (const std::string &cell : c.cells) {
          p.pieces.push_back("\t");
          p.pieces.push_back(cell);
        }
        p.pieces.push_back("\t");
        p.pieces.insert(p.pieces.end(), after.begin(), after.end());
        SCOPED_TRACE(testing::Message()
                     << c.name << ", width " << width << ", pieces " << after.size());
        EXPECT_EQ(Render(width, c.stops, {p}), expected);
      }
    }
  }
}

// Wrapping holds only a line: a paragraph of any length streams through,
// every character of it kept, and one word after a tab that may not be broken
// is written as it comes rather than held.
TEST(TextWidth, HoldsABoundedLineAndLosesNothing) {
  const std::string word(200 * 1024, 'x');
  const std::string out = Render(40, {TabStop{4}}, {{0, false, {"a", "\t", word, " end"}}});
  EXPECT_TRUE(out == "a   " + word + "\n    end\n");

  std::string prose;
  for (int i = 0; i < 20000; ++i)
    prose += "word" + std::to_string(i) + ' ';
  const std::string wrapped = Render(60, {}, {{0, true, {prose}}});
  std::string joined;
  size_t longest = 0;
  size_t from = 0;
  while (from < wrapped.size()) {
    const size_t end = wrapped.find('\n', from);
    const std::string line = wrapped.substr(from, end - from);
    longest = std::max(longest, line.size());
    std::string collapsed;
    for (char ch : line)
      if (ch != ' ' || (!collapsed.empty() && collapsed.back() != ' '))
        collapsed += ch;
    if (!collapsed.empty() && collapsed.back() == ' ')
      collapsed.pop_back();
    joined += collapsed + ' ';
    from = end + 1;
  }
  EXPECT_LE(longest, 60u);
  EXPECT_TRUE(joined == prose);
}

// A row of a table longer than the line the writer holds, its cells short
// and long, its tabs a few columns and many, some to no stop at all: never
// broken, each cell at its stop, whatever the width, as a row laid out
// column by column shows it.
TEST(TextWidth, LaysOutARowLongerThanItHoldsCellByCell) {
  std::vector<TabStop> stops;
  for (int32_t column = 0; column < 12000;)
    stops.push_back(TabStop{column += (stops.size() % 7 == 6 ? 40 : 10)});
  Paragraph row;
  std::string expected;
  int32_t column = 0;
  for (size_t i = 0; column < 20000; ++i) {
    const std::string cell = std::string(1 + i % 13, static_cast<char>('a' + i % 26)) + "\xC3\xA9";
    row.pieces.push_back(cell);
    row.pieces.push_back("\t");
    expected += cell;
    column += static_cast<int32_t>(cell.size()) - 1;
    int32_t to = column + 1;
    for (const TabStop &stop : stops)
      if (stop.column > column) {
        to = stop.column;
        break;
      }
    expected.append(static_cast<size_t>(to - column), ' ');
    column = to;
  }
  row.pieces.push_back("end");
  expected += "end\n";
  for (const int32_t width : {0, 40, 80})
    EXPECT_TRUE(Render(width, stops, {row}) == expected) << width;
}

// Characters of one to four bytes, mixed so that the edge falls at every
// byte of an eight-byte word: each line is as full as the greedy fill by
// characters (counted here byte by byte) makes it, whether the text comes in
// one piece or a few characters at a time.
TEST(TextWidth, CountsCharactersNotBytes) {
  const char *const kChars[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  auto columns = [](const std::string &s) {
    int32_t n = 0;
    for (char ch : s)
      n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
    return n;
  };
  std::vector<std::string> words;
  std::string prose;
  for (int i = 0; i < 400; ++i) {
    std::string word;
    for (int k = 0; k <= (i * 7) % 9; ++k)
      word += kChars[(i * 5 + k * 3 + k * k) % 4];
    words.push_back(word);
    prose += (i ? " " : "") + word;
  }
  for (int32_t width : {9, 10, 13, 20, 37}) {
    std::string expected;
    std::string line;
    for (const std::string &word : words) {
      if (!line.empty() && columns(line) + 1 + columns(word) > width) {
        expected += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    expected += line + "\n";
    for (size_t piece : {prose.size(), size_t{3}, size_t{8}}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", pieces of " << piece);
      std::vector<std::string> pieces;
      for (size_t at = 0, end; at < prose.size(); at = end) {
        end = std::min(at + piece, prose.size());
        while (end < prose.size() && (static_cast<unsigned char>(prose[end]) & 0xC0) == 0x80)
          ++end; // a piece holds whole characters
        pieces.push_back(prose.substr(at, end - at));
      }
      EXPECT_TRUE(Render(width, {}, {{0, false, pieces}}) == expected);
    }
  }
}

} // namespace
