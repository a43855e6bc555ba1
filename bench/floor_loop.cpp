#include "bench/floor_loop.h"

#include "input/local_input.h"

namespace ewpbench {

std::uint64_t FloorPass(HostFile *file, const FloorSink &sink) {
  LocalInput *in = nullptr;
  VwLocalUp(file, &in, nullptr);
  if (in == nullptr)
    return 0;
  std::uint64_t bytes = 0;
  for (std::uint16_t b; (b = ewp::LocalGetByte(in)) != ewp::kEndOfData; ++bytes)
    sink.charOut(b, sink.user1, sink.user2);
  HostFile *returned = nullptr;
  VwLocalDown(in, &returned);
  return bytes;
}

} // namespace ewpbench
