// The cost floor of a decode. The filter reads every byte of a document
// from a buffer the host's Read fills, 2048 bytes at a time, and calls the
// host once per character; no decoder can do less. The floor does exactly
// that much and nothing else: a Read per 2048 bytes, the cursor in a
// register, one indirect call per byte, through a routine and two user
// words held in memory as the filter holds its routine slot and user words
// (reloaded for every call, since the routine may change them).
//
// It is written here, sharing no code with the filter, and built twice from
// the one source (floor_loop.cpp): into a shared library of its own
// (libewpbench_floor.so, ewpbench_floor.dll), whose calls to the host's
// routine cross from one image to another exactly as the filter's do, and
// into the benchmark executable, whose calls stay inside one image. The
// library's is the floor a decode is measured against; the other shows
// what the crossing itself costs.
#pragma once

#include <cstdint>

#include "ewpfilter/ewpfilter.h"

#if defined(_WIN32)
#if defined(EWPBENCH_FLOOR_SHARED)
#define EWPBENCH_FLOOR_API __declspec(dllexport)
#else
#define EWPBENCH_FLOOR_API __declspec(dllimport)
#endif
#else
#define EWPBENCH_FLOOR_API __attribute__((visibility("default")))
#endif

extern "C" {

// Where the floor sends each byte.
struct EwpFloorSink {
  CharOutFn charOut;
  std::uintptr_t user1;
  std::uintptr_t user2;
};

// Reads `file` from where it stands to its end, one Read of 2048 bytes after
// the other, and sends every byte to sink; returns the number of bytes read.
// The shared library's copy.
EWPBENCH_FLOOR_API std::uint64_t EWP_CALL EwpFloorFar(HostFile *file, const EwpFloorSink *sink);

// The same loop compiled into the executable.
std::uint64_t EWP_CALL EwpFloorNear(HostFile *file, const EwpFloorSink *sink);

} // extern "C"
