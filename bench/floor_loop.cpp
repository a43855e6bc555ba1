// The floor loop of floor_loop.h. The build compiles this file twice, with
// EWPBENCH_FLOOR_ENTRY naming the copy: EwpFloorFar in the shared library,
// EwpFloorNear in the benchmark executable.
#include "bench/floor_loop.h"

#ifndef EWPBENCH_FLOOR_ENTRY
#error "EWPBENCH_FLOOR_ENTRY names the copy being built"
#endif

extern "C" std::uint64_t EWP_CALL EWPBENCH_FLOOR_ENTRY(HostFile *file, const EwpFloorSink *sink) {
  constexpr std::uint32_t kBufferBytes = 2048;
  unsigned char buf[kBufferBytes];
  std::uint64_t bytes = 0;
  for (;;) {
    std::uint32_t placed = 0;
    if (file->Read(file, buf, kBufferBytes, &placed) != 0 || placed == 0)
      return bytes;
    if (placed > kBufferBytes)
      placed = kBufferBytes;
    const unsigned char *p = buf;
    const unsigned char *const end = buf + placed;
    // sink points at memory the routine could change: its three words are
    // loaded again for every call.
    do
      sink->charOut(*p, sink->user1, sink->user2);
    while (++p != end);
    bytes += placed;
  }
}
