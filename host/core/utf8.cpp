#include "host/core/utf8.h"

#include "host/core/byte_words.h"

#include <algorithm>

namespace ewphost {

size_t CountContinuationsPastWord(std::string_view text) {
  const char *const p = text.data();
  const size_t n = text.size();
  size_t count = 0;
  size_t i = 0;
  while (n - i >= kWordBytes) {
    // Counts a byte apart, added up across words: no lane passes 255 in a
    // batch of up to 255 words.
    constexpr size_t kBatchWords = 255;
    const size_t words = std::min((n - i) / kWordBytes, kBatchWords);
    ByteWord lanes = 0;
    for (size_t k = 0; k < words; ++k, i += kWordBytes)
      lanes += Utf8Continuations(LoadWord(p + i)) >> 7;
    count += SumOfBytes(lanes);
  }
  // The last word of the text, its bytes counted already masked off: no
  // branch on how many are left, which differs from text to text.
  const ByteWord unseen = ~(~ByteWord{0} >> (8 * (n - i)));
  return count + CountFound(Utf8Continuations(LoadWord(p + n - kWordBytes)) & unseen);
}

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
  if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
    return std::nullopt;
  *pos = start + 1 + extra;
  return ch;
}

char *EncodeUtf8(char32_t ch, char *out) {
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

void AppendUtf8(std::string &out, char32_t ch) {
  char bytes[kMaxUtf8Bytes];
  out.append(bytes, EncodeUtf8(ch, bytes));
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
      pos = start + 1;
    }
  }
  return out;
}

} // namespace ewphost
