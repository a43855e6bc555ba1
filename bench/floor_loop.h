// The cost floor of a decode. The filter calls the host once per character,
// and reads every byte through its buffered input; no decoder can do less.
// The floor does exactly that much: the same bytes through the filter's own
// LocalInput code (VwLocalUp, the inline LocalGetByte and LocalFill of
// src/input, linked from the static core) with one indirect call of the
// counting character routine per byte, and nothing else.
#pragma once

#include <cstdint>

#include "ewpfilter/ewpfilter.h"

namespace ewpbench {

// Where the floor sends each byte: a routine and its two user words, held in
// memory as the filter holds its routine slot and user words, so that the
// call stays indirect and its operands are loaded on every byte.
struct FloorSink {
  CharOutFn charOut;
  std::uintptr_t user1;
  std::uintptr_t user2;
};

// Reads `file` from position 0 to its end; returns the number of bytes read,
// or 0 when the input could not be made.
std::uint64_t FloorPass(HostFile *file, const FloorSink &sink);

} // namespace ewpbench
