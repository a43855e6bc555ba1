// FindBreak of a line of prose, sixteen bytes at a test, where the target
// has SSE2 (every x86-64); FindBreak (text_wrap.h) tries it first, in line,
// as the writer searches every line of every paragraph it wraps. The search
// counts the line's bytes up to the edge in blocks, with no branch on what
// they hold, while the two blocks about the edge, whose places do not hang
// on that count, give where the line breaks: the few bytes there that
// continue a character, the spaces, the last word before the edge. A line
// of the document's own bytes, a character each, needs no count: the edge
// is where it lies. The 32-bit and WebAssembly builds search byte by byte
// (FindBreakByBytes), as every case this search leaves alone does.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/core/byte_blocks.h"

namespace ewphost::prose_break {

// What the search below settles: nothing (the search byte by byte must
// be made), that the line fits, or that it breaks at a run of spaces:
// `keep` bytes stay on it, the next line begins at `resume`.
struct Settled {
  enum class What : uint8_t { Nothing, Fits, Breaks };
  What what = What::Nothing;
  size_t keep = 0;
  size_t resume = 0;
};

inline __m128i Block(const char *at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// The `left` bytes at `at`, up to a block; bytes past the end read as zero,
// which is neither a space nor continues a character.
inline __m128i BlockUpTo(const char *at, size_t left) {
  if (left >= kBlockBytes) [[likely]]
    return Block(at);
  alignas(kBlockBytes) char bytes[kBlockBytes] = {};
  std::memcpy(bytes, at, left);
  return _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
}

// A block's bytes that continue a character: 0x80 to 0xBF, and only they,
// are below 0xC0 taken as signed bytes. A lane all ones for each.
inline __m128i ContinuationLanes(__m128i v) {
  return _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)));
}
inline uint32_t Bits(__m128i lanes) { return static_cast<uint32_t>(_mm_movemask_epi8(lanes)); }
inline uint32_t SpaceBits(__m128i v) { return Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))); }

// The break when the character at or past the edge begins at byte `at`, in
// the window from `window` whose spaces are `spaces`: the first character
// other than a space from there, and the run of spaces and the word before
// it (the bytes past the line's end in the window are zero).
inline Settled BreakBefore(size_t at, size_t window, uint32_t spaces, size_t size, size_t floor) {
  const uint32_t others = ~spaces & (~uint32_t{0} << (at - window));
  if (others == 0)
    return {};
  const size_t over = window + static_cast<size_t>(std::countr_zero(others));
  if (over >= size)
    return {Settled::What::Fits};
  const uint32_t spacesBefore = spaces & ((uint32_t{1} << (over - window)) - 1);
  if (spacesBefore == 0)
    return {};
  const int last = 31 - std::countl_zero(spacesBefore);
  const uint32_t word = ~spaces & ((uint32_t{1} << last) - 1);
  if (word == 0)
    return {};
  const size_t begins = window + static_cast<size_t>(32 - std::countl_zero(word));
  if (begins <= floor)
    return {};
  return {Settled::What::Breaks, begins, window + static_cast<size_t>(last) + 1};
}

// FindBreak of a line longer than `room` bytes, when it fits, or breaks at
// a run of spaces after `floor` that lies, with the word after it, in the
// sixteen bytes either side of byte `room`; Nothing in every other case.
inline Settled FindProseBreak(std::string_view line, size_t room, size_t floor) {
  // The counts below are kept a lane each for the bytes of a block.
  constexpr size_t kMaxCountedRoom = 255 * kBlockBytes;
  if (room < kBlockBytes || room > kMaxCountedRoom)
    return {};
  const char *const p = line.data();
  const size_t size = line.size();
  const size_t window = room - kBlockBytes;
  const __m128i before = Block(p + window);
  const __m128i from = BlockUpTo(p + room, size - room);
  const uint32_t spaces = SpaceBits(before) | SpaceBits(from) << kBlockBytes;
  uint32_t continuing = Bits(ContinuationLanes(from));
  // The bytes before the edge that continue a character: the last block
  // counted is the window's first, the bytes the others counted dropped.
  __m128i counts = _mm_setzero_si128();
  size_t i = 0;
  for (; i + kBlockBytes < room; i += kBlockBytes)
    counts = _mm_sub_epi8(counts, ContinuationLanes(Block(p + i)));
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i unseen =
      _mm_cmpgt_epi8(lanes, _mm_set1_epi8(static_cast<char>(kBlockBytes - 1 - (room - i))));
  counts = _mm_sub_epi8(counts, _mm_and_si128(ContinuationLanes(before), unseen));
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128()); // one in each half
  // Where character `room` begins: each byte before it that continues a
  // character puts it a byte further on, and so does one at it.
  size_t at = room + static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
              static_cast<size_t>(_mm_extract_epi16(sums, 4));
  for (; continuing != 0 && room + static_cast<size_t>(std::countr_zero(continuing)) <= at;
       continuing &= continuing - 1)
    ++at;
  if (at >= size)
    return {Settled::What::Fits};
  if (at >= room + kBlockBytes)
    return {};
  return BreakBefore(at, window, spaces, size, floor);
}

// FindProseBreak of a line of bytes that are a character each.
inline Settled FindProseBreakOfBytes(std::string_view line, size_t room, size_t floor) {
  if (room < kBlockBytes)
    return {};
  const char *const p = line.data();
  const size_t window = room - kBlockBytes;
  const uint32_t spaces = SpaceBits(Block(p + window)) |
                          SpaceBits(BlockUpTo(p + room, line.size() - room)) << kBlockBytes;
  return BreakBefore(room, window, spaces, line.size(), floor);
}

} // namespace ewphost::prose_break
#endif
