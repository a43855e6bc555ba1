// One line of GitHub-flavoured CommonMark prose: text with styled stretches.
//
// Text is escaped so that it reads as the characters it is: the characters
// that begin inline markup (\ ` * _ ~ | [ <, and & before a letter, a digit
// or #) wherever they stand, and at the start of the line those that would
// begin a block (# + - = >, and the '.' or ')' after a leading number).
// Leading and trailing white space of the line, which CommonMark would drop
// or read as an indented block, is not written.
//
// Strong, emphasis and strikeout are written with **, * and ~~. White space
// at either end of a stretch is moved outside it, and a stretch whose
// delimiters would not be read as opening and closing it (next to
// punctuation in the wrong way) is written as <strong>, <em> or <del>
// instead, which CommonMark passes through as inline HTML. Underline and
// highlight have no Markdown form: they are always <u> and <mark>.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ewphost {

inline constexpr uint8_t kProseStrong = 0x01;
inline constexpr uint8_t kProseEmphasis = 0x02;
inline constexpr uint8_t kProseStrike = 0x04;
inline constexpr uint8_t kProseUnderline = 0x08;
inline constexpr uint8_t kProseHighlight = 0x10;

// Trivial, so that the room a paragraph's characters are read into is
// cleared in bulk rather than a character at a time; value-initialised
// (as a vector makes room) it is zero.
struct ProseChar {
  char32_t cp;
  uint8_t emphasis; // kProse* bits
};
static_assert(std::is_trivial_v<ProseChar>);

// The line for `chars`, without a line end; empty when it holds only spaces.
// With `lineEnds` false the text is the start of a line that goes on: its
// trailing white space is kept.
std::string RenderProse(const std::vector<ProseChar> &chars, bool lineEnds = true);
// The same, appended to `line`; `room` is the caller's, kept from line to
// line so that a line is rendered without allocating.
void AppendProse(std::string &line, const std::vector<ProseChar> &chars, bool lineEnds,
                 std::vector<char> &room);

// A whole line without styles, given as its UTF-8 (whole characters, as a
// writer is given them), rendered as RenderProse renders its characters:
// into `room`, the caller's, kept from line to line; the view is of `room`.
// Most of a document's lines come here, many bytes at a time.
std::string_view RenderPlainProse(std::string_view utf8, std::vector<char> &room);

// Inline text escaped as RenderProse escapes it (for text not at a line start).
std::string EscapeProse(const std::string &utf8);

// The inline HTML that stands for one style (a single kProse* bit).
std::string_view ProseTag(uint8_t style, bool open);

} // namespace ewphost
