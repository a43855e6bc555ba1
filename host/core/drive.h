// Driving one document through a stream the way a host viewer does: open,
// section, then read calls until the end of the document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/core/filter_api.h"
#include "host/core/routine_sink.h"

namespace ewphost {

// How driving one document through a stream went.
struct DriveResult {
  enum class Outcome : uint8_t {
    Ended,    // BreakOut(2) arrived
    NoStream, // the filter could not allocate the stream's blocks
    Refused,  // VwStreamOpen did not accept the document
    Stalled,  // a read call ended without moving on in the document
  };
  Outcome outcome = Outcome::NoStream;
  int16_t openStatus = 0;
  uint64_t reads = 0;
  uint32_t firstRecord = 0; // the input position after the open
  uint32_t endPosition = 0; // the input position after the last read
  std::string error;
};

// Opens a stream over `file`, installs `sink`, and reads until the end of the
// document; `endSeen` tells whether the sink has received BreakOut(2). Every
// read call that does not reach the end must move the input on, so that a
// fault can never make the host read for ever.
DriveResult DriveStream(const FilterApi &api, HostFile *file, RoutineSink &sink,
                        const std::function<bool()> &endSeen, FilterInfo *info);

} // namespace ewphost
