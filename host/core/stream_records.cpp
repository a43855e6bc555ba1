#include "host/core/stream_records.h"

#include <cstring>

namespace ewphost {

// Clearing stops at the routine table: the record's handle, after the table
// and the user words, stays its own.
static_assert(EWP_ROUTINE_TABLE_OFFSET > EWP_SAVE_DATA_SIZE,
              "the decoding fields go on past the save area up to the routine table");

StreamRecords::~StreamRecords() {
  for (FilterProc *proc : kept_)
    api_.freeProc(proc);
}

FilterProc *StreamRecords::Take() {
  FilterProc *proc = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!kept_.empty()) {
      proc = kept_.back();
      kept_.pop_back();
    }
  }
  if (proc == nullptr)
    return api_.allocProc();
  std::memset(proc, 0, EWP_ROUTINE_TABLE_OFFSET);
  return proc;
}

void StreamRecords::Give(FilterProc *proc) {
  if (proc == nullptr)
    return;
  std::lock_guard lock(mutex_);
  kept_.push_back(proc);
}

} // namespace ewphost
