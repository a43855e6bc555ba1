// Eight bytes of text taken as one word, so that a test over every byte
// (is it ASCII, does it continue a UTF-8 character) costs a few operations
// a word rather than a branch a byte. A test leaves the top bit of each
// byte it finds set and every other bit clear.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ewphost {

using ByteWord = uint64_t;
inline constexpr size_t kWordBytes = sizeof(ByteWord);
inline constexpr ByteWord kEachByte = ~ByteWord{0} / 0xFF; // 0x0101...01
inline constexpr ByteWord kTopBits = kEachByte * 0x80;
static_assert(std::endian::native == std::endian::little, "a word's low byte is its first");

inline ByteWord LoadWord(const void *at) {
  ByteWord w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

// The `n` bytes at `at` (n at most a word) as the low bytes of a word, the
// rest zero, without a call or a loop: from two loads of four that overlap
// (an overlapping byte is the same in both), or for fewer than four bytes
// from the first, middle and last, which between them are all of them.
inline ByteWord LoadUpToWord(const char *at, size_t n) {
  constexpr size_t kHalf = kWordBytes / 2;
  if (n >= kHalf) {
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, at, kHalf);
    std::memcpy(&high, at + n - kHalf, kHalf);
    return low | (ByteWord{high} << (8 * (n - kHalf)));
  }
  if (n == 0)
    return 0;
  const auto byte = [at](size_t i) { return ByteWord{static_cast<uint8_t>(at[i])} << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// How many bytes a test found.
constexpr size_t CountFound(ByteWord found) {
  constexpr int kSumShift = 8 * (kWordBytes - 1);
  return static_cast<size_t>(((found >> 7) * kEachByte) >> kSumShift);
}

// The sum of the eight bytes of `w`, each taken as a count up to 255: added
// in pairs into four lanes of 16 bits, then the lanes into the top one.
constexpr size_t SumOfBytes(ByteWord w) {
  constexpr ByteWord kEachLane = ~ByteWord{0} / 0xFFFF; // 0x0001000100010001
  constexpr ByteWord kLowBytes = kEachLane * 0xFF;
  const ByteWord lanes = (w & kLowBytes) + ((w >> 8) & kLowBytes);
  return static_cast<size_t>((lanes * kEachLane) >> 48);
}

// The bytes of `w` equal to `value`, exactly (no borrow runs from byte to
// byte).
constexpr ByteWord BytesEqual(ByteWord w, uint8_t value) {
  constexpr ByteWord kLowBits = kEachByte * 0x7F;
  const ByteWord x = w ^ (kEachByte * value);
  return ~(((x & kLowBits) + kLowBits) | x) & kTopBits;
}

// The bytes that continue a UTF-8 character: 10xxxxxx.
constexpr ByteWord Utf8Continuations(ByteWord w) { return w & ~(w << 1) & kTopBits; }

} // namespace ewphost
