// The type the filter calls each of its routine slots with. Both the calls
// (host_calls.h) and the do-nothing routines that stand in empty slots
// (filter_proc.cpp) take it from here, so that a slot is never called
// through a type other than that of the routine it holds: WebAssembly checks
// the type of every indirect call and traps on a mismatch.
#pragma once

#include "ewpfilter/ewpfilter.h"

namespace ewp {

// Defined only for the slots the filter calls.
template <int Slot>
struct SlotType;

template <> struct SlotType<EWP_SLOT_CHAR_OUT> { using Fn = CharOutFn; };
template <> struct SlotType<EWP_SLOT_SPECIAL_OUT> { using Fn = SpecialOutFn; };
template <> struct SlotType<EWP_SLOT_CHAR_HEIGHT_OUT> { using Fn = CharHeightOutFn; };
template <> struct SlotType<EWP_SLOT_TAB_STOP_OUT> { using Fn = TabStopOutFn; };
template <> struct SlotType<EWP_SLOT_BREAK_OUT> { using Fn = BreakOutFn; };
template <> struct SlotType<EWP_SLOT_SECTION_OUT> { using Fn = SectionOutFn; };
template <> struct SlotType<EWP_SLOT_MARK_BEGIN> { using Fn = MarkBeginFn; };
template <> struct SlotType<EWP_SLOT_MARK_END> { using Fn = MarkEndFn; };
template <> struct SlotType<EWP_SLOT_FORMAT_OUT> { using Fn = FormatOutFn; };

template <int Slot>
using SlotFn = typename SlotType<Slot>::Fn;

} // namespace ewp
