// DOS code page 437, the character set of the documents' bytes, and UTF-8.
// Bytes below 0x80 are taken as ASCII here; host/charset.h gives the DOS
// symbols of the control codes when reading documents back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ewphost {

// The Unicode character of a byte (ASCII below 0x80).
char32_t Cp437ToUnicode(uint8_t byte);

// The byte of a Unicode character, or nothing when code page 437 lacks it.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// Decodes one UTF-8 character at text[*pos] and moves *pos past it; nothing
// (and *pos unchanged) when the bytes there are not well-formed UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t *pos);

// Appends the UTF-8 form of `ch`.
void AppendUtf8(std::string &out, char32_t ch);

// `text` with every byte that is not part of well-formed UTF-8 made U+FFFD
// (a file name, say, in a format that must be UTF-8).
std::string ValidUtf8(std::string_view text);

} // namespace ewphost
