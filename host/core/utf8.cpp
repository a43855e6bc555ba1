#include "host/core/utf8.h"

#include "host/core/byte_blocks.h"
#include "host/core/byte_words.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ewphost {

namespace {

constexpr Bytes16 kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The sum of the sixteen lanes of `counts`, each a count up to 255.
size_t SumOfLanes(const Bytes16 &counts) {
#if defined(__SSE2__)
  __m128i v;
  std::memcpy(&v, &counts, sizeof v);
  const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128()); // one sum in each half
  return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_extract_epi16(sums, 4));
#else
  ByteWord halves[2];
  std::memcpy(halves, &counts, sizeof halves);
  return SumOfBytes(halves[0]) + SumOfBytes(halves[1]);
#endif
}

} // namespace

size_t CountContinuationsPastWord(std::string_view text) {
  const char *const p = text.data();
  const size_t n = text.size();
  if (n < kBlockBytes) {
    // The first word and the last, the bytes of the last that the first
    // counted masked off.
    const ByteWord unseen = ~(~ByteWord{0} >> (8 * (n - kWordBytes)));
    return CountFound(Utf8Continuations(LoadWord(p))) +
           CountFound(Utf8Continuations(LoadWord(p + n - kWordBytes)) & unseen);
  }
  // Blocks of sixteen bytes, counted a byte apart and added up once a
  // batch: no lane passes 255 in a batch of 254 blocks and the last. The
  // last block ends at the text's end, its bytes counted already masked
  // off, so that no branch depends on how many bytes are left, which
  // differs from text to text.
  const size_t last = n - kBlockBytes;
  size_t count = 0;
  size_t i = 0;
  for (;;) {
    constexpr size_t kBatchBytes = 254 * kBlockBytes;
    const size_t end = last - i > kBatchBytes ? i + kBatchBytes : last;
    Bytes16 counts = {};
    for (; i < end; i += kBlockBytes) {
      Bytes16 v;
      LoadBlock(p + i, v);
      counts -= (Bytes16)((v & 0xC0) == 0x80);
    }
    if (i >= last) {
      Bytes16 v;
      LoadBlock(p + last, v);
      const Lanes16 seen = kLaneIndex < static_cast<uint8_t>(i - last);
      counts -= (Bytes16)(((v & 0xC0) == 0x80) & ~seen);
      return count + SumOfLanes(counts);
    }
    count += SumOfLanes(counts);
  }
}

std::optional<char32_t> DecodeUtf8AnyForm(std::string_view text, size_t *pos) {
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
