// Calls from the filter to the host's output routines, one small inline
// function per routine. Each passes the routine's own arguments, then the two
// user words; only BreakOut's answer is read.
#pragma once

#include "boundary/filter_proc.h"

namespace ewp::host {

template <typename Fn>
inline Fn Slot(const FilterProc *proc, int slot) {
  return reinterpret_cast<Fn>(proc->soRtns[slot - 1]);
}

inline void CharOut(const FilterProc *p, std::uint16_t ch) {
  Slot<CharOutFn>(p, EWP_SLOT_CHAR_OUT)(ch, p->user1, p->user2);
}

inline void SpecialOut(const FilterProc *p, std::uint32_t code) {
  Slot<SpecialOutFn>(p, EWP_SLOT_SPECIAL_OUT)(code, p->user1, p->user2);
}

inline void CharHeightOut(const FilterProc *p, std::uint16_t height) {
  Slot<CharHeightOutFn>(p, EWP_SLOT_CHAR_HEIGHT_OUT)(height, p->user1, p->user2);
}

inline void TabStopOut(const FilterProc *p, const TabStopRecord *stop) {
  Slot<TabStopOutFn>(p, EWP_SLOT_TAB_STOP_OUT)(stop, p->user1, p->user2);
}

// True when the host asks the read to stop: the answer, taken as 16 bits, is 1.
inline bool BreakOut(const FilterProc *p, std::uint32_t type) {
  const std::int32_t answer = Slot<BreakOutFn>(p, EWP_SLOT_BREAK_OUT)(type, 0, p->user1, p->user2);
  return static_cast<std::uint16_t>(answer) == EWP_BREAK_STOP;
}

inline void SectionOut(const FilterProc *p) {
  Slot<SectionOutFn>(p, EWP_SLOT_SECTION_OUT)(0, 0, 0, p->user1, p->user2);
}

inline void MarkBegin(const FilterProc *p, std::uint32_t position) {
  Slot<MarkBeginFn>(p, EWP_SLOT_MARK_BEGIN)(EWP_MARK_ID, position, 0, p->user1, p->user2);
}

inline void MarkEnd(const FilterProc *p) {
  Slot<MarkEndFn>(p, EWP_SLOT_MARK_END)(EWP_MARK_ID, -1, p->user1, p->user2);
}

inline void FormatOut(const FilterProc *p, std::uint32_t code, std::int32_t a, std::int32_t b,
                      std::int32_t c) {
  Slot<FormatOutFn>(p, EWP_SLOT_FORMAT_OUT)(code, a, b, c, p->user1, p->user2);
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
