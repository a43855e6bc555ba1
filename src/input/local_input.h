// Buffered input over the host's file. Every byte of the document passes
// through LocalGetByte, so its common path is a decrement, a sign test and a
// load, inline; only a used-up buffer costs a call (LocalFill), and only the
// fill talks to the host's Read.
#pragma once

#include "ewpfilter/ewpfilter.h"
#include "platform/global_heap.h"

#include <cstdint>

namespace ewp {

inline constexpr std::int16_t kBufferSize = EWP_READ_SIZE;
// What a byte read yields past the end of the data (or after a failed Read).
inline constexpr std::uint16_t kEndOfData = 0xFFFF;
// Past the end of the data the counter is held here rather than wrapping.
inline constexpr std::int16_t kAvailFloor = INT16_MIN;

} // namespace ewp

// The public header's opaque LocalInput. Invariants:
//  - the input position is bufPos + (next - buf) while avail is above 0,
//    bufPos + bufLen - avail (avail signed) otherwise;
//  - after a byte read that delivered a byte, and after a seek inside the
//    buffer, next is buf + bufLen - avail, so the two agree;
//  - when avail is 0 or below, the next byte read fills the buffer first.
// The text loop counts on the first: it stores next before every host call,
// where a routine may ask for the position, and brings avail down once, at
// the end of a run of characters.
struct LocalInput {
  std::int16_t avail;   // bytes after next not yet read; negative: used up
  std::uint32_t bufLen; // bytes the last host read placed in buf
  std::uint32_t bufPos; // file position of buf[0]
  unsigned char buf[ewp::kBufferSize];
  unsigned char *next;             // next byte to deliver
  HostFile *file;                  // the host's object
  ewp::platform::HeapHandle hSelf; // the block that holds this record
};

namespace ewp {

// The byte read of a used-up buffer: counts the read, refills the buffer
// and returns its first byte, or kEndOfData. It runs once per buffer, so it
// is cold: the compiler keeps its call out of the loops that read bytes.
[[gnu::cold]] std::uint16_t LocalFill(LocalInput *in);

// The next byte, 0..255, or kEndOfData. The counter's decrement belongs to
// the fill when the buffer is used up, so that the fill can hold it at
// kAvailFloor instead of letting it wrap. The common path comes first, so
// that a byte loop falls through to its next byte and jumps only to fill.
inline std::uint16_t LocalGetByte(LocalInput *in) {
  if (in->avail > 0) [[likely]] {
    --in->avail;
    return *in->next++;
  }
  return LocalFill(in);
}

// Puts back the byte just read; one step only.
inline void LocalPutBack(LocalInput *in) {
  ++in->avail;
  --in->next;
}

inline void LocalSkip(LocalInput *in, std::int16_t n) {
  // Whole stretches inside the buffer move in one step; a stretch that
  // crosses its end goes byte by byte so the fill happens where it must.
  if (n > 0 && n <= in->avail) {
    in->avail = static_cast<std::int16_t>(in->avail - n);
    in->next += n;
    return;
  }
  for (; n > 0; --n)
    LocalGetByte(in);
}

// Two byte sources, so that a decoding step is written once for both: the
// input itself, and the bytes already in its buffer, read through a cursor
// kept in a register. The second is for a caller that knows every byte the
// step can read to be buffered (avail at least that many), so that none of
// the reads would have filled; Advance then moves the input past them as the
// reads would have.
struct InputBytes {
  explicit InputBytes(LocalInput *input) : in(input) {}
  std::uint16_t Get() { return LocalGetByte(in); }
  void PutBack() { LocalPutBack(in); }
  LocalInput *in;
};

struct BufferedBytes {
  explicit BufferedBytes(const LocalInput *in) : cur(in->next), start(in->next), avail(in->avail) {}
  std::uint16_t Get() { return *cur++; }
  void PutBack() { --cur; }
  // From the values taken at the start, so that stores in between that the
  // compiler cannot tell from the input's need no loads again.
  void Advance(LocalInput *in) const {
    in->avail = static_cast<std::int16_t>(avail - (cur - start));
    in->next = cur;
  }
  unsigned char *cur;
  unsigned char *start;
  std::int16_t avail;
};

inline std::uint32_t LocalTell(const LocalInput *in) {
  if (in->avail > 0)
    return in->bufPos + static_cast<std::uint32_t>(in->next - in->buf);
  return in->bufPos + in->bufLen - static_cast<std::uint32_t>(static_cast<std::int32_t>(in->avail));
}

// origin: EWP_SEEK_SET, EWP_SEEK_CUR or EWP_SEEK_END. 0, or -1 when a host
// routine failed.
std::int16_t LocalSeek(LocalInput *in, std::uint32_t pos, std::uint16_t origin);

} // namespace ewp
