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

// The lanes that begin a two-byte UTF-8 character within the block, a bit
// each: a lead byte from 0xC2 to 0xDF with a byte that continues it in the
// next lane. Such a pair is always well-formed, and is most characters of
// the old code pages that are not ASCII, so that a writer that copies them
// as they are need not stop at them; a lead in the last lane has no bit.
inline uint32_t TwoByteLeads(const Bytes16 &v) {
  const Bytes16 fromLead = v - static_cast<uint8_t>(0xC2);
  const uint32_t leads = LaneBits(fromLead <= static_cast<uint8_t>(0xDF - 0xC2));
  const uint32_t continuations =
      LaneBits((v & static_cast<uint8_t>(0xC0)) == static_cast<uint8_t>(0x80));
  return leads & (continuations >> 1);
}

} // namespace ewphost
