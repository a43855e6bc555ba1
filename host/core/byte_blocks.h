// Sixteen bytes of text taken as one block, as byte_words.h takes eight as
// a word: in the compiler's vector type, one register of the x86-64
// baseline, lowered to words where a target has none (the 32-bit and
// WebAssembly builds). A test gives a lane all ones where it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ewphost {

// Counts are kept in unsigned lanes, which may pass 127 as signed ones may
// not; a test's lanes are signed.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Lanes16 = int8_t __attribute__((vector_size(16)));
inline constexpr size_t kBlockBytes = sizeof(Bytes16);

// Vectors are filled and taken through references: how one is passed or
// returned by value depends on whether the target has vector registers,
// which the 32-bit build has not.
inline void LoadBlock(const void *at, Bytes16 &v) { std::memcpy(&v, at, sizeof v); }

// Whether a test held in any lane.
inline bool AnyLane(const Lanes16 &found) {
#if defined(__SSE2__)
  // The lanes' top bits gathered in one instruction.
  __m128i bits;
  std::memcpy(&bits, &found, sizeof bits);
  return _mm_movemask_epi8(bits) != 0;
#else
  uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
#endif
}

// The lanes where a test held, a bit each (lane 0 the lowest): to go
// straight to the first.
inline uint32_t LaneBits(const Lanes16 &found) {
#if defined(__SSE2__)
  __m128i bits;
  std::memcpy(&bits, &found, sizeof bits);
  return static_cast<uint32_t>(_mm_movemask_epi8(bits));
#else
  uint32_t bits = 0;
  for (size_t k = 0; k < kBlockBytes; ++k)
    bits |= static_cast<uint32_t>(found[k] != 0) << k;
  return bits;
#endif
}

} // namespace ewphost
