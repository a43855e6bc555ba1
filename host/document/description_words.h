// The words and numbers of the composer's description format, as its
// directives and its inline markup both read them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ewphost::compose {

// The widest column a ruler or an indent can name.
inline constexpr int kMaxColumn = 255;

// A space, a tab or a carriage return.
bool IsBlank(char c);
std::string_view TrimRight(std::string_view s);
std::string_view TrimLeft(std::string_view s);
// The words of `s`, split at blanks.
std::vector<std::string_view> Words(std::string_view s);
// A decimal number from lo to hi, the whole of `s`.
bool ParseInt(std::string_view s, int lo, int hi, int *out);
// Two hexadecimal digits, the whole of `s`.
bool ParseHexByte(std::string_view s, uint8_t *out);

} // namespace ewphost::compose
