// Test hooks of the global-heap layer: count every heap call and make a
// chosen allocation or lock fail. Compiled in only where EWP_HEAP_FAULTS is
// defined (the test build of the filter); the shipped libraries have none.
// The state is per thread, so streams tested on different threads do not
// disturb each other's counts.
#pragma once

#include <cstdint>

namespace ewp::platform::faults {

struct HeapCounts {
  std::uint32_t allocs = 0;  // GlobalAlloc calls, failed ones included
  std::uint32_t locks = 0;   // GlobalLock calls, failed ones included
  std::uint32_t unlocks = 0;
  std::uint32_t frees = 0;
  std::int32_t live = 0;     // blocks allocated and not yet freed
};

// The Nth call from now (1 = the very next) fails; with `persistent`, every
// call after it fails too. nth 0 clears the fault.
void FailAlloc(std::uint32_t nth, bool persistent = false);
void FailLock(std::uint32_t nth, bool persistent = false);
void Clear();

HeapCounts Counts();
void ResetCounts();

// Used by the platform layer itself.
bool TakeAllocFault();
bool TakeLockFault();
void Count(std::uint32_t HeapCounts::*field);
void CountLive(std::int32_t delta);

} // namespace ewp::platform::faults
