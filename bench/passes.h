// One pass over a whole document: the decode through the filter's entries as
// a host drives them, and the floor loop over the same bytes. Both read from
// a memory HostFile and send to the counting host.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bench/counting_host.h"
#include "host/core/filter_api.h"

namespace ewpbench {

struct DecodeResult {
  bool ok = false; // the stream ran and the document ended
  std::uint32_t reads = 0;
  Tally tally;
};

// Opens the document and reads it to its end: one read call, the host never
// asking to stop.
DecodeResult DecodePass(const ewphost::FilterApi &api, std::span<const std::uint8_t> document);

// Which copy of the floor loop a pass runs (floor_loop.h).
enum class Floor {
  Library,    // in its own shared library: the floor a decode is measured against
  Executable, // compiled into the benchmark executable
};

// Bytes the floor loop read (the whole document), with its tally.
std::uint64_t FloorPass(Floor floor, std::span<const std::uint8_t> document, Tally *tally);

// The shipped filter library: the one at `path`, or when it is empty the
// one this build made. Null with the reason in *error when it cannot be
// loaded or lacks the stream entries.
std::unique_ptr<ewphost::FilterLibrary> LoadFilter(const std::string &path, std::string *error);

} // namespace ewpbench
