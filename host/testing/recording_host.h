// A host that records every routine call the filter makes, as Events and as a
// trace (host/core/event.h has the format), and checks that both user words
// come back on every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ewpfilter/ewpfilter.h"
#include "host/core/event.h"
#include "host/core/filter_api.h"
#include "host/core/routine_host.h"

namespace ewphost {

class RecordingHost : public RoutineHost {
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

  // The same with the entries of `api`, into every slot the filter calls.
  void Install(const FilterApi &api, FilterProc *proc) override;
  uint64_t ends() const override { return endBreaks_; }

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
