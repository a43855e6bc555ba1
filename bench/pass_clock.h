// The clock the passes are timed with. On Linux it is the CPU time of the
// calling thread: on a shared machine most of the noise in a wall-clock
// figure is time the benchmark's thread was not running at all, and that
// does not count here. Elsewhere (the Win32 build under Wine, whose thread
// times tick in milliseconds) it is the steady clock.
#pragma once

#if defined(__linux__)
#include <time.h>
#else
#include <chrono>
#endif

namespace ewpbench {

inline double PassClockSeconds() {
#if defined(__linux__)
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#else
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

inline constexpr const char *kPassClockName =
#if defined(__linux__)
    "thread CPU time";
#else
    "steady clock";
#endif

} // namespace ewpbench
