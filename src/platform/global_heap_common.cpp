/*
 * Joins allocating and locking into one step: the caller gets a locked block and its handle, or
 * null, an empty handle and nothing left allocated.
 */
#include "platform/global_heap.h"

namespace ewp::platform {

void *AllocLocked(std::size_t bytes, HeapHandle *handle) noexcept {
  HeapHandle h = GlobalAlloc(kFixedZeroed, bytes);
  *handle = HeapHandle{};
  if (!h)
    return nullptr;
  void *block = GlobalLock(h);
  if (!block) {
    GlobalFree(h);
    return nullptr;
  }
  *handle = h;
  return block;
}

void ReleaseLocked(HeapHandle handle) noexcept {
  GlobalUnlock(handle);
  GlobalFree(handle);
}

} // namespace ewp::platform
