// Where in a record's text the document check has to look at a byte. The
// check sees every text byte of every document it is given, most of them
// letters and tabs: items of one byte that count as an item and nothing
// else. A test takes a block of bytes at once and marks those outside the
// ordinary range (control codes, item bytes), which alone are looked at one
// by one. A block is sixteen bytes in one vector register where the target
// has them (the x86-64 baseline), eight in a word elsewhere (the 32-bit and
// WebAssembly builds).
//
// A test reads a whole block wherever it starts, so the bytes up to a block
// past the end of what it is asked about must be readable: the record walk
// promises kTextReadAhead of them after every text it gives (record_walk.h).
// The marks of the bytes past the end are dropped.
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
#include "host/document/record_walk.h"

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
  static constexpr Marks kEvery = kTopBits;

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
  static constexpr Marks kEvery = 0xFFFF;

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

static_assert(WideBlocks::kBytes <= kTextReadAhead, "a block from any text byte on is readable");

// The lowest byte a test marks, counted from the block's first.
template <class Blocks> size_t Lowest(typename Blocks::Marks marks) {
  return static_cast<size_t>(std::countr_zero(marks)) / Blocks::kBitsPerByte;
}

// The marks of a block's first `n` bytes, 0 < n <= kBytes.
template <class Blocks> typename Blocks::Marks OfFirst(typename Blocks::Marks marks, size_t n) {
  return marks & (Blocks::kEvery >> ((Blocks::kBytes - n) * Blocks::kBitsPerByte));
}

// The marks of a block from its byte `n` on, n < kBytes.
template <class Blocks> typename Blocks::Marks From(typename Blocks::Marks marks, size_t n) {
  return marks & (Blocks::kEvery << (n * Blocks::kBitsPerByte));
}

// The first byte from `at` on that Blocks marks, or `end` for none; needs
// `at` < `end`. A block at a test, the last one's marks past `end` dropped.
template <class Blocks>
[[gnu::always_inline]] inline const uint8_t *FirstMarked(const uint8_t *at, const uint8_t *end) {
  // The blocks before the last, which holds from one byte to a whole block.
  for (size_t before = static_cast<size_t>(end - at - 1) / Blocks::kBytes; before > 0;
       --before, at += Blocks::kBytes)
    if (const typename Blocks::Marks marks = Blocks::MarksAt(at))
      return at + Lowest<Blocks>(marks);
  const typename Blocks::Marks marks =
      OfFirst<Blocks>(Blocks::MarksAt(at), static_cast<size_t>(end - at));
  return marks ? at + Lowest<Blocks>(marks) : end;
}

} // namespace ewphost::item_scan
