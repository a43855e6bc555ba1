// Where in a record's text the document check has to look at a byte. The
// check sees every text byte of every document it is given, most of them
// letters and tabs: items of one byte that count as an item and nothing
// else. Blocks of them are passed over a block at a test, and only the
// bytes outside the ordinary range (control codes, item bytes) are looked
// at one by one. A block is sixteen bytes in one vector register where the
// target has them (the x86-64 baseline), eight in a word elsewhere (the
// 32-bit and WebAssembly builds).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/core/byte_blocks.h"
#include "host/core/byte_words.h"
#include "host/document/record_layout.h"

namespace ewphost::item_scan {

// Bytes from kFirstOrdinary to kLastOrdinary, and tabs, are what a block may
// pass over; the check's own table says of each that it is an item of one
// byte and nothing more.
inline constexpr uint8_t kFirstOrdinary = 0x20; // below: the control codes
inline constexpr uint8_t kLastOrdinary = 0xF3;  // above: the item bytes, and a few characters

constexpr bool IsOrdinary(uint8_t b) {
  return (b >= kFirstOrdinary && b <= kLastOrdinary) || b == kTabByte;
}

// Eight bytes as a word. Marks has the top bit of each byte outside the
// range that is not a tab; exact up to the lowest such byte, as a borrow
// may mark bytes above it too. A byte marked in error is only looked at
// without need: the check's table gives it its true count.
struct WordBlocks {
  using Marks = ByteWord;
  static constexpr size_t kBytes = kWordBytes;
  static constexpr int kBitsPerByte = 8;

  static Marks MarksAt(const uint8_t *at) {
    const ByteWord w = LoadWord(at);
    constexpr ByteWord kBelowFirst = kFirstOrdinary * kEachByte;
    constexpr ByteWord kAboveLast = (0xFF - kLastOrdinary) * kEachByte;
    const ByteWord outside = (((w - kBelowFirst) & ~w) | ((~w - kAboveLast) & w)) & kTopBits;
    return outside & ~BytesEqual(w, kTabByte);
  }
};

#if defined(__SSE2__)
// Sixteen bytes in a vector register; Marks has one bit a byte, exact.
struct VectorBlocks {
  using Marks = uint32_t;
  static constexpr size_t kBytes = kBlockBytes;
  static constexpr int kBitsPerByte = 1;

  static Marks MarksAt(const uint8_t *at) {
    // Moved so that the range begins at the lowest signed byte, the bytes
    // above its end are those one signed comparison finds.
    constexpr int kToSigned = 0x80 - kFirstOrdinary;
    constexpr int kMovedLast = kLastOrdinary - kFirstOrdinary - 0x80;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(kToSigned)));
    const __m128i outside = _mm_cmpgt_epi8(moved, _mm_set1_epi8(static_cast<char>(kMovedLast)));
    const __m128i tabs = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kTabByte)));
    return static_cast<Marks>(_mm_movemask_epi8(_mm_andnot_si128(tabs, outside)));
  }
};
using WideBlocks = VectorBlocks;
#else
using WideBlocks = WordBlocks;
#endif

// The lowest byte a test marks, counted from the block's first.
template <class Blocks> size_t Lowest(typename Blocks::Marks marks) {
  return static_cast<size_t>(std::countr_zero(marks)) / Blocks::kBitsPerByte;
}

// The first byte from `at` on that Blocks marks, or `end` for none: two
// blocks at a test while they leave bytes after them, then a block at a
// test, the last bytes in the block that ends with the text, its bytes
// before `at` taken again and dropped from its marks. Needs `at` < `end`
// and a whole block before `end` in the text.
template <class Blocks>
[[gnu::always_inline]] inline const uint8_t *NextMarked(const uint8_t *at, const uint8_t *end) {
  constexpr size_t kPair = 2 * Blocks::kBytes;
  while (static_cast<size_t>(end - at) > kPair &&
         (Blocks::MarksAt(at) | Blocks::MarksAt(at + Blocks::kBytes)) == 0)
    at += kPair;
  const uint8_t *const last = end - Blocks::kBytes;
  for (; at < last; at += Blocks::kBytes)
    if (const typename Blocks::Marks marks = Blocks::MarksAt(at))
      return at + Lowest<Blocks>(marks);
  const typename Blocks::Marks marks =
      Blocks::MarksAt(last) >> (static_cast<size_t>(at - last) * Blocks::kBitsPerByte);
  return marks ? at + Lowest<Blocks>(marks) : end;
}

// The first byte from `at` on in the text from `text` to `end` that is not
// ordinary, or one that is but may be looked at anyway; `end` for none.
// Needs `at` < `end`.
[[gnu::always_inline]] inline const uint8_t *NextToLookAt(const uint8_t *text, const uint8_t *at,
                                                        const uint8_t *end) {
  const auto n = static_cast<size_t>(end - text);
  if (n >= WideBlocks::kBytes)
    return NextMarked<WideBlocks>(at, end);
  if (n >= WordBlocks::kBytes)
    return NextMarked<WordBlocks>(at, end);
  return at;
}

} // namespace ewphost::item_scan
