// Calls from the filter to the host's output routines, one small inline
// function per routine. Each passes the routine's own arguments, then the two
// user words; only BreakOut's answer is read.
#pragma once

#include "boundary/filter_proc.h"
#include "boundary/slot_types.h"

namespace ewp::host {

template <int N>
inline SlotFn<N> Slot(const FilterProc *proc) {
  return reinterpret_cast<SlotFn<N>>(proc->soRtns[N - 1]);
}

inline void CharOut(const FilterProc *p, std::uint16_t ch) {
  Slot<EWP_SLOT_CHAR_OUT>(p)(ch, p->user1, p->user2);
}

inline void SpecialOut(const FilterProc *p, std::uint32_t code) {
  Slot<EWP_SLOT_SPECIAL_OUT>(p)(code, p->user1, p->user2);
}

inline void CharHeightOut(const FilterProc *p, std::uint16_t height) {
  Slot<EWP_SLOT_CHAR_HEIGHT_OUT>(p)(height, p->user1, p->user2);
}

inline void TabStopOut(const FilterProc *p, const TabStopRecord *stop) {
  Slot<EWP_SLOT_TAB_STOP_OUT>(p)(stop, p->user1, p->user2);
}

// True when the host asks the read to stop: the answer, taken as 16 bits, is 1.
inline bool BreakOut(const FilterProc *p, std::uint32_t type) {
  const std::int32_t answer = Slot<EWP_SLOT_BREAK_OUT>(p)(type, 0, p->user1, p->user2);
  return static_cast<std::uint16_t>(answer) == EWP_BREAK_STOP;
}

inline void SectionOut(const FilterProc *p) {
  Slot<EWP_SLOT_SECTION_OUT>(p)(0, 0, 0, p->user1, p->user2);
}

inline void MarkBegin(const FilterProc *p, std::uint32_t position) {
  Slot<EWP_SLOT_MARK_BEGIN>(p)(EWP_MARK_ID, position, 0, p->user1, p->user2);
}

inline void MarkEnd(const FilterProc *p) {
  Slot<EWP_SLOT_MARK_END>(p)(EWP_MARK_ID, -1, p->user1, p->user2);
}

inline void FormatOut(const FilterProc *p, std::uint32_t code, std::int32_t a, std::int32_t b,
                      std::int32_t c) {
  Slot<EWP_SLOT_FORMAT_OUT>(p)(code, a, b, c, p->user1, p->user2);
}

// FmtIndents for a column: x, 0, x in host units.
inline void IndentsOut(const FilterProc *p, std::int32_t column) {
  const std::int32_t x = column * EWP_UNITS_PER_COLUMN;
  FormatOut(p, EWP_FMT_INDENTS, x, 0, x);
}

inline void AttrOut(const FilterProc *p, std::int32_t attribute, bool on) {
  FormatOut(p, EWP_FMT_ATTR, attribute, on ? 1 : 0, 0);
}

inline void AlignOut(const FilterProc *p, bool justified) {
  FormatOut(p, EWP_FMT_ALIGN, justified ? EWP_ALIGN_JUSTIFIED : EWP_ALIGN_PLAIN, 0, 0);
}

} // namespace ewp::host
