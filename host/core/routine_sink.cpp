/*
 * Connects the filter's routine slots to the methods of a RoutineSink. InstallRoutines fills each
 * slot in the table with a static routine and hands the filter the sink's address and a check
 * value as user data. Each routine gets two user values with its call, turns them back into the
 * sink through SinkOf and forwards its arguments. The filter holds only the bare address, so the
 * sink must outlive the calls and stay where it is.
 */
#include "host/core/routine_sink.h"

#include <array>

namespace ewphost {

struct SinkRoutines {
  static RoutineSink *Sink(uintptr_t u1, uintptr_t u2) { return SinkOf(u1, u2); }

  static int32_t EWP_CALL CharOut(uint32_t ch, uintptr_t u1, uintptr_t u2) {
    // Without a sink from SinkOf the call is dropped and still answers 0, as in the routines
    // below.
    if (RoutineSink *s = Sink(u1, u2))
      s->CharOut(ch);
    return 0;
  }
  static int32_t EWP_CALL SpecialOut(uint32_t code, uintptr_t u1, uintptr_t u2) {
    if (RoutineSink *s = Sink(u1, u2))
      s->SpecialOut(code);
    return 0;
  }
  static int32_t EWP_CALL CharHeightOut(uint32_t height, uintptr_t u1, uintptr_t u2) {
    if (RoutineSink *s = Sink(u1, u2))
      s->CharHeightOut(height);
    return 0;
  }
  static int32_t EWP_CALL TabStopOut(const TabStopRecord *stop, uintptr_t u1, uintptr_t u2) {
    RoutineSink *s = Sink(u1, u2);
    // The record is passed on by reference, so a null one has to be stopped here.
    if (s && stop)
      s->TabStopOut(*stop);
    return 0;
  }
  static int32_t EWP_CALL BreakOut(uint32_t type, uint32_t second, uintptr_t u1, uintptr_t u2) {
    // The one routine whose answer comes from the sink; the others return 0 whatever the sink did.
    if (RoutineSink *s = Sink(u1, u2))
      return s->BreakOut(type, second);
    return 0;
  }
  static int32_t EWP_CALL SectionOut(uint32_t a, uint32_t b, uint32_t c, uintptr_t u1,
                                     uintptr_t u2) {
    if (RoutineSink *s = Sink(u1, u2))
      s->SectionOut(a, b, c);
    return 0;
  }
  static int32_t EWP_CALL MarkBegin(uint32_t id, uint32_t pos, uint32_t third, uintptr_t u1,
                                    uintptr_t u2) {
    if (RoutineSink *s = Sink(u1, u2))
      s->MarkBegin(id, pos, third);
    return 0;
  }
  static int32_t EWP_CALL MarkEnd(uint32_t id, int32_t second, uintptr_t u1, uintptr_t u2) {
    if (RoutineSink *s = Sink(u1, u2))
      s->MarkEnd(id, second);
    return 0;
  }
  static int32_t EWP_CALL FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c, uintptr_t u1,
                                    uintptr_t u2) {
    if (RoutineSink *s = Sink(u1, u2))
      s->FormatOut(code, a, b, c);
    return 0;
  }
};

namespace {

struct SlotRoutine {
  int32_t slot;
  SoRoutine routine;
};

// Every slot the filter calls, with the routine that calls the sink through
// its virtual table.
const std::array<SlotRoutine, 9> kSlotRoutines = {{
    {EWP_SLOT_CHAR_OUT, AsSlotRoutine(&SinkRoutines::CharOut)},
    {EWP_SLOT_SPECIAL_OUT, AsSlotRoutine(&SinkRoutines::SpecialOut)},
    {EWP_SLOT_CHAR_HEIGHT_OUT, AsSlotRoutine(&SinkRoutines::CharHeightOut)},
    {EWP_SLOT_TAB_STOP_OUT, AsSlotRoutine(&SinkRoutines::TabStopOut)},
    {EWP_SLOT_BREAK_OUT, AsSlotRoutine(&SinkRoutines::BreakOut)},
    {EWP_SLOT_SECTION_OUT, AsSlotRoutine(&SinkRoutines::SectionOut)},
    {EWP_SLOT_MARK_BEGIN, AsSlotRoutine(&SinkRoutines::MarkBegin)},
    {EWP_SLOT_MARK_END, AsSlotRoutine(&SinkRoutines::MarkEnd)},
    {EWP_SLOT_FORMAT_OUT, AsSlotRoutine(&SinkRoutines::FormatOut)},
}};

} // namespace

SoRoutine RoutineSink::routine(int32_t slot) const {
  // A linear search is enough for nine entries; a slot outside the table gives null.
  for (const SlotRoutine &entry : kSlotRoutines)
    if (entry.slot == slot)
      return entry.routine;
  return nullptr;
}

void RoutineSink::Install(const FilterApi &api, FilterProc *proc) {
  InstallRoutines(api, proc, *this);
}

void InstallRoutines(const FilterApi &api, FilterProc *proc, RoutineSink &sink) {
  // The table says which slots to fill, but the routine for each is asked of the sink.
  for (const SlotRoutine &entry : kSlotRoutines)
    api.setSoRtn(entry.slot, sink.routine(entry.slot), proc);
  // The address is taken from a RoutineSink reference, so it is that of the base part, whatever
  // the derived class; code that casts it back must cast to RoutineSink.
  api.setUser(reinterpret_cast<uintptr_t>(&sink), kSinkCheck, proc);
}

} // namespace ewphost
