/*
 * Counts what a decode sends through small callbacks, one per output slot, each adding one to a
 * field of a shared Tally. InstallCountingHost registers them and sets the Tally's address as
 * user1; the filter hands that value back with a call, and Of turns it into a reference again. The
 * Tally therefore has to outlive the decode. The callbacks keep no state of their own, and
 * CountBreak alone can answer something other than 0.
 */
#include "bench/counting_host.h"

namespace ewpbench {
namespace {

Tally &Of(std::uintptr_t user1) { return *reinterpret_cast<Tally *>(user1); }

std::int32_t EWP_CALL CountSpecial(std::uint32_t, std::uintptr_t user1, std::uintptr_t) {
  ++Of(user1).specials;
  return 0;
}

std::int32_t EWP_CALL CountHeight(std::uint32_t, std::uintptr_t user1, std::uintptr_t) {
  ++Of(user1).other;
  return 0;
}

std::int32_t EWP_CALL CountTabStop(const TabStopRecord *, std::uintptr_t user1, std::uintptr_t) {
  ++Of(user1).tabStops;
  return 0;
}

std::int32_t EWP_CALL CountBreak(std::uint32_t type, std::uint32_t, std::uintptr_t user1,
                                 std::uintptr_t) {
  Tally &t = Of(user1);
  // Other break types leave here before stopAtBreaks is looked at, so the flag can stop a read at
  // a paragraph break and nowhere else.
  if (type != EWP_BREAK_PARAGRAPH) {
    ++t.endBreaks;
    return 0;
  }
  ++t.paragraphBreaks;
  return t.stopAtBreaks ? EWP_BREAK_STOP : 0;
}

std::int32_t EWP_CALL CountSection(std::uint32_t, std::uint32_t, std::uint32_t,
                                   std::uintptr_t user1, std::uintptr_t) {
  ++Of(user1).other;
  return 0;
}

std::int32_t EWP_CALL CountMarkBegin(std::uint32_t, std::uint32_t, std::uint32_t,
                                     std::uintptr_t user1, std::uintptr_t) {
  ++Of(user1).marks;
  return 0;
}

std::int32_t EWP_CALL CountMarkEnd(std::uint32_t, std::int32_t, std::uintptr_t user1,
                                   std::uintptr_t) {
  ++Of(user1).marks;
  return 0;
}

std::int32_t EWP_CALL CountFormat(std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                                  std::uintptr_t user1, std::uintptr_t) {
  ++Of(user1).formats;
  return 0;
}

// The cast drops the parameter list, so the compiler cannot tell whether a routine fits its slot;
// the pairs in the table below must be matched by hand.
template <typename Fn> SoRoutine AsRoutine(Fn fn) { return reinterpret_cast<SoRoutine>(fn); }

} // namespace

std::int32_t EWP_CALL CountChar(std::uint32_t, std::uintptr_t user1, std::uintptr_t) {
  ++Of(user1).chars;
  return 0;
}

void InstallCountingHost(const ewphost::FilterApi &api, FilterProc *proc, Tally *tally) {
  struct Slot {
    std::int32_t number;
    SoRoutine routine;
  };
  const Slot slots[] = {
      {EWP_SLOT_CHAR_OUT, AsRoutine(&CountChar)},
      {EWP_SLOT_SPECIAL_OUT, AsRoutine(&CountSpecial)},
      {EWP_SLOT_CHAR_HEIGHT_OUT, AsRoutine(&CountHeight)},
      {EWP_SLOT_TAB_STOP_OUT, AsRoutine(&CountTabStop)},
      {EWP_SLOT_BREAK_OUT, AsRoutine(&CountBreak)},
      {EWP_SLOT_SECTION_OUT, AsRoutine(&CountSection)},
      {EWP_SLOT_MARK_BEGIN, AsRoutine(&CountMarkBegin)},
      {EWP_SLOT_MARK_END, AsRoutine(&CountMarkEnd)},
      {EWP_SLOT_FORMAT_OUT, AsRoutine(&CountFormat)},
  };
  for (const Slot &s : slots)
    api.setSoRtn(s.number, s.routine, proc);
  api.setUser(reinterpret_cast<std::uintptr_t>(tally), 0, proc);
}

} // namespace ewpbench
