// The cheapest host a decode can have: routines that count what they receive
// and nothing more, so that a benchmark measures the filter, not the sink.
// The floor loop calls the same character routine, so both sides of the
// ratio pay the same for a call.
#pragma once

#include <cstdint>

#include "ewpfilter/ewpfilter.h"
#include "host/core/filter_api.h"
#include "host/core/routine_host.h"

namespace ewpbench {

// What one stream sent; reached through user1 by every routine.
struct Tally {
  std::uint64_t chars = 0;
  std::uint64_t specials = 0;
  std::uint64_t formats = 0;
  std::uint64_t tabStops = 0;
  std::uint64_t paragraphBreaks = 0;
  std::uint64_t endBreaks = 0;
  std::uint64_t marks = 0;
  std::uint64_t other = 0; // section, character height
  // Answer 1 to every paragraph break, so that each read stops at the first.
  bool stopAtBreaks = false;

  // Every routine call counted.
  std::uint64_t Calls() const {
    return chars + specials + formats + tabStops + paragraphBreaks + endBreaks + marks + other;
  }

  friend bool operator==(const Tally &, const Tally &) = default;
};

// The character routine of the counting host.
std::int32_t EWP_CALL CountChar(std::uint32_t ch, std::uintptr_t user1, std::uintptr_t user2);

// Installs the counting routines in every slot the filter calls and points
// user1 at `tally`.
void InstallCountingHost(const ewphost::FilterApi &api, FilterProc *proc, Tally *tally);

// The counting host as the drive loop sees it.
class CountingHost : public ewphost::RoutineHost {
public:
  explicit CountingHost(Tally *tally) : tally_(tally) {}
  void Install(const ewphost::FilterApi &api, FilterProc *proc) override {
    InstallCountingHost(api, proc, tally_);
  }
  std::uint64_t ends() const override { return tally_->endBreaks; }

private:
  Tally *tally_;
};

} // namespace ewpbench
