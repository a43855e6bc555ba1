// DOS code page 437, the character set of the documents' bytes. Bytes below
// 0x80 are taken as ASCII here; host/core/charset.h gives the DOS symbols of
// the control codes when reading documents back.
#pragma once

#include <cstdint>
#include <optional>

namespace ewphost {

// The Unicode character of a byte (ASCII below 0x80).
char32_t Cp437ToUnicode(uint8_t byte);

// The byte of a Unicode character, or nothing when code page 437 lacks it.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

} // namespace ewphost
