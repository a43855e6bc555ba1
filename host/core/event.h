// The filter's routine calls as values (Event), and the trace format every
// recorded or written call takes: one line per call, in call order.
//
//   SectionOut 0 0 0
//   FormatOut FmtIndents 288 0 288
//   FormatOut FmtAlign 1 0 0
//   FormatOut FmtAttr 2 0 0
//   FormatOut FmtTabsBegin 0 0 0
//   TabStopOut 1 0 0 288          type alignChar reserved position
//   FormatOut FmtTabsEnd 0 0 0
//   CharHeightOut 24
//   CharOut 0x41                  the code in hex
//   SpecialOut 1
//   BreakOut 1                    a second word other than 0 follows the type
//   MarkBegin 0xa00a0000 1234 0
//   MarkEnd 0xa00a0000 -1
//
// FormatOut codes are named where known (else the number); its values and
// MarkEnd's second word are signed. A call whose user words were wrong ends
// with " !user". The format is stable: golden files depend on it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ewpfilter/ewpfilter.h"

namespace ewphost {

// One routine call. `slot` is the routine's EWP_SLOT_*; args are the call's own
// words (user words excluded), for TabStopOut the four fields of the record.
struct Event {
  int32_t slot = 0;
  std::array<uint32_t, 4> args{};
  uint8_t argCount = 0;
  bool userWordsOk = true;

  friend bool operator==(const Event &, const Event &) = default;
};

// Events as the filter should send them, for precise assertions.
namespace ev {
Event CharOut(uint32_t code);
Event SpecialOut(uint32_t code);
Event CharHeightOut(uint32_t height);
Event TabStopOut(uint32_t type, uint32_t alignChar, uint32_t reserved, int32_t position);
Event BreakOut(uint32_t type, uint32_t second = 0);
Event SectionOut(uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
Event MarkBegin(uint32_t position, uint32_t markId = EWP_MARK_ID, uint32_t third = 0);
Event MarkEnd(uint32_t markId = EWP_MARK_ID, int32_t second = -1);
Event FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c);
Event Indents(int32_t units); // FmtIndents x 0 x
Event Align(bool justified);  // FmtAlign 4|1 0 0
Event Attr(uint32_t number, bool on);
Event TabsBegin();
Event TabsEnd();
} // namespace ev

// One trace line (no newline), and a whole trace (a newline after each line).
std::string FormatEvent(const Event &event);
std::string FormatTrace(const std::vector<Event> &events);

// The name of a routine slot ("CharOut"), or "Slot<n>".
std::string SlotName(int32_t slot);
// The name of a FormatOut code ("FmtIndents"), or empty when unknown.
std::string FormatCodeName(uint32_t code);

// The slots the filter calls, in slot order.
inline constexpr std::array<int32_t, 9> kRecordedSlots = {
    EWP_SLOT_CHAR_OUT,     EWP_SLOT_SPECIAL_OUT, EWP_SLOT_CHAR_HEIGHT_OUT,
    EWP_SLOT_TAB_STOP_OUT, EWP_SLOT_BREAK_OUT,   EWP_SLOT_SECTION_OUT,
    EWP_SLOT_MARK_BEGIN,   EWP_SLOT_MARK_END,    EWP_SLOT_FORMAT_OUT};

} // namespace ewphost
