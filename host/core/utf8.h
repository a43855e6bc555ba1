// UTF-8, the encoding of everything the host writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/byte_words.h"

namespace ewphost {

// Decodes one UTF-8 character at text[*pos] and moves *pos past it; nothing
// (and *pos unchanged) when the bytes there are not well-formed UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t *pos);

inline constexpr size_t kMaxUtf8Bytes = 4;

// Writes the UTF-8 form of `ch` (1 to kMaxUtf8Bytes bytes) at `out`; returns
// the end of what it wrote.
char *EncodeUtf8(char32_t ch, char *out);

// Appends the UTF-8 form of `ch`.
void AppendUtf8(std::string &out, char32_t ch);

// `text` with every byte that is not part of well-formed UTF-8 made U+FFFD
// (a file name, say, in a format that must be UTF-8).
std::string ValidUtf8(std::string_view text);

// True for a byte that continues a UTF-8 character rather than begins one.
constexpr bool IsUtf8Continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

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
