// The converter's formats end to end: composed documents read by the linked
// filter, the calls turned into text, HTML, Markdown and raw traces, at every
// host read size with the same result.
#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/convert_check.h"
#include "host/convert/json_blocks.h"
#include "host/core/charset.h"
#include "host/core/utf8.h"
#include "host/document/composer.h"
#include "host/document/description.h"
#include "host/document/doc_bytes.h"
#include "host/document/expected_calls.h"
#include "support/convert_harness.h"
#include "support/decode_harness.h"

namespace {

using ewphost::Format;
using ewptest::ConvertAtEveryReadSize;

// The name labels failures, the description is composed and converted, and the result must equal
// the expected text exactly, final newline included.
struct Case {
  const char *name;
  const char *description;
  const char *expected;
};

// Tests that compare a whole output go through here. The scoped trace adds the case's name to
// failures reported inside the harness as well, where the case is not known.
void Check(Format format, std::initializer_list<Case> cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConvertAtEveryReadSize(c.description, format), c.expected);
  }
}

// Moves on by one character after a match, so overlapping matches count: "aa" is found twice in
// "aaa". An empty string to look for would match at each position and once more at the end.
uint64_t CountOf(const std::string &text, const std::string &what) {
  uint64_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// The part of an HTML page between <body> and </body>.
std::string Body(const std::string &page) {
  // Takes the first opening tag and the last closing one, and skips the 7 characters of the
  // opening tag with its newline. A page without a body comes back as a message with the page in
  // it, so the caller's comparison fails and shows what was written.
  const size_t start = page.find("<body>\n");
  const size_t end = page.rfind("</body>");
  if (start == std::string::npos || end == std::string::npos)
    return "no body in: " + page;
  return page.substr(start + 7, end - start - 7);
}

// An indent item inside a paragraph lasts until the next read call restates
// the margin; the composer always undoes one itself, so bytes show it here.
TEST(TextFormat, AnIndentInsideAParagraphLeavesTheNextAtTheMargin) {
  using ewphost::Bytes;
  using ewphost::kEndsParagraph;
  // The L stands in column 4, so the margin is four spaces. "Third." starts with an indent of 3
  // and lands in column 7. The indents of 2 and 1 come after text has begun, and they move neither
  // their own line nor the one after it.
  const std::vector<uint8_t> doc =
      Bytes()
          .FileHeader(6)
          .Ruler("....L.....................R")
          .Line(kEndsParagraph, Bytes().Chars("First ").Indent(2).Chars("here."))
          .Line(kEndsParagraph, Bytes().Chars("Second."))
          .Line(kEndsParagraph, Bytes().Indent(3).Chars("Third.").Indent(1))
          .Line(kEndsParagraph, Bytes().Chars("Fourth."))
          .EndOfText()
          .Take();
  for (const uint32_t readSize : {0u, 1u, 7u}) {
    SCOPED_TRACE(readSize);
    EXPECT_EQ(ewptest::Convert(doc, Format::Text, readSize).output,
              "    First here.\n    Second.\n       Third.\n    Fourth.\n");
  }
}

TEST(TextFormat, LaysOutThePageAsAMonospaceScreenShowsIt) {
  // In the line with three stops, b starts at column 10 and c sits on 30. The text 1.5 starts at
  // 49, so that its point falls on 50. Without a point, 123 takes columns 17 to 19 and ends before
  // the stop at 20. With a margin of 6, ab ends at column 8 and four spaces lead to the stop at
  // 12.
  Check(Format::Text,
        {
            {"margin and indent as leading spaces, none on empty lines",
             "ruler left=4 right=60\npara First.\nblank\nindent 2\npara Second.\n",
             "    First.\n\n      Second.\n"},
            {"left, centre and decimal stops",
             "ruler left=0 right=70 tabs=10,30:centre,50:decimal\npara a\tb\tc\t1.5\n",
             "a         b                   c                  1.5\n"},
            {"a tab past the last stop is one space",
             "ruler left=0 right=70 tabs=10\npara abcdefghijkl\tz\n", "abcdefghijkl z\n"},
            {"a decimal stop without a point: the text ends before it",
             "ruler left=0 right=70 tabs=20:decimal\npara x\t123\n", "x                123\n"},
            {"stops count from the page's column 0, not the margin",
             "ruler left=6 right=70 tabs=12\npara ab\tc\n", "      ab    c\n"},
            {"page breaks between and inside paragraphs", "para A\npage\npara B{page}C\n",
             "A\n\f\nB\n\f\nC\n"},
            {"a wrapped paragraph is one line",
             "ruler left=0 right=20\npara one two three four five six seven\n",
             "one two three four five six seven\n"},
            {"code page 437, and no byte dropped", "para caf{x82} {x01}{x9C} {run 2 x00}\n",
             "café ☺£ \xEF\xBF\xBD\xEF\xBF\xBD\n"},
        });
}

TEST(HtmlFormat, RendersParagraphsAttributesMarksAndBreaks) {
  struct HtmlCase {
    const char *name;
    const char *description;
    const char *body;
  };
  // The tab spans hold as many spaces as the columns they cross. With a centre stop at 8, bc
  // starts at 7, six spaces after a. The hanging paragraph pads by 4, its stop at 6 less the
  // margin of 2. The centred line gets a box of 56 columns, twice the distance from the margin 2
  // to the stop 30, so the box's middle is the stop. Closing bold inside italic closes both and
  // opens italic again.
  const HtmlCase cases[] = {
      {"attributes nest and close in order", "para {b}a{i}b{/b}c{/i} {u}u{/u}{s}s{/s}{h}h{/h}\n",
       "<p><b>a<i>b</i></b><i>c</i> <u>u</u><s>s</s><mark>h</mark></p>\n"},
      {"attributes left on are closed in every paragraph", "para {b}one\npara two{/b} three\n",
       "<p><b>one</b></p>\n<p><b>two</b> three</p>\n"},
      {"text is escaped", "para a & b < c > \"d\"\n",
       "<p>a &amp; b &lt; c &gt; &quot;d&quot;</p>\n"},
      {"indent and justification", "ruler left=3 right=60 justify=yes\npara x\nblank\n",
       "<p class=\"justify\" style=\"margin-left: 3ch\">x</p>\n"
       "<p class=\"justify\" style=\"margin-left: 3ch\"><br></p>\n"},
      {"page breaks", "para a\npage\npara b{page}c\n",
       "<p>a</p>\n<hr class=\"page-break\">\n<p>b<span class=\"page-break\"></span>c</p>\n"},
      {"rows: tabs as the spaces to their stop, outside inline elements, in one div",
       "ruler left=0 right=60 tabs=8:centre\npara {b}a\tbc{/b}\npara {h}x\t{/h}y\npara z\n",
       "<div class=\"tabs\">\n<p><b>a</b><span class=\"tab\">      </span><b>bc</b></p>\n"
       "<p><mark>x</mark><span class=\"tab\">       </span>y</p>\n</div>\n<p>z</p>\n"},
      {"a hanging paragraph: the lead, then lines from its stop",
       "ruler left=2 right=60 tabs=6\npara a)\tTo renew the lease.\npara \tAn address line\n",
       "<p class=\"hang\" style=\"margin-left: 2ch; padding-left: min(4ch, 40%); "
       "text-indent: calc(-1 * min(4ch, 40%))\"><span class=\"lead\">a)<span class=\"tab\">  "
       "</span></span>To renew the lease.</p>\n"
       "<p class=\"hang\" style=\"margin-left: 2ch; padding-left: min(4ch, 40%)\">An address "
       "line</p>\n"},
      {"a line that is a tab to a centre stop: a box whose middle is the stop",
       "ruler left=2 right=60 tabs=30:centre\npara \t{b}Title{/b}\npara a\tb\n",
       "<p class=\"centre\" style=\"margin-left: 2ch; max-width: 56ch\"><b>Title</b></p>\n"
       "<div class=\"tabs\">\n<p style=\"margin-left: 2ch\">a<span class=\"tab\">"
       "                           </span>b</p>\n</div>\n"},
      {"a ruled line is a row, with the rows it rules; words and dashes are prose",
       "ruler left=0 right=60 tabs=8\npara {b}a\tb{/b}\npara {xC4}{xC4}{xC4} ===\npara c\td\n"
       "para --\npara well - known\n",
       "<div class=\"tabs\">\n<p><b>a</b><span class=\"tab\">       </span><b>b</b></p>\n"
       "<p>\u2500\u2500\u2500 ===</p>\n<p>c<span class=\"tab\">       </span>d</p>\n</div>\n"
       "<p>--</p>\n<p>well - known</p>\n"},
      {"runs of spaces kept as no-break spaces after the first", "para  a  b   c\n",
       "<p>&nbsp;a &nbsp;b &nbsp;&nbsp;c</p>\n"},
  };
  for (const HtmlCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(ConvertAtEveryReadSize(c.description, Format::Html)), c.body);
  }
}

// A file name need not be UTF-8; the page's title must be.
TEST(HtmlFormat, MakesTheTitleValidUtf8) {
  // Each byte that does not fit becomes a U+FFFD of its own: the last case, one three-byte
  // character cut after two bytes, gives two of them. Valid characters pass unchanged, and &, <
  // and > are escaped as in the text.
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9 & <co>.ewp", "caf\xC3\xA9 &amp; &lt;co&gt;.ewp"},
      {"bad\xFF\xFEname.ewp", "bad\xEF\xBF\xBD\xEF\xBF\xBDname.ewp"},
      {"cut\xC3", "cut\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto &[name, title] : cases) {
    ewphost::StringSink sink;
    // Drives the writer directly, because the harness converts composed documents and this test
    // needs a title of its choice. A document with no content is enough, since the title belongs
    // to the page's head.
    std::unique_ptr<ewphost::Writer> writer = ewphost::MakeHtmlWriter(sink);
    ewphost::DocumentInfo info;
    info.title = name;
    writer->BeginDocument(info);
    writer->EndDocument();
    EXPECT_NE(sink.text().find("<title>" + title + "</title>"), std::string::npos) << sink.text();
  }
}

TEST(HtmlFormat, AMarkOverSeveralParagraphsIsASpanInEach) {
  const std::string body = Body(ConvertAtEveryReadSize(
      "para before\nmark begin\npara one\npara two\nmark end\npara after\n", Format::Html));
  // The number is left open, but \1 demands the same one in the second span, which shows that both
  // pieces belong to one mark.
  const std::regex expected("<p>before</p>\n"
                            "<p><span class=\"ewp-mark\" data-position=\"(\\d+)\">one</span></p>\n"
                            "<p><span class=\"ewp-mark\" data-position=\"\\1\">two</span></p>\n"
                            "<p>after</p>\n");
  EXPECT_TRUE(std::regex_match(body, expected)) << body;
}

TEST(MarkdownFormat, WritesProseLinesTablesAndBreaks) {
  // In a table, the kind of tab stop decides a column's alignment: a centre stop gives :---: and a
  // decimal stop ---:. With stops at 3 and 10, the text "tea" already fills columns 0 to 2, so its
  // tab passes the stop at 3 and goes to the decimal one at 10, and the second column is aligned
  // right.
  Check(Format::Markdown,
        {
            {"styles", "para Some {b}bold{/b}, {i}italic{/i} and {s}struck{/s} words.\n",
             "Some **bold**, *italic* and ~~struck~~ words.\n"},
            {"paragraphs apart, empty ones dropped", "para One.\nblank\nblank\npara Two.\n",
             "One.\n\nTwo.\n"},
            {"rows that form no table are lines joined by hard breaks",
             "ruler left=2 right=60 tabs=12\npara Name\tValue\nblank\npara x\t{b}y{/b}\n"
             "para Plain after.\n",
             "Name Value\n\nx **y**\\\nPlain after.\n"},
            {"rows of different lengths are lines, a tab keeping its style",
             "ruler left=0 right=60 tabs=10,20\npara {b}a\tb{/b}\npara c\td\te\n",
             "**a b**\\\nc d e\n"},
            {"a table under a ruled heading row, aligned as its first body row",
             "ruler left=0 right=70 tabs=20:centre,40:decimal\npara Item\tPack\tPrice\n"
             "para ----------\npara Pens\tbox\t4.50\npara Ink | x\tbottle\t1.85\nblank\n",
             "| Item | Pack | Price |\n| --- | :---: | ---: |\n| Pens | box | 4.50 |\n"
             "| Ink \\| x | bottle | 1.85 |\n"},
            {"a table's columns aligned at the stops after the text of the first cell",
             "ruler left=0 right=70 tabs=3,10:decimal\npara Item\tPrice\npara -----\n"
             "para tea\t1.50\n",
             "| Item | Price |\n| --- | ---: |\n| tea | 1.50 |\n"},
            {"a bold heading row; an empty first column is left out",
             "ruler left=0 right=70 tabs=4,20:decimal\npara Before\npara \t{b}A\tB{/b}\n"
             "para \tx\t1\npara After\n",
             "Before\n\n| **A** | **B** |\n| --- | ---: |\n| x | 1 |\n\nAfter\n"},
            {"page breaks are thematic breaks", "para A\npage\npara B{page}C\n",
             "A\n\n---\n\nB\n\n---\n\nC\n"},
            {"what would be block markup is escaped, on every line",
             "para # not a heading\npara 1. not a list\npara - nor this\npara ---\n",
             "\\# not a heading\\\n1\\. not a list\\\n\\- nor this\\\n\\---\n"},
        });
}

// A paragraph too long to hold back is written in pieces, still as one line
// of prose whose styles read back: each piece ends at a space, its emphasis
// closed there and opened again in the next.
TEST(MarkdownFormat, WritesAParagraphLongerThanItHoldsInPieces) {
  std::string words;
  // Ends at exactly 70,000 characters, 14,000 times "word ".
  while (words.size() < 70000)
    words += "word ";
  // Bold text before the long stretch, over all of it, and after it. The second case has to close
  // and reopen its emphasis wherever a piece ends. The star in "end*" is plain text that must come
  // out escaped.
  const std::pair<std::string, std::string> cases[] = {
      {"{b}Bold{/b} " + words + "end*", "**Bold** "},
      {"{b}" + words + "end*{/b}", "**word "},
      {words + "{b}end*{/b}", "word word "},
  };
  for (const auto &[text, start] : cases) {
    const std::vector<std::uint8_t> document =
        ewptest::Compose("ruler left=0 right=70\npara " + text + "\n");
    const std::string md = ewptest::Convert(document, Format::Markdown).output;
    EXPECT_EQ(md.substr(0, start.size()), start);
    // The first newline is also the last character, so no line break was put in where two pieces
    // meet.
    EXPECT_EQ(md.find('\n'), md.size() - 1);
    // Escaped stars are taken out first, so that those left belong to the emphasis. Each pair of
    // stars opens or closes a bold stretch, and an even number means that none is left open.
    const std::string unescaped = std::regex_replace(md, std::regex("\\\\\\*"), "");
    const std::regex delimiter("\\*\\*");
    const auto delimiters = std::distance(
        std::sregex_iterator(unescaped.begin(), unescaped.end(), delimiter), std::sregex_iterator());
    EXPECT_EQ(delimiters % 2, 0);
    // Removes the bold delimiters and the backslashes. The end of the second case, an escaped star
    // followed by the closing pair, keeps one star, the text's own. What remains must equal the
    // source text without its tags, so a space lost or doubled between two pieces would show.
    std::string plain = std::regex_replace(md, std::regex("\\*\\*|\\\\"), "");
    EXPECT_EQ(plain, std::regex_replace(text, std::regex("\\{/?b\\}"), "") + "\n");
  }
}

// The "blocks" list of pandoc's document model, after checking what is
// around it.
std::string Blocks(const std::string &json) {
  // The version and the start of the metadata must come first in the output, exactly like this.
  // The rest of the metadata is not checked.
  const std::string head = "{\"pandoc-api-version\":[1,22,2,1],\"meta\":{";
  const size_t start = json.find("\"blocks\":[");
  // The bound of 13 is the 10 characters that open the list and the 3 that end the document, so
  // the subtraction below cannot go under zero. Output of any other shape comes back as a message
  // with the whole text in it.
  if (json.rfind(head, 0) != 0 || start == std::string::npos || json.size() < start + 13 ||
      json.compare(json.size() - 3, 3, "]}\n") != 0)
    return "not pandoc's document model: " + json;
  return json.substr(start + 10, json.size() - start - 13);
}

TEST(JsonFormat, WritesPandocsDocumentModel) {
  // A run of spaces gives one Space element. Styles do not reach over a LineBreak: bold text on
  // two lines is two Strong elements. The blank line ends the block and writes nothing itself. In
  // the table, the bold first row becomes the head, and the empty bold cell an empty list of
  // blocks.
  const Case cases[] = {
      {"styles, words and spaces",
       "para  {b}bold{/b}, {i}it{/i} {u}u{/u}{s}s{/s}  {h}h{/h} \"q{x5C}\n",
       "{\"t\":\"Para\",\"c\":[{\"t\":\"Strong\",\"c\":[{\"t\":\"Str\",\"c\":\"bold\"}]},"
       "{\"t\":\"Str\",\"c\":\",\"},{\"t\":\"Space\"},{\"t\":\"Emph\",\"c\":[{\"t\":\"Str\",\"c\":"
       "\"it\"}]},{\"t\":\"Space\"},{\"t\":\"Underline\",\"c\":[{\"t\":\"Str\",\"c\":\"u\"}]},"
       "{\"t\":\"Strikeout\",\"c\":[{\"t\":\"Str\",\"c\":\"s\"}]},{\"t\":\"Space\"},"
       "{\"t\":\"Span\",\"c\":[[\"\",[\"mark\"],[]],[{\"t\":\"Str\",\"c\":\"h\"}]]},"
       "{\"t\":\"Space\"},{\"t\":\"Str\",\"c\":\"\\\"q\\\\\"}]}"},
      {"lines of a block, and blocks", "para a\npara {b}b\npara c{/b}\nblank\npara d\n",
       "{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":\"a\"},{\"t\":\"LineBreak\"},{\"t\":\"Strong\","
       "\"c\":[{\"t\":\"Str\",\"c\":\"b\"}]},{\"t\":\"LineBreak\"},{\"t\":\"Strong\",\"c\":[{\"t\":"
       "\"Str\",\"c\":\"c\"}]}]},{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":\"d\"}]}"},
      {"a table",
       "ruler left=0 right=70 tabs=20:centre,40:decimal\npara {b}Item\tPrice{/b}\n"
       "para Pens\t4.50\npara Ink\t{b}{/b}\n",
       "{\"t\":\"Table\",\"c\":[[\"\",[],[]],[null,[]],[[{\"t\":\"AlignLeft\"},{\"t\":"
       "\"ColWidthDefault\"}],[{\"t\":\"AlignCenter\"},{\"t\":\"ColWidthDefault\"}]],"
       "[[\"\",[],[]],[[[\"\",[],[]],[[[\"\",[],[]],{\"t\":\"AlignDefault\"},1,1,[{\"t\":\"Plain\","
       "\"c\":[{\"t\":\"Strong\",\"c\":[{\"t\":\"Str\",\"c\":\"Item\"}]}]}]],[[\"\",[],[]],{\"t\":"
       "\"AlignDefault\"},1,1,[{\"t\":\"Plain\",\"c\":[{\"t\":\"Strong\",\"c\":[{\"t\":\"Str\",\"c\":"
       "\"Price\"}]}]}]]]]]],[[[\"\",[],[]],0,[],[[[\"\",[],[]],[[[\"\",[],[]],{\"t\":"
       "\"AlignDefault\"},1,1,[{\"t\":\"Plain\",\"c\":[{\"t\":\"Str\",\"c\":\"Pens\"}]}]],[[\"\",[],"
       "[]],{\"t\":\"AlignDefault\"},1,1,[{\"t\":\"Plain\",\"c\":[{\"t\":\"Str\",\"c\":\"4.50\"}]}]]"
       "]],[[\"\",[],[]],[[[\"\",[],[]],{\"t\":\"AlignDefault\"},1,1,[{\"t\":\"Plain\",\"c\":[{\"t\":"
       "\"Str\",\"c\":\"Ink\"}]}]],[[\"\",[],[]],{\"t\":\"AlignDefault\"},1,1,[]]]]]]],[[\"\",[],[]"
       "],[]]]}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Blocks(ConvertAtEveryReadSize(c.description, Format::Json)), c.expected);
  }
  // A page break, inside a paragraph too, is a block of its own.
  const std::string blocks = Blocks(ConvertAtEveryReadSize("para a{page}b\n", Format::Json));
  // Pins the two paragraphs and the page-break class, and leaves the Div's contents open except
  // for the page type. Its quotes appear escaped, because they stand inside a JSON string.
  const std::regex broken("\\{\"t\":\"Para\",\"c\":\\[\\{\"t\":\"Str\",\"c\":\"a\"\\}\\]\\},"
                          "\\{\"t\":\"Div\",\"c\":\\[\\[\"\",\\[\"page-break\"\\],\\[\\]\\],.*"
                          "w:type=\\\\\"page\\\\\".*\\]\\]\\},"
                          "\\{\"t\":\"Para\",\"c\":\\[\\{\"t\":\"Str\",\"c\":\"b\"\\}\\]\\}");
  EXPECT_TRUE(std::regex_match(blocks, broken)) << blocks;
}

// A paragraph without styles or tabs is written from its UTF-8, any other
// from its characters: where the way changes, inside a block and inside a
// paragraph too long to hold, the words and spaces are as they were.
TEST(JsonFormat, WritesPlainAndStyledParagraphsAlike) {
  // Puts its argument between quotes as it is, so callers must pass text already escaped for JSON,
  // as the first case does with its quotes and backslash.
  const auto str = [](const std::string &text) { return "{\"t\":\"Str\",\"c\":\"" + text + "\"}"; };
  // Carries a comma on both sides, as lineBreak does, so it may stand only between two elements,
  // never at the start or end of a list.
  const std::string space = ",{\"t\":\"Space\"},";
  const std::string lineBreak = ",{\"t\":\"LineBreak\"},";
  const std::string para = "{\"t\":\"Para\",\"c\":[";
  const std::string strong = "{\"t\":\"Strong\",\"c\":[" + str("end") + "]}";
  // Longer than a paragraph is held: handed on in pieces.
  std::string words;
  std::string wordsJson;
  // Comes to 34,230 characters. The number in the words changes from one to the next, so a word
  // lost, repeated or out of place at the edge of a piece changes the result. The JSON built
  // beside it ends in a comma, and an element has to follow it in each case.
  for (int i = 0; i < 7000; ++i) {
    const std::string word = "w" + std::to_string(i % 1000);
    words += word + " ";
    wordsJson += str(word) + space;
  }
  // The first case goes from a plain line to a styled one and back. Spaces collapse there, and the
  // no-break space at the end of its first line (0xFF in code page 437) leaves nothing behind. In
  // the second a tab forces the change and becomes a Space. The third changes inside a paragraph
  // too long to hold and goes on with another line of the same block. The last stays plain
  // throughout.
  const std::pair<std::string, std::string> cases[] = {
      {"para  a \"q\"{x5C}  b{xFF}\npara c {b}d{/b}\npara e\n",
       para + str("a") + space + str("\\\"q\\\"\\\\") + space + str("b") + lineBreak + str("c") +
           space + "{\"t\":\"Strong\",\"c\":[" + str("d") + "]}" + lineBreak + str("e") + "]}"},
      {"para a\npara b\tc\npara d\n",
       para + str("a") + lineBreak + str("b") + space + str("c") + lineBreak + str("d") + "]}"},
      {"para " + words + "{b}end{/b}\npara f\n",
       para + wordsJson + strong + lineBreak + str("f") + "]}"},
      {"para " + words + "end\n", para + wordsJson + str("end") + "]}"},
  };
  for (const auto &[description, expected] : cases) {
    // Cut to 60 characters, since two of the descriptions run to more than 34,000.
    SCOPED_TRACE(description.substr(0, 60));
    EXPECT_EQ(Blocks(ConvertAtEveryReadSize(description, Format::Json)), expected);
  }
}

// Lines written from their UTF-8 and from their characters are the same
// JSON, either way in any order within a block: random lines of words, runs
// of spaces and no-break spaces, what JSON escapes, control bytes, the
// characters above ASCII of every character set, and bytes that are not
// well-formed UTF-8 (U+FFFD, as a writer reads them), next to each other and
// across the blocks' edges; some lines styled, some blank.
TEST(JsonFormat, WritesALineFromItsUtf8AsFromItsCharacters) {
  // The NUL is built with a length and a character, because a literal "\0" would become an empty
  // string. The pieces are joined without separators, so a lead byte may meet a continuation from
  // the next piece and form a character after all.
  const std::vector<std::string> specials = {
      "a", "Zq", "7", " ", "  ", "\xC2\xA0", " \xC2\xA0 ", "\"", "\\", "/", "\x7F",
      std::string(1, '\0'), "\x01", "\x1F", "\t", "\n",
      // Not well-formed: a lone continuation, a lead without one (before
      // another lead, alone, cut short), an overlong form, a surrogate, a
      // continuation too many; and four bytes.
      "\x80", "\xC3", "\xC2\xC2\xA0", "\xFF", "\xE2\x94", "\xC0\xAF", "\xED\xA0\x80",
      "\xC3\xA9\xA9", "\xF0\x9F\x98\x80"};
  // Four sets of 128 characters, 512 entries. A character found in several sets appears several
  // times and is simply drawn more often.
  std::vector<std::string> upper; // every set's characters from 0x80 up
  for (const ewphost::Charset set : {ewphost::Charset::Cp437, ewphost::Charset::Cp850,
                                     ewphost::Charset::Cp1252, ewphost::Charset::Latin1})
    for (size_t b = 0x80; b <= 0xFF; ++b)
      upper.push_back(ewphost::Unpacked(ewphost::Utf8TableOf(set)[b]));
  // A fixed seed makes a failure come back on the next run with the same standard library.
  std::mt19937 random(7);
  // Gives a number from 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest size_t.
  const auto below = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  for (int n = 0; n < 4000; ++n) {
    ewphost::StringSink viaBoth;
    ewphost::StringSink viaChars;
    // The first sink gets its lines by both ways in, the second by characters alone. The second is
    // the measure: at the end the two outputs must be the same to the byte.
    const std::unique_ptr<ewphost::BlockSink> both = ewphost::MakeJsonBlocks(viaBoth);
    const std::unique_ptr<ewphost::BlockSink> chars = ewphost::MakeJsonBlocks(viaChars);
    both->Begin(ewphost::DocumentInfo{});
    chars->Begin(ewphost::DocumentInfo{});
    // The count is drawn once, when the loop starts: one or two blocks, each with one to four
    // lines of up to 49 pieces. A line of no pieces is empty.
    for (size_t block = 1 + below(2); block > 0; --block) {
      for (size_t line = 1 + below(4); line > 0; --line) {
        std::string utf8;
        for (size_t k = below(50); k > 0; --k)
          utf8 += below(2) == 0 ? specials[below(specials.size())] : upper[below(upper.size())];
        const bool styled = below(4) == 0;
        std::vector<ewphost::ProseChar> read;
        // Decodes the line into characters for Line. Where the bytes are not well-formed, it steps
        // one byte from where it began, whatever the decoder did to pos, and records U+FFFD. A
        // lone 0xE2 0x94 so becomes two of them. PlainLine has to arrive at the same reading by
        // itself.
        for (size_t pos = 0; pos < utf8.size();) {
          const size_t start = pos;
          const std::optional<char32_t> c = ewphost::DecodeUtf8(utf8, &pos);
          if (!c)
            pos = start + 1;
          // A styled line gives each character its own random set of five style bits, none among
          // them, so styles can change from one character to the next.
          read.push_back({c.value_or(0xFFFD), static_cast<uint8_t>(styled ? below(32) : 0)});
        }
        // A styled line has to go through Line, because PlainLine takes no styles. Unstyled lines
        // go either way at random, which brings the two ways next to each other inside one block.
        if (!styled && below(2) == 0)
          both->PlainLine(utf8);
        else
          both->Line(read, false);
        chars->Line(read, false);
      }
      both->EndLines();
      chars->EndLines();
    }
    both->End();
    chars->End();
    // Asserted and not just expected, so the first document that differs ends the test instead of
    // starting thousands of failures.
    ASSERT_EQ(viaBoth.text(), viaChars.text());
    ASSERT_EQ(ewpcheck::JsonProblem(viaBoth.text()), "") << viaBoth.text();
  }
}

TEST(RawFormat, CountsWhatIsLeftUnbalanced) {
  const std::string trace =
      ConvertAtEveryReadSize("para a {b}bold\nmark begin\npara inside\n", Format::Raw);
  // Starts at the last character but one, so the newline that ends the trace is passed over and
  // the one before the last line is found.
  const size_t last = trace.rfind('\n', trace.size() - 2);
  EXPECT_EQ(
      trace.substr(last + 1),
      "Unbalanced: 1 MarkBegin without MarkEnd, 0 MarkEnd without MarkBegin, 1 attributes on\n");
}

// The raw format is the calls themselves: for any composed document, exactly
// those the composer says a host that stops at every paragraph receives.
TEST(RawFormat, IsTheCallTraceOfTheDocument) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const std::string description = ewptest::RandomDescription(seed);
    // The random description goes into the message of a failure, which can then be repeated
    // without knowing the generator.
    SCOPED_TRACE(description);
    ewphost::compose::Description d;
    std::string error;
    ASSERT_TRUE(ewphost::compose::ParseDescription(description, &d, &error)) << error;
    ewphost::compose::Composed composed;
    ASSERT_TRUE(ewphost::compose::Compose(d.document, &composed, &error)) << error;
    std::string trace = ewptest::Convert(composed.bytes, Format::Raw).output;
    // The summary line comes from the converter and is not a call, so it goes before the
    // comparison. Should it be absent, erase throws, and the test fails.
    trace.erase(trace.rfind("Unbalanced: "));
    EXPECT_EQ(trace, ewphost::compose::ExpectedTrace(composed, true));
  }
}

// ---- Every element opened is closed, whatever the document, whole or cut short.

// Checks that the page's tags nest: paragraphs in the body, inline elements in
// paragraphs, every one closed in order, and the page ends after the body.
std::string HtmlNestingFault(const std::string &page) {
  // Matches a tag, or an ampersand that does not begin one of the five named references. Static,
  // so the pattern is compiled once for the hundreds of pages checked.
  static const std::regex tag("<(/?)([a-z]+)[^>]*>|&(?!amp;|lt;|gt;|quot;|nbsp;)");
  static const std::set<std::string> voidTags = {"meta", "br", "hr", "!doctype"};
  static const std::set<std::string> inlineTags = {"b", "i", "u", "s", "mark", "span"};
  const std::string kEnd = "</body>\n</html>\n";
  const size_t bodyStart = page.find("<body>");
  if (bodyStart == std::string::npos || page.size() < kEnd.size() ||
      page.compare(page.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
    return "the page has no body or does not end with " + kEnd;
  // The 7 added back are the characters of "</body>", so the body keeps both of its own tags and
  // takes part in the nesting check as the outermost element.
  const std::string body = page.substr(bodyStart, page.size() - bodyStart - kEnd.size() + 7);
  // The elements open at this point, innermost last. Void elements are not put on it, as they have
  // no closing tag.
  std::vector<std::string> open;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), tag); it != std::sregex_iterator();
       ++it) {
    const std::smatch &m = *it;
    if (m.str(0)[0] == '&')
      return "a bare & in the text";
    const std::string name = m.str(2);
    if (voidTags.count(name))
      continue;
    if (m.str(1).empty()) {
      // Empty for the body tag alone, which no rule below restricts. A paragraph must stand
      // directly in the body or a div, a div directly in the body, and an inline element in a
      // paragraph or another inline element.
      const std::string parent = open.empty() ? "" : open.back();
      // Rows of tabs are paragraphs in a <div> of their own.
      if (name == "p" && parent != "body" && parent != "div")
        return "<p> inside <" + parent + ">";
      if (name == "div" && parent != "body")
        return "<div> inside <" + parent + ">";
      if (inlineTags.count(name) && parent != "p" && !inlineTags.count(parent))
        return "<" + name + "> outside a paragraph";
      open.push_back(name);
    } else {
      // The closing tag has to match the innermost open element. In <b><i></b> the innermost is i,
      // and the result reads "</b> closes <i>".
      if (open.empty() || open.back() != name)
        return "</" + name + "> closes <" + (open.empty() ? "" : open.back()) + ">";
      open.pop_back();
    }
  }
  if (!open.empty())
    return "<" + open.back() + "> left open";
  return "";
}

// Tags in Markdown, not counting the escaped text "\<...".
size_t TagsIn(const std::string &md, const std::string &tag) {
  size_t count = 0;
  // A tag at position 0 has no character before it, so that is tested before looking back at one.
  for (size_t at = md.find(tag); at != std::string::npos; at = md.find(tag, at + 1))
    count += (at == 0 || md[at - 1] != '\\') ? 1 : 0;
  return count;
}


TEST(Formats, CloseEveryElementOfRandomAndCutShortDocuments) {
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    const std::string description = ewptest::RandomDescription(seed);
    // Cuts are made in the composed bytes and not in the description, so a document may end in the
    // middle of a record or of a paragraph whose attributes are still on.
    const std::vector<std::uint8_t> whole = ewptest::Compose(description);
    // The whole document and three cuts of it, one inside the header area.
    for (size_t cut : {whole.size(), whole.size() * 2 / 3, whole.size() / 3, size_t{5}}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " cut at " + std::to_string(cut) + ":\n" +
                   description);
      const std::vector<std::uint8_t> doc(whole.begin(),
                                          whole.begin() + static_cast<std::ptrdiff_t>(cut));
      if (cut < ewphost::kFileHeaderSize)
        continue; // refused at the open: nothing to render
      const ewptest::Conversion html = ewptest::Convert(doc, Format::Html);
      EXPECT_EQ(HtmlNestingFault(html.output), "");
      // Unwrapped, a paragraph is a line, and only a page break (a line of
      // its own) ends one otherwise.
      const ewptest::Conversion text =
          ewptest::Convert(doc, Format::Text, 0, ewphost::kDefaultCharset, 0);
      // For "B{page}C" the output is B, a form feed and C on three lines. One is the page's own,
      // and the other two belong to one paragraph that the page split. Lines that are not page
      // breaks therefore number at least the paragraphs, and at most the paragraphs plus the page
      // breaks.
      const auto lines =
          static_cast<uint64_t>(std::count(text.output.begin(), text.output.end(), '\n'));
      const auto breakLines = CountOf(text.output, "\f\n");
      EXPECT_EQ(CountOf(text.output, "\f"), breakLines);
      EXPECT_EQ(breakLines, text.stats.pageBreaks);
      EXPECT_GE(lines - breakLines, text.stats.paragraphs);
      EXPECT_LE(lines - breakLines, text.stats.paragraphs + text.stats.pageBreaks);
      const std::string json = ewptest::Convert(doc, Format::Json).output;
      // ValidUtf8 replaces what is malformed, so text that comes back unchanged was valid, even
      // where the cut fell inside a character's record.
      EXPECT_EQ(ewphost::ValidUtf8(json), json);
      EXPECT_EQ(ewpcheck::JsonProblem(json), "");
      EXPECT_EQ(Blocks(json).rfind("not pandoc", 0), std::string::npos);
      // Markdown: the emphasis written as inline HTML is closed where opened.
      const std::string md = ewptest::Convert(doc, Format::Markdown).output;
      // Counts opening and closing tags and compares the totals. This shows that none is left
      // open, but not that they are in the right order.
      for (const char *tag : {"strong", "em", "del", "u", "mark"})
        EXPECT_EQ(TagsIn(md, std::string("<") + tag + ">"), TagsIn(md, std::string("</") + tag + ">"))
            << tag;
    }
  }
}

} // namespace
