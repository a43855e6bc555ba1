// The global heap on Windows: KERNEL32's own functions, with the test hooks
// wrapped around them in the test build.
#include "platform/fault_points.h"
#include "platform/global_heap.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace ewp::platform {

HeapHandle GlobalAlloc(unsigned flags, std::size_t bytes) noexcept {
  EWP_HEAP_COUNT(allocs);
  if (EWP_HEAP_ALLOC_FAULT())
    return nullptr;
  HGLOBAL h = ::GlobalAlloc(flags, bytes);
  if (h)
    EWP_HEAP_LIVE(1);
  return h;
}

void *GlobalLock(HeapHandle handle) noexcept {
  EWP_HEAP_COUNT(locks);
  if (EWP_HEAP_LOCK_FAULT())
    return nullptr;
  return ::GlobalLock(handle);
}

void GlobalUnlock(HeapHandle handle) noexcept {
  EWP_HEAP_COUNT(unlocks);
  ::GlobalUnlock(handle);
}

void GlobalFree(HeapHandle handle) noexcept {
  EWP_HEAP_COUNT(frees);
  if (handle)
    EWP_HEAP_LIVE(-1);
  ::GlobalFree(handle);
}

} // namespace ewp::platform
