// Driving a document through a stream the way a host viewer does: open,
// section, then read calls until the end of the document arrives. Every host
// here (the converter, the tests, the fuzz checks, the benchmarks) reads
// through this one loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/core/filter_api.h"
#include "host/core/routine_host.h"

namespace ewphost {

// One read call as the loop saw it.
struct ReadStep {
  uint64_t number = 0; // 1 for the loop's first read call
  int16_t status = 0;
  uint32_t before = 0; // the input position when the call was made
  uint32_t after = 0;  // and when it returned
  bool ended = false;  // the end of the document arrived during the call
};

struct ReadLoopOptions {
  // Read calls made at most; 0 bounds them by stalls alone.
  uint64_t maxReads = 0;
  // Stop at a read call that neither ends the document nor moves the input
  // on, so that a fault can never make the host read for ever.
  bool stopWhenStalled = true;
  // Called after every read call.
  std::function<void(const ReadStep &)> afterRead;
};

struct ReadLoopResult {
  enum class Stop : uint8_t {
    Ended,     // the end of the document arrived
    Stalled,   // a read call left the input where it was
    ReadLimit, // maxReads calls made before the end
  };
  Stop stop = Stop::Ended;
  uint64_t reads = 0;
  bool badReadStatus = false; // some read call returned nonzero
  uint32_t endPosition = 0;   // the input position after the last read call
};

// Read calls on an open stream until an end of the document arrives that
// `host` had not received when the loop began.
ReadLoopResult ReadToEnd(Stream &stream, const RoutineHost &host,
                         const ReadLoopOptions &options = {});

struct DriveOptions {
  ReadLoopOptions loop;
  // Where the open writes its FilterInfo; null for none.
  FilterInfo *info = nullptr;
  // Where the stream's state record comes from and goes back to; null: a
  // new one for this stream alone.
  StreamRecords *records = nullptr;
};

// How driving one document through a stream went.
struct DriveResult {
  enum class Outcome : uint8_t {
    Ended,     // the end of the document arrived
    NoStream,  // the filter could not allocate the stream's blocks
    Refused,   // VwStreamOpen did not accept the document
    Stalled,   // a read call ended without moving on in the document
    ReadLimit, // the read calls allowed were made before the end
  };
  Outcome outcome = Outcome::NoStream;
  int16_t openStatus = 0;
  uint64_t reads = 0;
  bool badReadStatus = false;
  uint32_t firstRecord = 0; // the input position after the open
  uint32_t endPosition = 0; // the input position after the last read
  std::string error;
};

// Opens a stream over `file`, installs `host`, and reads until the end of
// the document.
DriveResult DriveStream(const FilterApi &api, HostFile *file, RoutineHost &host,
                        const DriveOptions &options = {});

} // namespace ewphost
