// HTML escaping, which passes over sixteen bytes at a time: entities and
// the no-break spaces of runs of spaces wherever they fall in a block,
// across the join of two blocks, in the last bytes, and across the join of
// two calls.
#include <gtest/gtest.h>

#include <string>

#include "host/convert/html_escape.h"

namespace {

struct Case {
  const char *text;
  bool afterSpace; // as the call finds it
  const char *prose;
  bool afterSpaceLeft;
};

const Case kCases[] = {
    {"abcdefgh", false, "abcdefgh", false},
    {"abcdefg  hij", false, "abcdefg &nbsp;hij", false},  // a run across the join
    {"abcdefgh  ij", false, "abcdefgh &nbsp;ij", false},  // at a word's start
    {"abcdefg&<>\"xyzuvw", false, "abcdefg&amp;&lt;&gt;&quot;xyzuvw", false},
    {"        ", false, " &nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;", true},
    {"        ab", true, "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;ab", false},
    {" a", true, "&nbsp;a", false},
    {" abcdefgh", true, "&nbsp;abcdefgh", false},          // the run began in the last call
    {"abcdefg ", false, "abcdefg ", true},                // a space last in a word
    {"a b c d e f g h i", false, "a b c d e f g h i", false},
    {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9  <", false, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 &nbsp;&lt;",
     false},
    {"", true, "", true},
    {"&", false, "&amp;", false},
};

TEST(HtmlEscape, EntitiesAndRunsOfSpacesWhereverTheyFall) {
  for (const Case &c : kCases) {
    std::string prose = "[";
    bool after = c.afterSpace;
    ewphost::AppendEscapedProse(prose, c.text, &after);
    EXPECT_EQ(prose, std::string("[") + c.prose) << c.text;
    EXPECT_EQ(after, c.afterSpaceLeft) << c.text;

    // Without the no-break spaces, only the entities differ from the text.
    std::string plain;
    ewphost::AppendEscaped(plain, c.text);
    std::string expected = c.prose;
    for (size_t at; (at = expected.find("&nbsp;")) != std::string::npos;)
      expected.replace(at, 6, " ");
    EXPECT_EQ(plain, expected) << c.text;
  }
}

// A run of spaces split between two calls is still a run.
TEST(HtmlEscape, ARunOfSpacesGoesOnFromOneCallToTheNext) {
  std::string out;
  bool after = false;
  ewphost::AppendEscapedProse(out, "one two ", &after);
  ewphost::AppendEscapedProse(out, " three", &after);
  EXPECT_EQ(out, "one two &nbsp;three");
}

// Every byte that needs an entity, and a pair of spaces, at every place of
// texts of every length up to a few blocks, against the escaping done a
// byte at a time.
std::string EscapedByteByByte(const std::string &text, bool *after) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' && *after)
      out += "&nbsp;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
    *after = c == ' ';
  }
  return out;
}

TEST(HtmlEscape, WhateverFallsWhereverAgreesWithByteByByte) {
  const char *const kMarks[] = {"&", "<", ">", "\"", "  ", " "};
  for (size_t length = 1; length <= 50; ++length)
    for (const char *mark : kMarks)
      for (size_t at = 0; at < length; ++at)
        for (const bool afterSpace : {false, true}) {
          std::string text;
          for (size_t k = 0; k < length; ++k)
            text += static_cast<char>('a' + k % 26);
          text.replace(at, std::string(mark).size(), mark);
          text.resize(length);
          bool expectedAfter = afterSpace;
          const std::string expected = EscapedByteByByte(text, &expectedAfter);
          std::string out;
          bool after = afterSpace;
          ewphost::AppendEscapedProse(out, text, &after);
          ASSERT_EQ(out, expected) << '"' << text << "\" after " << afterSpace;
          ASSERT_EQ(after, expectedAfter) << '"' << text << '"';
        }
}

} // namespace
