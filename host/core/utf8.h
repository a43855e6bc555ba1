// UTF-8, the encoding of everything the host writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/byte_words.h"

namespace ewphost {

// True for a byte that continues a UTF-8 character rather than begins one.
constexpr bool IsUtf8Continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// DecodeUtf8 for any form; the two-byte one, which every non-ASCII character
// of the old code pages but a few box and block signs takes, is decoded in
// line by DecodeUtf8 itself.
std::optional<char32_t> DecodeUtf8AnyForm(std::string_view text, size_t *pos);

// Decodes one UTF-8 character at text[*pos] and moves *pos past it; nothing
// (and *pos unchanged) when the bytes there are not well-formed UTF-8.
inline std::optional<char32_t> DecodeUtf8(std::string_view text, size_t *pos) {
  const size_t at = *pos;
  if (at + 1 < text.size()) {
    const auto lead = static_cast<uint8_t>(text[at]);
    const auto next = static_cast<uint8_t>(text[at + 1]);
    // 0xC0 and 0xC1 would begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF && IsUtf8Continuation(next)) {
      *pos = at + 2;
      return static_cast<char32_t>((lead & 0x1F) << 6 | (next & 0x3F));
    }
  }
  return DecodeUtf8AnyForm(text, pos);
}

inline constexpr size_t kMaxUtf8Bytes = 4;

// Writes the UTF-8 form of `ch` (1 to kMaxUtf8Bytes bytes) at `out`; returns
// the end of what it wrote. In line: the writers call it for every
// character that is not ASCII.
inline char *EncodeUtf8(char32_t ch, char *out) {
  if (ch < 0x80) {
    *out++ = static_cast<char>(ch);
  } else if (ch < 0x800) {
    *out++ = static_cast<char>(0xC0 | (ch >> 6));
    *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (ch >> 12));
    *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (ch >> 18));
    *out++ = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

// Appends the UTF-8 form of `ch`.
void AppendUtf8(std::string &out, char32_t ch);

// `text` with every byte that is not part of well-formed UTF-8 made U+FFFD
// (a file name, say, in a format that must be UTF-8).
std::string ValidUtf8(std::string_view text);

// The bytes of `text` that continue a character: its size less this is the
// number of characters it begins. A word at a time; a text of a word or
// less (a table's cell) inline, without a call.
size_t CountContinuationsPastWord(std::string_view text); // longer than a word
inline size_t CountContinuations(std::string_view text) {
  if (text.size() > kWordBytes)
    return CountContinuationsPastWord(text);
  return CountFound(Utf8Continuations(LoadUpToWord(text.data(), text.size())));
}

} // namespace ewphost
