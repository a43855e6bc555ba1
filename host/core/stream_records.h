// State records kept for the next stream. A batch converts thousands of
// small documents, and every fresh record is a block of the filter's heap,
// mapped and unmapped with a guard page on POSIX: with several threads
// those unmaps stall every thread of the process on its address-space lock
// and on flushing the other processors' address caches.
//
// A record taken from here is cleared back to what VwAllocProc gives: its
// decoding fields, everything before the routine table, are zero, and
// hSelf is its own. VwLocalUp then empties its routine table and the host
// installs every routine and both user words, so the stream starts from
// the very bytes a fresh record would hold and decodes as one.
#pragma once

#include <mutex>
#include <vector>

#include "host/core/filter_api.h"

namespace ewphost {

class StreamRecords {
public:
  explicit StreamRecords(const FilterApi &api) : api_(api) {}
  ~StreamRecords(); // frees every record kept
  StreamRecords(const StreamRecords &) = delete;
  StreamRecords &operator=(const StreamRecords &) = delete;

  // A kept record, cleared, or else a new one from VwAllocProc (null when
  // it cannot be allocated). Safe from several threads at once.
  FilterProc *Take();
  // Keeps a record that Take gave, for a later stream.
  void Give(FilterProc *proc);

private:
  FilterApi api_;
  std::mutex mutex_;
  std::vector<FilterProc *> kept_;
};

} // namespace ewphost
