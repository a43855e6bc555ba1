// The host output routines, delivered to an object: a RoutineSink receives
// every call the filter makes on one stream, with the call's own arguments
// (the user words are checked and dropped on the way), and answers BreakOut.
//
// InstallRoutines puts this module's routines into every slot the filter
// calls and sets the user words so that they lead back to the sink. A call
// whose user words are not the ones installed is never followed: it is
// ignored.
#pragma once

#include <cstdint>

#include "ewpfilter/ewpfilter.h"
#include "host/core/filter_api.h"
#include "host/core/routine_host.h"

namespace ewphost {

class RoutineSink : public RoutineHost {
public:
  // Routes the stream's slots to this sink (InstallRoutines).
  void Install(const FilterApi &api, FilterProc *proc) override;

  // What InstallRoutines puts in `slot`. The default routines call the sink
  // through its virtual table. For the slots called most, CharOut (nearly
  // every byte of a document), SpecialOut (every tab of a table) and
  // FormatOut (every attribute turned on or off), a sink can give
  // DirectCharOut<ItsOwnType>, DirectSpecialOut<...> and DirectFormatOut<...>
  // instead, which call its own functions directly, without a call through
  // the table and its return, and can have them inlined.
  virtual SoRoutine routine(int32_t slot) const;

  virtual void CharOut(uint32_t code) = 0;
  virtual void SpecialOut(uint32_t code) = 0;
  virtual void CharHeightOut(uint32_t height) = 0;
  virtual void TabStopOut(const TabStopRecord &stop) = 0;
  // The answer to a paragraph break: EWP_BREAK_STOP ends the read call.
  virtual int32_t BreakOut(uint32_t type, uint32_t second) = 0;
  virtual void SectionOut(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual void MarkBegin(uint32_t markId, uint32_t position, uint32_t third) = 0;
  virtual void MarkEnd(uint32_t markId, int32_t second) = 0;
  virtual void FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c) = 0;
};

// The sink the user words lead to, or nothing when they are not the ones
// InstallRoutines set.
inline constexpr uintptr_t kSinkCheck = 0x4B4E4953u; // "SINK" in memory: user word 2
inline RoutineSink *SinkOf(uintptr_t u1, uintptr_t u2) {
  return u2 == kSinkCheck ? reinterpret_cast<RoutineSink *>(u1) : nullptr;
}

// The CharOut routine of a sink whose dynamic type is `Sink`: its
// `int32_t TakeChar(uint32_t)` is CharOut giving the routine's answer, so
// that whatever it calls last can be a tail call of the routine's.
//
// Only the marker word is tested here, not the first word as well: a filter
// that hands back the marker with another first word than the one installed
// has overwritten the words, and a null one is no likelier than any other
// the test could not catch. Two instructions of a call made for nearly
// every byte are worth more than that.
template <class Sink> int32_t EWP_CALL DirectCharOut(uint32_t ch, uintptr_t u1, uintptr_t u2) {
  if (u2 != kSinkCheck) [[unlikely]]
    return 0;
  RoutineSink &sink = *reinterpret_cast<RoutineSink *>(u1);
  return static_cast<Sink &>(sink).Sink::TakeChar(ch);
}

// The SpecialOut and FormatOut routines of a sink whose dynamic type is
// `Sink`. They follow the user words as the generic routines do (SinkOf):
// only CharOut's, called for nearly every byte, leaves out the test of the
// first word.
template <class Sink>
int32_t EWP_CALL DirectSpecialOut(uint32_t code, uintptr_t u1, uintptr_t u2) {
  RoutineSink *const sink = SinkOf(u1, u2);
  if (sink == nullptr) [[unlikely]]
    return 0;
  static_cast<Sink &>(*sink).Sink::SpecialOut(code);
  return 0;
}
template <class Sink>
int32_t EWP_CALL DirectFormatOut(uint32_t code, int32_t a, int32_t b, int32_t c, uintptr_t u1,
                                 uintptr_t u2) {
  RoutineSink *const sink = SinkOf(u1, u2);
  if (sink == nullptr) [[unlikely]]
    return 0;
  static_cast<Sink &>(*sink).Sink::FormatOut(code, a, b, c);
  return 0;
}

// A routine as a slot takes it.
template <class Routine> SoRoutine AsSlotRoutine(Routine *routine) {
  return reinterpret_cast<SoRoutine>(routine);
}

// Routes the routine slots of `proc` to `sink`, which must outlive the stream.
void InstallRoutines(const FilterApi &api, FilterProc *proc, RoutineSink &sink);

} // namespace ewphost
