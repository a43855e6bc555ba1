/*
 * Maps single code page 437 bytes to Unicode and back through one table of the upper 128 values,
 * and reads, writes and repairs UTF-8. The decoder and the encoder work one character at a time;
 * the repair loop drives both, copying what decodes and encoding U+FFFD for what does not. Nothing
 * here keeps state between calls: a position in the text belongs to the caller and moves only on
 * success.
 */
#include "host/core/cp437.h"

#include <array>

namespace ewphost {

namespace {

constexpr uint8_t kFirstHigh = 0x80;

// Unicode of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

} // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  return byte < kFirstHigh ? char32_t{byte} : char32_t{kHigh[byte - kFirstHigh]};
}

// Inverse of Cp437ToUnicode. Values below 0x80 are their own byte; others are searched for in
// kHigh, whose index plus 0x80 is the byte: U+00E9 stands at index 2, giving 0x82.
std::optional<uint8_t> UnicodeToCp437(char32_t ch) {
  if (ch < kFirstHigh)
    return static_cast<uint8_t>(ch);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == ch)
      return static_cast<uint8_t>(kFirstHigh + i);
  return std::nullopt;
}

// At the end of the text or on a malformed sequence the result is empty and *pos stays put, so a
// caller that goes on must advance it itself.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t *pos) {
  const size_t start = *pos;
  if (start >= text.size())
    return std::nullopt;
  const auto lead = static_cast<uint8_t>(text[start]);
  size_t extra;
  char32_t ch;
  char32_t least;
  if (lead < 0x80) {
    *pos = start + 1;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, ch = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, ch = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, ch = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (start + extra >= text.size())
    return std::nullopt;
  for (size_t i = 1; i <= extra; ++i) {
    const auto b = static_cast<uint8_t>(text[start + i]);
    if ((b & 0xC0) != 0x80)
      return std::nullopt;
    ch = (ch << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end: C0 AF decodes to 0x2F, below
  // the 0x80 a two-byte form must reach.
  if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
    return std::nullopt;
  *pos = start + 1 + extra;
  return ch;
}

// Does not check `ch`; a surrogate would come out as bytes DecodeUtf8 refuses.
void AppendUtf8(std::string &out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const std::optional<char32_t> ch = DecodeUtf8(text, &pos);
    if (ch) {
      out.append(text, start, pos - start);
    } else {
      AppendUtf8(out, 0xFFFD);
      // Skips one byte only, so that a good character after a broken sequence survives: E2 82 41
      // gives two U+FFFD, then "A".
      pos = start + 1;
    }
  }
  return out;
}

} // namespace ewphost
