/*
 * Cuts text into words and reads strict numbers from them, on views into the caller's text, which
 * must outlive the words returned.
 */
#include "host/document/description_words.h"

#include <charconv>

namespace ewphost::compose {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  return s;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  for (;;) {
    s = TrimLeft(s);
    if (s.empty())
      return words;
    size_t end = 0;
    while (end < s.size() && !IsBlank(s[end]))
      ++end;
    // TrimLeft left a non-blank in front, so the word has at least one character and the loop
    // ends.
    words.push_back(s.substr(0, end));
    s.remove_prefix(end);
  }
}

bool ParseInt(std::string_view s, int lo, int hi, int *out) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use, so the end test refuses "12x"; empty or
  // overflowing input sets ec.
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

bool ParseHexByte(std::string_view s, uint8_t *out) {
  // from_chars alone would accept a single digit.
  if (s.size() != 2)
    return false;
  unsigned v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + 2, v, 16);
  if (ec != std::errc() || end != s.data() + 2)
    return false;
  *out = static_cast<uint8_t>(v);
  return true;
}

} // namespace ewphost::compose
