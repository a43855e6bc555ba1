/*
 * Keeps, per thread, one countdown for allocations and one for locks, plus the call counts. Arming
 * sets a countdown, and each Take call steps it and says whether that call must fail. Clearing the
 * faults leaves the counts alone, and resetting the counts leaves the faults armed.
 */
#include "platform/heap_faults.h"

namespace ewp::platform::faults {
namespace {

struct Fault {
  std::uint32_t countdown = 0; // 0: no fault armed
  bool persistent = false;
  bool firing = false; // a persistent fault that has gone off
};

struct State {
  Fault alloc;
  Fault lock;
  HeapCounts counts;
};

thread_local State state;

void Arm(Fault &f, std::uint32_t nth, bool persistent) {
  f.countdown = nth;
  f.persistent = persistent;
  f.firing = false;
}

// Armed with 3, two calls pass and the third fails. A persistent fault then keeps failing until it
// is armed anew or cleared.
bool Take(Fault &f) {
  if (f.firing)
    return true;
  if (f.countdown == 0)
    return false;
  if (--f.countdown != 0)
    return false;
  f.firing = f.persistent;
  return true;
}

} // namespace

void FailAlloc(std::uint32_t nth, bool persistent) { Arm(state.alloc, nth, persistent); }
void FailLock(std::uint32_t nth, bool persistent) { Arm(state.lock, nth, persistent); }
void Clear() {
  Arm(state.alloc, 0, false);
  Arm(state.lock, 0, false);
}

HeapCounts Counts() { return state.counts; }
void ResetCounts() { state.counts = HeapCounts{}; }

bool TakeAllocFault() { return Take(state.alloc); }
bool TakeLockFault() { return Take(state.lock); }
void Count(std::uint32_t HeapCounts::*field) { ++(state.counts.*field); }
void CountLive(std::int32_t delta) { state.counts.live += delta; }

} // namespace ewp::platform::faults
