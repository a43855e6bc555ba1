// One line of Markdown prose: escapes, and styles that CommonMark (with the
// strikethrough extension) reads back as they were meant: delimiters where
// they open and close, tags where they would not. The expected lines were
// checked with a CommonMark parser.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/convert/markdown_inline.h"
#include "host/convert/writer.h"
#include "host/core/utf8.h"

namespace {

using ewphost::kProseEmphasis;
using ewphost::kProseHighlight;
using ewphost::kProseStrike;
using ewphost::kProseStrong;
using ewphost::kProseUnderline;
using ewphost::ProseChar;

// Pieces of text, each with its emphasis.
struct Piece {
  uint8_t emphasis;
  const char *text;
};

std::vector<ProseChar> Chars(std::initializer_list<Piece> pieces) {
  std::vector<ProseChar> chars;
  for (const Piece &p : pieces) {
    const std::string text = p.text;
    size_t pos = 0;
    while (pos < text.size())
      chars.push_back({*ewphost::DecodeUtf8(text, &pos), p.emphasis});
  }
  return chars;
}

constexpr uint8_t N = 0;
constexpr uint8_t B = kProseStrong;
constexpr uint8_t I = kProseEmphasis;
constexpr uint8_t BI = kProseStrong | kProseEmphasis;
constexpr uint8_t S = kProseStrike;
constexpr uint8_t U = kProseUnderline;
constexpr uint8_t H = kProseHighlight;

TEST(MarkdownProse, EscapesWhatWouldBeMarkup) {
  const std::pair<const char *, const char *> cases[] = {
      {"a*b_c`d\\e", "a\\*b\\_c\\`d\\\\e"},
      {"a~b|c", "a\\~b\\|c"},
      {"[link](x) <tag>", "\\[link](x) \\<tag>"},
      {"AT&T &amp; a & b", "AT\\&T \\&amp; a & b"},
      {"# heading", "\\# heading"},
      {"> quote", "\\> quote"},
      {"- item", "\\- item"},
      {"+ item", "\\+ item"},
      {"~~~ fence", "\\~\\~\\~ fence"},
      {"---", "\\---"},
      {"= = =", "\\= = ="},
      {"-3.1 % and +12.9 %", "-3.1 % and +12.9 %"},
      {"=5", "=5"},
      {"4.50 is not a list", "4.50 is not a list"},
      {"12)", "12\\)"},
      {"12) item", "12\\) item"},
      {"1. item", "1\\. item"},
      {"1234567890. not a list", "1234567890. not a list"},
      {"mid-line # - + > 1. are plain", "mid-line # - + > 1. are plain"},
      {"   leading and trailing   ", "leading and trailing"},
      {"    ", ""},
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(ewphost::RenderProse(Chars({{N, text}})), expected) << text;
}

TEST(MarkdownProse, WritesEmphasisCommonMarkReadsBack) {
  struct Case {
    const char *name;
    std::initializer_list<Piece> pieces;
    const char *expected;
  };
  const Case cases[] = {
      {"strong", {{B, "bold"}}, "**bold**"},
      {"spaces move outside", {{N, "x"}, {B, " y "}, {N, "z"}}, "x **y** z"},
      {"only spaces: no emphasis", {{N, "x"}, {B, "   "}, {N, "y"}}, "x   y"},
      {"inside a word", {{N, "foo"}, {B, "bar"}, {N, "baz"}}, "foo**bar**baz"},
      {"italic inside a word", {{N, "un"}, {I, "frig"}, {N, "ging"}}, "un*frig*ging"},
      {"punctuation before a word: tags", {{B, "end."}, {N, "next"}}, "<strong>end.</strong>next"},
      {"punctuation after a word: tags", {{N, "a"}, {B, "(x)"}}, "a<strong>(x)</strong>"},
      {"punctuation between spaces", {{N, "a "}, {B, "(x)"}, {N, " b"}}, "a **(x)** b"},
      {"both at once", {{BI, "X"}}, "***X***"},
      {"nested inside a word", {{B, "a"}, {BI, "b"}, {B, "c"}}, "**a<em>b</em>c**"},
      {"one closes as the other opens", {{B, "a"}, {I, "b"}}, "**a**<em>b</em>"},
      {"nested at word ends", {{B, "bold "}, {BI, "both"}, {B, " bold"}}, "**bold *both* bold**"},
      {"an escaped star inside", {{B, "*"}}, "**\\***"},
      {"list-like text after a delimiter stays", {{B, "1. Summary"}}, "**1. Summary**"},
      {"a list number's end before a style", {{N, "1. item "}, {B, "bold"}}, "1\\. item **bold**"},
      {"& before a letter of the next stretch", {{N, "AT&"}, {B, "T"}}, "AT\\&**T**"},
      {"escapes inside long stretches",
       {{N, "word * "}, {B, "a long stretch with _ inside it"}, {N, " more"}},
       "word \\* **a long stretch with \\_ inside it** more"},
      {"strikeout", {{N, "the van "}, {S, "this year"}, {N, " next spring"}},
       "the van ~~this year~~ next spring"},
      {"strikeout next to punctuation: a tag", {{N, "a"}, {S, "(b)"}}, "a<del>(b)</del>"},
      {"bold strikeout", {{B | S, "gone"}}, "**~~gone~~**"},
      {"underline and highlight are tags", {{U, "u"}, {N, " "}, {H, "h"}, {N, " "}, {B | U, "bu"}},
       "<u>u</u> <mark>h</mark> **<u>bu</u>**"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ewphost::RenderProse(Chars(c.pieces)), c.expected) << c.name;
}

// A plain line is taken many characters at a time: a character to escape,
// or one that is not ASCII, is written as it should be at any place in a
// line, alone or among others, and so are those around it. The markdown writer reads its text as
// many bytes at a time, which the same lines, handed to it as one run, show.
TEST(MarkdownProse, WritesEachCharacterAsItShouldAtAnyPlaceInALongLine) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"&x", "\\&x"},
      // Several together.
      {"*\xC3\xA9_&x[\xE2\x94\x80``&&x", "\\*\xC3\xA9\\_\\&x\\[\xE2\x94\x80\\`\\`&\\&x"},
  };
  for (const char c : std::string_view("*_`\\~|[<"))
    cases.push_back({std::string(1, c), std::string("\\") + c});
  // ASCII that needs no escape here, é, a box sign (three bytes), four
  // bytes, and a no-break space, which is kept inside a line.
  for (const char *same :
       {"&;", "]>", "\x01", "\xC3\xA9", "\xE2\x94\x80", "\xF0\x9F\x98\x80", ".\xC2\xA0."})
    cases.push_back({same, same});
  constexpr size_t kLine = 40;
  for (const auto &[text, escaped] : cases)
    for (size_t at = 0; at <= kLine; ++at) {
      std::string before, after;
      for (size_t i = 0; i < at; ++i)
        before += static_cast<char>('a' + i % 26);
      for (size_t i = at; i < kLine; ++i)
        after += static_cast<char>('A' + i % 26);
      const std::string line = before + text + after;
      const std::string expected = before + escaped + after;
      EXPECT_EQ(ewphost::RenderProse(Chars({{N, line.c_str()}})), expected) << line;

      ewphost::StringSink out;
      const std::unique_ptr<ewphost::Writer> writer = ewphost::MakeMarkdownWriter(out);
      writer->BeginDocument(ewphost::DocumentInfo{});
      writer->BeginParagraph(ewphost::ParagraphStyle{});
      writer->Text(line, ewphost::InlineStyle{});
      writer->EndParagraph();
      writer->EndDocument();
      EXPECT_EQ(out.text(), expected + "\n") << line;
    }
}

// A plain line is rendered from its UTF-8 many bytes at a time, as from its
// characters one at a time: random lines of what is escaped anywhere or at
// a line's start, spaces at the ends, characters of each UTF-8 form (and of
// none: a byte that is not well-formed is U+FFFD, as a writer reads it),
// next to each other and across the blocks' edges.
TEST(MarkdownProse, RendersAPlainLineFromItsUtf8AsFromItsCharacters) {
  const std::vector<std::string> pieces = {
      "a", "Zq", "7", "42", " ", "  ", "\t", "&", "&#", "&b", "#", ".", ")", "+", "-", "=", ">",
      "*", "_", "`", "\\", "~", "|", "[", "<", "]", "^", "}", "{", "\x7F",
      // é, the last two-byte form, spaces of two and three bytes, a box
      // sign, four bytes.
      "\xC3\xA9", "\xDF\xBF", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x8A", "\xE2\x94\x80",
      "\xF0\x9F\x98\x80",
      // Not well-formed: a lone continuation, a lead without one (before
      // another lead, alone, cut short), an overlong form, a surrogate, a
      // continuation too many.
      "\x80", "\xC3", "\xC2\xC2\xA0", "\xFF", "\xE2\x94", "\xC0\xAF", "\xED\xA0\x80",
      "\xC3\xA9\xA9"};
  std::mt19937 random(13);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<size_t> length(0, 60);
  std::vector<char> room;
  for (int n = 0; n < 20000; ++n) {
    std::string utf8;
    for (size_t k = length(random); k > 0; --k)
      utf8 += pieces[pick(random)];
    std::vector<ProseChar> chars;
    for (size_t pos = 0; pos < utf8.size();) {
      const size_t start = pos;
      const std::optional<char32_t> c = ewphost::DecodeUtf8(utf8, &pos);
      if (!c)
        pos = start + 1;
      chars.push_back({c.value_or(0xFFFD), 0});
    }
    ASSERT_EQ(std::string(ewphost::RenderPlainProse(utf8, room)), ewphost::RenderProse(chars))
        << testing::PrintToString(utf8);
  }
}

TEST(MarkdownProse, KeepsTrailingSpaceOfALineThatGoesOn) {
  EXPECT_EQ(ewphost::RenderProse(Chars({{N, "  # a "}}), false), "\\# a ");
  EXPECT_EQ(ewphost::EscapeProse("a*b&"), "a\\*b\\&");
}

} // namespace
