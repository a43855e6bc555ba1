// A host that records every routine call the filter makes, as Events and as a
// readable trace, and checks that both user words come back on every call.
//
// The trace has one line per call, in call order:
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
#include <cstddef>
#include <cstdint>
#include <functional>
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

class RecordingHost {
public:
  // Answers BreakOut(1): gets the number of paragraph breaks before this one.
  using BreakScript = std::function<int32_t(uint64_t index)>;

  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost &) = delete;
  RecordingHost &operator=(const RecordingHost &) = delete;

  // Puts this host's routines into `slots` of proc and sets the user words.
  // Works with the entries of the linked library or of a loaded one.
  void Install(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, FilterProc *proc,
               const std::vector<int32_t> &slots = {kRecordedSlots.begin(), kRecordedSlots.end()});

  // The words the filter must hand back on every call.
  uintptr_t user1() const;
  uintptr_t user2() const { return magic_; }

  // BreakOut(1) answers: cycled through `answers` from the next break on
  // (empty: 0 every time), or computed by `script`. The default is 0, never
  // stop. Answers are returned as they are, high 16 bits included.
  void SetBreakAnswers(std::vector<int32_t> answers);
  void SetBreakScript(BreakScript script);

  const std::vector<Event> &events() const { return events_; }
  std::string Trace() const { return FormatTrace(events_); }
  // Forgets the events; counters stay.
  void Clear() { events_.clear(); }
  // With false, only the counters below are kept (for long runs).
  void SetKeepEvents(bool keep) { keepEvents_ = keep; }

  // Calls whose user words were not this host's; tests assert 0.
  uint64_t userWordErrors() const { return userWordErrors_; }
  // Calls that reached a host that no longer exists or never did (all hosts).
  static uint64_t StrayCalls();
  uint64_t calls() const { return calls_; }
  uint64_t paragraphBreaks() const { return paragraphBreaks_; }
  uint64_t endBreaks() const { return endBreaks_; }
  // Calls of one slot.
  uint64_t Count(int32_t slot) const;

private:
  struct Routines;
  friend struct Routines;

  static RecordingHost *Find(uintptr_t user1);
  void Record(Event event, uintptr_t user1, uintptr_t user2);
  int32_t AnswerBreak(uint32_t type);

  uintptr_t magic_;
  bool keepEvents_ = true;
  std::vector<Event> events_;
  std::vector<int32_t> breakAnswers_;
  uint64_t answersFrom_ = 0;
  BreakScript breakScript_;
  uint64_t calls_ = 0;
  uint64_t userWordErrors_ = 0;
  uint64_t paragraphBreaks_ = 0;
  uint64_t endBreaks_ = 0;
  std::array<uint64_t, EWP_ROUTINE_SLOTS + 1> slotCalls_{};
};

} // namespace ewphost
