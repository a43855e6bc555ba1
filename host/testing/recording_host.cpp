/*
 * Turns the filter's routine calls into events on the host that owns the stream. Install hands the
 * filter static routines and two user words: the host's own address and a check value. Each
 * routine packs its arguments into an Event for Deliver, which looks the first word up among the
 * live hosts; Record then compares both words, counts the call and stores the event. The list of
 * live hosts and the count of stray calls are shared by all hosts, and the registry's mutex guards
 * the list and the serial number.
 */
#include "host/testing/recording_host.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace ewphost {

namespace {

// The second user word: a check value, different for every host, so that
// words swapped between two streams are caught too.
constexpr uintptr_t kUserMagicBase = 0x45575048u; // "HPWE" in memory

// Live hosts, so that a call with a wrong first user word is never followed
// to an address that is not a host.
struct Registry {
  std::mutex lock;
  std::vector<RecordingHost *> hosts;
  uint64_t serial = 0;
};

// Built on first use, so a host constructed during static initialisation elsewhere still finds it
// ready.
Registry &Hosts() {
  static Registry registry;
  return registry;
}

std::atomic<uint64_t> gStrayCalls{0};

} // namespace

// ---- The routines ------------------------------------------------------------

struct RecordingHost::Routines {
  static int32_t EWP_CALL CharOut(uint32_t ch, uintptr_t u1, uintptr_t u2) {
    Deliver(ev::CharOut(ch), u1, u2);
    return 0;
  }
  static int32_t EWP_CALL SpecialOut(uint32_t code, uintptr_t u1, uintptr_t u2) {
    Deliver(ev::SpecialOut(code), u1, u2);
    return 0;
  }
  static int32_t EWP_CALL CharHeightOut(uint32_t height, uintptr_t u1, uintptr_t u2) {
    Deliver(ev::CharHeightOut(height), u1, u2);
    return 0;
  }
  static int32_t EWP_CALL TabStopOut(const TabStopRecord *stop, uintptr_t u1, uintptr_t u2) {
    // A null record is recorded as a call without fields, never followed.
    Event e = stop != nullptr
                  ? ev::TabStopOut(stop->type, stop->alignChar, stop->reserved, stop->position)
                  : Event{EWP_SLOT_TAB_STOP_OUT};
    Deliver(e, u1, u2);
    return 0;
  }
  static int32_t EWP_CALL BreakOut(uint32_t type, uint32_t zero, uintptr_t u1, uintptr_t u2) {
    // The event is recorded before the answer is worked out, so a break script already finds this
    // break in events() when events are kept.
    RecordingHost *host = Deliver(ev::BreakOut(type, zero), u1, u2);
    return host != nullptr ? host->AnswerBreak(type) : 0;
  }
  static int32_t EWP_CALL SectionOut(uint32_t a, uint32_t b, uint32_t c, uintptr_t u1,
                                     uintptr_t u2) {
    Deliver(ev::SectionOut(a, b, c), u1, u2);
    return 0;
  }
  static int32_t EWP_CALL MarkBegin(uint32_t id, uint32_t pos, uint32_t zero, uintptr_t u1,
                                    uintptr_t u2) {
    // The filter sends the identifier first and the position second; ev::MarkBegin takes them the
    // other way round.
    Deliver(ev::MarkBegin(pos, id, zero), u1, u2);
    return 0;
  }
  static int32_t EWP_CALL MarkEnd(uint32_t id, int32_t minusOne, uintptr_t u1, uintptr_t u2) {
    Deliver(ev::MarkEnd(id, minusOne), u1, u2);
    return 0;
  }
  static int32_t EWP_CALL FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c, uintptr_t u1,
                                    uintptr_t u2) {
    Deliver(ev::FormatOut(code, a, b, c), u1, u2);
    return 0;
  }

  // Finds the host of a call and records it there. A call whose first word is
  // no live host is charged to the newest host, if any, as a user-word error.
  static RecordingHost *Deliver(const Event &e, uintptr_t u1, uintptr_t u2) {
    RecordingHost *host = Find(u1);
    if (host == nullptr) {
      ++gStrayCalls;
      Registry &r = Hosts();
      // Find has released the lock by now; calling it with the lock held would deadlock, as
      // std::mutex is not recursive.
      std::lock_guard<std::mutex> guard(r.lock);
      if (r.hosts.empty())
        return nullptr;
      host = r.hosts.back();
    }
    // When the newest host takes a stray call, u1 is not its address, so Record marks the event
    // bad. That host also answers the call if it is a break, which advances its break count.
    host->Record(e, u1, u2);
    return host;
  }

  // The casts drop the signatures, so the compiler no longer checks that a slot gets the routine
  // whose parameters match it.
  static SoRoutine For(int32_t slot) {
    switch (slot) {
    case EWP_SLOT_CHAR_OUT:
      return reinterpret_cast<SoRoutine>(&CharOut);
    case EWP_SLOT_SPECIAL_OUT:
      return reinterpret_cast<SoRoutine>(&SpecialOut);
    case EWP_SLOT_CHAR_HEIGHT_OUT:
      return reinterpret_cast<SoRoutine>(&CharHeightOut);
    case EWP_SLOT_TAB_STOP_OUT:
      return reinterpret_cast<SoRoutine>(&TabStopOut);
    case EWP_SLOT_BREAK_OUT:
      return reinterpret_cast<SoRoutine>(&BreakOut);
    case EWP_SLOT_SECTION_OUT:
      return reinterpret_cast<SoRoutine>(&SectionOut);
    case EWP_SLOT_MARK_BEGIN:
      return reinterpret_cast<SoRoutine>(&MarkBegin);
    case EWP_SLOT_MARK_END:
      return reinterpret_cast<SoRoutine>(&MarkEnd);
    case EWP_SLOT_FORMAT_OUT:
      return reinterpret_cast<SoRoutine>(&FormatOut);
    default:
      return nullptr;
    }
  }
};

// ---- RecordingHost -----------------------------------------------------------

RecordingHost::RecordingHost() {
  Registry &r = Hosts();
  std::lock_guard<std::mutex> guard(r.lock);
  // A serial is not reused when a host goes: the first host gets the base plus 1, the second plus
  // 2, even if the first is already destroyed.
  magic_ = kUserMagicBase + static_cast<uintptr_t>(++r.serial);
  r.hosts.push_back(this);
}

RecordingHost::~RecordingHost() {
  Registry &r = Hosts();
  std::lock_guard<std::mutex> guard(r.lock);
  // A call that comes after this fails the lookup in Find and counts as stray.
  r.hosts.erase(std::remove(r.hosts.begin(), r.hosts.end(), this), r.hosts.end());
}

RecordingHost *RecordingHost::Find(uintptr_t user1) {
  Registry &r = Hosts();
  std::lock_guard<std::mutex> guard(r.lock);
  for (RecordingHost *h : r.hosts)
    if (reinterpret_cast<uintptr_t>(h) == user1)
      return h;
  return nullptr;
}

uintptr_t RecordingHost::user1() const { return reinterpret_cast<uintptr_t>(this); }

uint64_t RecordingHost::StrayCalls() { return gStrayCalls.load(); }

void RecordingHost::Install(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, FilterProc *proc,
                            const std::vector<int32_t> &slots) {
  for (int32_t slot : slots)
    setSoRtn(slot, Routines::For(slot), proc);
  setUser(user1(), user2(), proc);
}

void RecordingHost::Install(const FilterApi &api, FilterProc *proc) {
  Install(api.setSoRtn, api.setUser, proc);
}

void RecordingHost::SetBreakAnswers(std::vector<int32_t> answers) {
  breakAnswers_ = std::move(answers);
  answersFrom_ = paragraphBreaks_;
  // AnswerBreak asks the script first, so an old one left here would hide the new answers.
  breakScript_ = nullptr;
}

void RecordingHost::SetBreakScript(BreakScript script) {
  breakScript_ = std::move(script);
  breakAnswers_.clear();
}

uint64_t RecordingHost::Count(int32_t slot) const {
  // The array has one element more than there are slots, so slot numbers, which start at 1, index
  // it directly.
  return slot >= 0 && slot <= EWP_ROUTINE_SLOTS ? slotCalls_[static_cast<size_t>(slot)] : 0;
}

void RecordingHost::Record(Event event, uintptr_t u1, uintptr_t u2) {
  ++calls_;
  if (event.slot >= 0 && event.slot <= EWP_ROUTINE_SLOTS)
    ++slotCalls_[static_cast<size_t>(event.slot)];
  // Paragraph breaks are counted in AnswerBreak instead, which needs their number before this one.
  if (event.slot == EWP_SLOT_BREAK_OUT && event.args[0] == EWP_BREAK_END)
    ++endBreaks_;
  event.userWordsOk = u1 == user1() && u2 == user2();
  if (!event.userWordsOk)
    ++userWordErrors_;
  if (keepEvents_)
    events_.push_back(event);
}

int32_t RecordingHost::AnswerBreak(uint32_t type) {
  if (type != EWP_BREAK_PARAGRAPH)
    return 0;
  const uint64_t index = paragraphBreaks_++;
  if (breakScript_)
    return breakScript_(index);
  if (breakAnswers_.empty())
    return 0;
  // With answers {0, 1} set after 3 breaks, answersFrom_ is 3: index 3 gives 0, index 4 gives 1
  // and index 5 gives 0 again.
  return breakAnswers_[(index - answersFrom_) % breakAnswers_.size()];
}

} // namespace ewphost
