/*
 * Records the calls a filter makes into its output routines, so a run can be counted, printed as
 * text or compared with expected events. Installing a host gives the filter one routine per slot
 * plus two user words, the host's address and its check value. Each routine turns its arguments
 * into an Event with the same ev:: builders that make expected events, then Deliver looks up the
 * host in a shared, locked registry and Record logs and counts the call. Only a paragraph break
 * can bring back a non-zero answer, taken from a script or a repeating list.
 */
#include "host/recording_host.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace ewphost {

namespace {

// The second user word: a check value, different for every host, so that
// words swapped between two streams are caught too.
constexpr uintptr_t kUserMagicBase = 0x45575048u; // "HPWE" in memory

// Only the low half of a 16-bit argument's word is defined.
constexpr uint32_t kLow16 = 0xFFFFu;

// Live hosts, so that a call with a wrong first user word is never followed
// to an address that is not a host.
struct Registry {
  // Guards both fields below. It is not recursive, so Find and the constructor must not be entered
  // with it held.
  std::mutex lock;
  // In order of construction, so the last entry is the newest live host, which Deliver falls back
  // on.
  std::vector<RecordingHost *> hosts;
  uint64_t serial = 0;
};

// Built on first use, so a host with static storage can register from its constructor whatever the
// initialization order, and the registry is then destroyed after that host.
Registry &Hosts() {
  static Registry registry;
  return registry;
}

// Atomic because Deliver raises it before it takes the registry lock.
std::atomic<uint64_t> gStrayCalls{0};

// Copies the words in order and counts them in argCount, which has to start at zero. Nothing
// checks the length, so the list must fit e.args; the longest one passed here has four words. An
// empty list gives an event with a slot and no arguments.
Event Make(int32_t slot, std::initializer_list<uint32_t> args) {
  Event e;
  e.slot = slot;
  for (uint32_t a : args)
    e.args[e.argCount++] = a;
  return e;
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(v));
  return buf;
}

// Reads the word as two's complement, so 0xFFFFFFFF prints as -1.
std::string Signed(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }
std::string Unsigned(uint32_t v) { return std::to_string(v); }

struct FormatCode {
  uint32_t code;
  const char *name;
};
constexpr FormatCode kFormatCodes[] = {{EWP_FMT_ATTR, "FmtAttr"},
                                       {EWP_FMT_ALIGN, "FmtAlign"},
                                       {EWP_FMT_INDENTS, "FmtIndents"},
                                       {EWP_FMT_TABS_BEGIN, "FmtTabsBegin"},
                                       {EWP_FMT_TABS_END, "FmtTabsEnd"}};

// How each argument of a slot is written: hex, signed or unsigned.
enum class Arg : uint8_t { Hex, Signed, Unsigned };
struct SlotFormat {
  int32_t slot;
  const char *name;
  std::array<Arg, 4> args;
};
// Entries left out of an args list are value-initialized to Arg::Hex, the enumerator with value 0.
// The order in each row must match the order in which the ev:: builder stores its words.
constexpr SlotFormat kSlotFormats[] = {
    {EWP_SLOT_CHAR_OUT, "CharOut", {Arg::Hex}},
    {EWP_SLOT_SPECIAL_OUT, "SpecialOut", {Arg::Unsigned}},
    {EWP_SLOT_CHAR_HEIGHT_OUT, "CharHeightOut", {Arg::Unsigned}},
    {EWP_SLOT_TAB_STOP_OUT,
     "TabStopOut",
     {Arg::Unsigned, Arg::Unsigned, Arg::Unsigned, Arg::Signed}},
    {EWP_SLOT_BREAK_OUT, "BreakOut", {Arg::Unsigned, Arg::Unsigned}},
    {EWP_SLOT_SECTION_OUT, "SectionOut", {Arg::Unsigned, Arg::Unsigned, Arg::Unsigned}},
    {EWP_SLOT_MARK_BEGIN, "MarkBegin", {Arg::Hex, Arg::Unsigned, Arg::Unsigned}},
    {EWP_SLOT_MARK_END, "MarkEnd", {Arg::Hex, Arg::Signed}},
    {EWP_SLOT_FORMAT_OUT, "FormatOut", {Arg::Unsigned, Arg::Signed, Arg::Signed, Arg::Signed}},
};

const SlotFormat *FindSlot(int32_t slot) {
  for (const SlotFormat &f : kSlotFormats)
    if (f.slot == slot)
      return &f;
  return nullptr;
}

std::string Word(Arg how, uint32_t v) {
  switch (how) {
  case Arg::Hex:
    return Hex(v);
  case Arg::Signed:
    return Signed(v);
  case Arg::Unsigned:
    break;
  }
  return Unsigned(v);
}

} // namespace

// ---- Expected events ---------------------------------------------------------

namespace ev {
// The mask is applied here, so received and expected events both pass through it: 0x12340041 is
// stored as 0x41, and stray high bits cannot make two equal characters differ.
Event CharOut(uint32_t code) { return Make(EWP_SLOT_CHAR_OUT, {code & kLow16}); }
Event SpecialOut(uint32_t code) { return Make(EWP_SLOT_SPECIAL_OUT, {code}); }
Event CharHeightOut(uint32_t height) { return Make(EWP_SLOT_CHAR_HEIGHT_OUT, {height & kLow16}); }
Event TabStopOut(uint32_t type, uint32_t alignChar, uint32_t reserved, int32_t position) {
  return Make(EWP_SLOT_TAB_STOP_OUT, {type, alignChar, reserved, static_cast<uint32_t>(position)});
}
Event BreakOut(uint32_t type, uint32_t second) { return Make(EWP_SLOT_BREAK_OUT, {type, second}); }
Event SectionOut(uint32_t a, uint32_t b, uint32_t c) {
  return Make(EWP_SLOT_SECTION_OUT, {a, b, c});
}
// Takes the position first but stores the mark id first, the order in which the filter passes them
// and the trace prints them.
Event MarkBegin(uint32_t position, uint32_t markId, uint32_t third) {
  return Make(EWP_SLOT_MARK_BEGIN, {markId, position, third});
}
Event MarkEnd(uint32_t markId, int32_t second) {
  return Make(EWP_SLOT_MARK_END, {markId, static_cast<uint32_t>(second)});
}
Event FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c) {
  return Make(EWP_SLOT_FORMAT_OUT,
              {code, static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)});
}
// The same units go in the first and third values with 0 between them, so Indents(720) prints as
// "FormatOut FmtIndents 720 0 720".
Event Indents(int32_t units) { return FormatOut(EWP_FMT_INDENTS, units, 0, units); }
Event Align(bool justified) {
  return FormatOut(EWP_FMT_ALIGN, justified ? EWP_ALIGN_JUSTIFIED : EWP_ALIGN_PLAIN, 0, 0);
}
Event Attr(uint32_t number, bool on) {
  return FormatOut(EWP_FMT_ATTR, static_cast<int32_t>(number), on ? 1 : 0, 0);
}
Event TabsBegin() { return FormatOut(EWP_FMT_TABS_BEGIN, 0, 0, 0); }
Event TabsEnd() { return FormatOut(EWP_FMT_TABS_END, 0, 0, 0); }
} // namespace ev

// ---- Trace text --------------------------------------------------------------

std::string SlotName(int32_t slot) {
  if (const SlotFormat *f = FindSlot(slot))
    return f->name;
  return "Slot" + std::to_string(slot);
}

// An empty result means the code is unknown; FormatEvent then prints the number instead.
std::string FormatCodeName(uint32_t code) {
  for (const FormatCode &f : kFormatCodes)
    if (f.code == code)
      return f.name;
  return {};
}

// Writes the slot name, then each argument after a space, then " !user" if the user words were
// wrong. For example, MarkEnd(0x10, -1) gives "MarkEnd 0x10 -1". The arguments of an unlisted slot
// are all written in hex.
std::string FormatEvent(const Event &e) {
  std::string line = SlotName(e.slot);
  const SlotFormat *f = FindSlot(e.slot);
  uint8_t count = e.argCount;
  // BreakOut's second word is always 0; it is shown only when it is not.
  if (e.slot == EWP_SLOT_BREAK_OUT && count == 2 && e.args[1] == 0)
    count = 1;
  for (uint8_t i = 0; i < count; ++i) {
    line += ' ';
    if (e.slot == EWP_SLOT_FORMAT_OUT && i == 0 && !FormatCodeName(e.args[0]).empty())
      line += FormatCodeName(e.args[0]);
    else
      line += Word(f != nullptr ? f->args[i] : Arg::Hex, e.args[i]);
  }
  if (!e.userWordsOk)
    line += " !user";
  return line;
}

// Every event ends with a newline, the last one too, and an empty list gives an empty string.
std::string FormatTrace(const std::vector<Event> &events) {
  std::string out;
  for (const Event &e : events) {
    out += FormatEvent(e);
    out += '\n';
  }
  return out;
}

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
                  : Make(EWP_SLOT_TAB_STOP_OUT, {});
    Deliver(e, u1, u2);
    return 0;
  }
  // The answer comes from whichever host the call was charged to, even when that is the fallback
  // host. With no live host it is 0.
  static int32_t EWP_CALL BreakOut(uint32_t type, uint32_t zero, uintptr_t u1, uintptr_t u2) {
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
    // Find releases the lock before it returns, so taking it again below does not deadlock. A
    // right first word with a wrong second one still finds its host here: it counts as a user-word
    // error but not as a stray call.
    RecordingHost *host = Find(u1);
    if (host == nullptr) {
      ++gStrayCalls;
      Registry &r = Hosts();
      std::lock_guard<std::mutex> guard(r.lock);
      if (r.hosts.empty())
        return nullptr;
      host = r.hosts.back();
    }
    // Runs outside the registry lock. For a stray call u1 is not this host's address, so Record
    // marks the event and counts the error without being told.
    host->Record(e, u1, u2);
    return host;
  }

  // The cast erases each routine's signature, so the caller has to convert back to the slot's own
  // type before calling. A slot without a routine gives null, which Install passes on unchanged.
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
  // The serial is raised first, so the first host gets the base plus 1. Serials are not reused, so
  // a host built at a destroyed host's address still has a different check value, and late calls
  // meant for the old one show up as errors.
  magic_ = kUserMagicBase + static_cast<uintptr_t>(++r.serial);
  r.hosts.push_back(this);
}

RecordingHost::~RecordingHost() {
  Registry &r = Hosts();
  std::lock_guard<std::mutex> guard(r.lock);
  // Removal keeps the order of the others, so the back of the list is still the newest live host.
  r.hosts.erase(std::remove(r.hosts.begin(), r.hosts.end(), this), r.hosts.end());
}

// Compares addresses only and never dereferences user1, so any value may be passed. The lock ends
// with the call, so a host must stay alive while a call to it is being delivered.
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

void RecordingHost::SetBreakAnswers(std::vector<int32_t> answers) {
  breakAnswers_ = std::move(answers);
  // Starts the list at the next paragraph break. After 5 breaks, answers {0, 1} give index 5 the
  // entry (5 - 5) % 2 = 0, index 6 the entry 1, and index 7 the entry 0 again.
  answersFrom_ = paragraphBreaks_;
  // AnswerBreak tries the script first, so an old one would hide the new answers.
  breakScript_ = nullptr;
}

// The script receives the index counted from the host's first paragraph break, not from this call.
void RecordingHost::SetBreakScript(BreakScript script) {
  breakScript_ = std::move(script);
  breakAnswers_.clear();
}

// Accepts 0 to EWP_ROUTINE_SLOTS inclusive, the same range Record counts, so slotCalls_ needs one
// entry more than that constant. Other slots give 0.
uint64_t RecordingHost::Count(int32_t slot) const {
  return slot >= 0 && slot <= EWP_ROUTINE_SLOTS ? slotCalls_[static_cast<size_t>(slot)] : 0;
}

void RecordingHost::Record(Event event, uintptr_t u1, uintptr_t u2) {
  ++calls_;
  if (event.slot >= 0 && event.slot <= EWP_ROUTINE_SLOTS)
    ++slotCalls_[static_cast<size_t>(event.slot)];
  if (event.slot == EWP_SLOT_BREAK_OUT && event.args[0] == EWP_BREAK_END)
    ++endBreaks_;
  event.userWordsOk = u1 == user1() && u2 == user2();
  if (!event.userWordsOk)
    ++userWordErrors_;
  // Only the log depends on this flag; the counters above are kept either way.
  if (keepEvents_)
    events_.push_back(event);
}

int32_t RecordingHost::AnswerBreak(uint32_t type) {
  if (type != EWP_BREAK_PARAGRAPH)
    return 0;
  // Counted even when no script or answers are set, so indexes stay in step with the breaks seen.
  // Other break types return earlier and use up no answer.
  const uint64_t index = paragraphBreaks_++;
  if (breakScript_)
    return breakScript_(index);
  // Also keeps the modulo below from dividing by zero.
  if (breakAnswers_.empty())
    return 0;
  return breakAnswers_[(index - answersFrom_) % breakAnswers_.size()];
}

} // namespace ewphost
