/*
 * Runs one filter stream against a recording host and judges the recording afterwards. LiveStream
 * drives the stream and stores what happened in a Life, one ReadCall per read; CheckLife then
 * works from that Life alone, so it can run after the stream is gone. RestatementLength connects
 * the two halves: it finds where the repeated formatting at the start of a read gives way to
 * content, which both the per-read rules and the comparison helpers depend on. The host's event
 * list is emptied after each read, so event indices in a ReadCall count from that read's first
 * call.
 */
#include "fuzz/stream_life.h"

#include <algorithm>
#include <utility>

#include "host/core/drive.h"
#include "platform/heap_faults.h"

namespace ewpcheck {
namespace {

namespace faults = ewp::platform::faults;
using ewphost::RecordingHost;
using ewphost::Stream;

// Restatement shape: the attributes in the order they are always sent.
constexpr uint32_t kRestatedAttributes[] = {2, 3, 4, 11, 10};
// With the ten fixed calls (indent, alignment, five attributes, two tab brackets, height) this
// adds up to kRestatementMaxCalls, so the two limits must change together.
constexpr size_t kMaxTabStops = 160;

// Insists on four arguments, so a caller that gets true may read args[1] to args[3] as values that
// were really sent.
bool IsFormat(const Event &e, uint32_t code) {
  return e.slot == EWP_SLOT_FORMAT_OUT && e.argCount == 4 && e.args[0] == code;
}

bool IsBreak(const Event &e, uint32_t type) {
  return e.slot == EWP_SLOT_BREAK_OUT && e.argCount >= 1 && e.args[0] == type;
}

std::string Describe(const ReadCall &r) {
  return std::to_string(r.events.size()) + " calls, position " + std::to_string(r.before) + " to " +
         std::to_string(r.after);
}

// The rules of one read call; `name` says which read it was. *markOpen
// follows the mark the filter holds open (it opens with MarkBegin and closes
// with MarkEnd), when known; a read never stops inside one.
void CheckRead(const ReadCall &r, const std::string &name, std::optional<bool> *markOpen,
               std::vector<std::string> *out) {
  auto fail = [&](const std::string &what) { out->push_back(name + " " + what); };
  if (r.status != 0)
    fail("returned " + std::to_string(r.status));
  const size_t restated = RestatementLength(r.events);
  // Without a restatement there is no index where content begins, so the remaining rules are
  // skipped and *markOpen stays as the previous read left it.
  if (restated == 0) {
    fail("does not begin by restating the formatting (" + Describe(r) + ")");
    return;
  }
  // Signed, so that a position that moved back gives a negative advance, which MaxCallsPerRead
  // treats as 0. Unsigned arithmetic would wrap it into a huge allowance.
  const int64_t advance = static_cast<int64_t>(r.after) - static_cast<int64_t>(r.before);
  const uint64_t bound = MaxCallsPerRead(advance);
  if (r.events.size() > bound)
    fail("made " + std::to_string(r.events.size()) + " routine calls for " +
         std::to_string(advance) + " bytes consumed (bound " + std::to_string(bound) + ")");

  size_t ends = 0;
  // The list's size stands for "no paragraph break seen", since no event has that index.
  size_t lastBreak = r.events.size();
  for (size_t i = restated; i < r.events.size(); ++i) {
    const Event &e = r.events[i];
    if (IsBreak(e, EWP_BREAK_END))
      ++ends;
    if (IsBreak(e, EWP_BREAK_PARAGRAPH))
      lastBreak = i;
    // An unknown state is never filled in from a later mark call, so after a return to a place the
    // rule about stopping inside a mark stays off.
    if (markOpen->has_value() && (e.slot == EWP_SLOT_MARK_BEGIN || e.slot == EWP_SLOT_MARK_END))
      *markOpen = e.slot == EWP_SLOT_MARK_BEGIN;
  }
  if (r.ended) {
    // back() is valid here because a nonzero restatement length means the list is not empty.
    // Counting the ends as well catches an earlier BreakOut(2) that the last call alone would
    // hide.
    if (ends != 1 || !IsBreak(r.events.back(), EWP_BREAK_END))
      fail("ended but BreakOut(2) is not its one last call (" + Describe(r) + ")");
    return;
  }
  // A read stops only at a paragraph break the host asked it to stop at; a
  // break at zero indent is followed by the indent that brackets it, and
  // nothing else.
  if (lastBreak == r.events.size()) {
    fail("stopped without a paragraph break (" + Describe(r) + ")");
    return;
  }
  if (!r.lastBreakAskedStop)
    fail("stopped at a break whose answer did not ask it to (" + Describe(r) + ")");
  if (markOpen->value_or(false))
    fail("stopped with a mark open (" + Describe(r) + ")");
  // With 40 events and the last break at index 38, one call follows the break, and it has to be
  // the indent.
  const size_t after = r.events.size() - lastBreak - 1;
  if (after > 1 || (after == 1 && !IsFormat(r.events.back(), EWP_FMT_INDENTS)))
    fail("sent " + ewphost::FormatEvent(r.events.back()) + " after the break it stopped at");
}

} // namespace

uint32_t DefaultMaxReads(uint32_t documentSize) {
  // Every read that does not end consumes at least one byte of the document,
  // or a byte re-read after a failed host call; four times leaves room for
  // the latter.
  return 4 * (documentSize + 16);
}

// An empty document still gets 2 * (0 + 65535 + 32767) = 196604 breaks. The 64-bit constants widen
// the sum, so a large document size cannot wrap it.
uint64_t RunawayBreaks(uint32_t documentSize) {
  constexpr uint64_t kFarthestStart = 0xFFFF;
  constexpr uint64_t kFarthestSkip = 0x7FFF;
  return 2 * (documentSize + kFarthestStart + kFarthestSkip);
}

// A read from position 100 to 110 may make 170 + 86 * 11 = 1116 calls.
uint64_t MaxCallsPerRead(int64_t advance) {
  const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(advance, 0)) + 1;
  return kRestatementMaxCalls + kCallsPerByte * bytes;
}

// Matches a fixed sequence with one cursor and gives up at the first mismatch. A full match is at
// least ten calls long, so 0 cannot be confused with a short restatement.
size_t RestatementLength(const std::vector<Event> &events) {
  size_t i = 0;
  // Gives null past the end, which each check below treats as a mismatch, so a list cut short
  // needs no bounds test of its own.
  auto next = [&]() -> const Event * { return i < events.size() ? &events[i++] : nullptr; };

  const Event *e = next();
  if (!e || !IsFormat(*e, EWP_FMT_INDENTS) || e->args[1] != e->args[3] || e->args[2] != 0)
    return 0;
  e = next();
  if (!e || !IsFormat(*e, EWP_FMT_ALIGN) ||
      (e->args[1] != EWP_ALIGN_PLAIN && e->args[1] != EWP_ALIGN_JUSTIFIED))
    return 0;
  // The order is part of the match: the same five attributes in another order are rejected, as is
  // a value above 1.
  for (uint32_t number : kRestatedAttributes) {
    e = next();
    if (!e || !IsFormat(*e, EWP_FMT_ATTR) || e->args[1] != number || e->args[2] > 1)
      return 0;
  }
  e = next();
  if (!e || !IsFormat(*e, EWP_FMT_TABS_BEGIN))
    return 0;
  size_t stops = 0;
  // Peeks rather than calling next(), so the event that ends the run is still there for the
  // closing bracket check.
  while (i < events.size() && events[i].slot == EWP_SLOT_TAB_STOP_OUT) {
    ++i;
    ++stops;
  }
  if (stops > kMaxTabStops)
    return 0;
  e = next();
  if (!e || !IsFormat(*e, EWP_FMT_TABS_END))
    return 0;
  e = next();
  if (!e || e->slot != EWP_SLOT_CHAR_HEIGHT_OUT)
    return 0;
  // One past the character height, which is the index of the first content event: 13 when there
  // are three tab stops.
  return i;
}

std::vector<Event> Restatement(const ReadCall &read) {
  const size_t n = RestatementLength(read.events);
  return {read.events.begin(), read.events.begin() + static_cast<std::ptrdiff_t>(n)};
}

// A read with no recognised restatement contributes all its events, because the skip is then 0. A
// malformed one therefore shows up as a difference when contents are compared instead of being
// dropped.
std::vector<Event> Content(const std::vector<ReadCall> &reads, size_t from) {
  std::vector<Event> out;
  for (size_t i = from; i < reads.size(); ++i) {
    const auto &events = reads[i].events;
    const size_t skip = RestatementLength(events);
    out.insert(out.end(), events.begin() + static_cast<std::ptrdiff_t>(skip), events.end());
  }
  return out;
}

// A mismatch within the shared length is reported first, even when the lengths differ too. The
// length message is reached only when one list is a prefix of the other, so index `common` then
// exists in the longer list.
std::string DescribeDifference(const std::vector<Event> &expected,
                               const std::vector<Event> &actual) {
  const size_t common = std::min(expected.size(), actual.size());
  for (size_t i = 0; i < common; ++i) {
    if (!(expected[i] == actual[i]))
      return "call " + std::to_string(i) + " is " + ewphost::FormatEvent(actual[i]) +
             " instead of " + ewphost::FormatEvent(expected[i]);
  }
  if (expected.size() == actual.size())
    return {};
  const bool more = actual.size() > expected.size();
  const Event &first = more ? actual[common] : expected[common];
  return std::to_string(actual.size()) + " calls instead of " + std::to_string(expected.size()) +
         (more ? "; the first extra is " : "; the first missing is ") + ewphost::FormatEvent(first);
}

Life LiveStream(const ewphost::FilterApi &api, HostFile *file, uint32_t documentSize,
                const LifeOptions &options) {
  Life life;
  life.maxReads = options.maxReads != 0 ? options.maxReads : DefaultMaxReads(documentSize);
  // Baselines taken before the stream exists, so the results below are this life's differences and
  // not totals carried over from earlier lives.
  const uint64_t strayBefore = RecordingHost::StrayCalls();
  const int32_t liveBefore = options.countHeap ? faults::Counts().live : 0;

  // While reading on after a return to a place, the host never stops.
  bool answering = true;
  // Shared between the break script, which updates them during a read, and recordRead, which
  // stores or resets them once the read returns.
  uint64_t breaksThisRead = 0;
  bool askedStop = false;
  const uint64_t runawayBreaks = RunawayBreaks(documentSize);
  RecordingHost host;
  host.SetBreakScript([&](uint64_t index) -> int32_t {
    int32_t answer = answering && options.answer ? options.answer(index) : 0;
    // The guard overrides even a host that never stops, and the first break past the bound is the
    // one answered with a stop.
    if (++breaksThisRead > runawayBreaks) {
      life.runaway = true;
      answer = EWP_BREAK_STOP;
    }
    // Judged on the low 16 bits, so 0x10001 counts as asking to stop and 0x10000 does not.
    askedStop = static_cast<uint16_t>(answer) == EWP_BREAK_STOP;
    return answer;
  });

  if (options.beforeAlloc)
    options.beforeAlloc();
  Stream stream(api, file);

  // What the read call just made delivered.
  auto recordRead = [&](int16_t status, uint32_t before, uint32_t after, bool ended) {
    ReadCall r;
    r.before = before;
    r.after = after;
    r.status = status;
    r.ended = ended;
    r.lastBreakAskedStop = askedStop;
    // The events must be copied before Clear empties the host's list. Skipping the resets that
    // follow would charge this read's breaks and answer to the next one.
    r.events = host.events();
    host.Clear();
    breaksThisRead = 0;
    askedStop = false;
    return r;
  };
  auto readToEnd = [&](std::vector<ReadCall> *reads, bool remember) {
    ewphost::ReadLoopOptions loop;
    loop.maxReads = life.maxReads;
    loop.stopWhenStalled = false;
    loop.afterRead = [&](const ewphost::ReadStep &step) {
      reads->push_back(recordRead(step.status, step.before, step.after, step.ended));
      if (step.ended || !remember)
        return;
      Place place;
      // The position goes into the stream's state before getData copies that state out; in the
      // other order the saved area would hold an older resume position.
      stream.tellIntoProc();
      place.position = step.after;
      stream.getData(place.save);
      // The read was pushed above, so the last index is the read that stopped here.
      place.readIndex = reads->size() - 1;
      life.places.push_back(place);
    };
    return ewphost::ReadToEnd(stream, host, loop).stop == ewphost::ReadLoopResult::Stop::Ended;
  };
  auto readOnce = [&]() {
    const uint32_t before = stream.tell();
    // This read bypasses the loop that reports `ended`, so the end is detected by a change in the
    // host's count of ends.
    const uint64_t endsBefore = host.ends();
    const int16_t status = stream.read();
    return recordRead(status, before, stream.tell(), host.ends() != endsBefore);
  };

  life.streamOk = stream.ok();
  if (life.streamOk) {
    // The routines have to be in place before the open, because the calls made by the open and the
    // section are recorded as setup.
    host.Install(api.setSoRtn, api.setUser, stream.proc());
    FilterInfo info{};
    life.openStatus = stream.open(&info);
    if (life.openStatus == 0) {
      stream.section();
      if (options.resumeFrom) {
        life.resumed = true;
        // seek() is given no position, so the save area that carries it must be put back first.
        stream.setData(options.resumeFrom->save);
        stream.seek();
      }
    }
    // Setup calls are taken out here, or they would appear in front of the first read's
    // restatement and make it unrecognisable.
    life.setup = host.events();
    host.Clear();
    if (life.openStatus == 0) {
      life.ended = readToEnd(&life.reads, options.rememberPlaces);
      life.hitReadLimit = !life.ended;
      if (life.ended && options.readOnceMoreAtEnd)
        life.afterEnd = readOnce();
      // Places are collected only with rememberPlaces, so without that option this index is out of
      // range and the return is skipped.
      if (life.ended && options.returnAfterEnd && *options.returnAfterEnd < life.places.size()) {
        answering = false;
        life.returnedTo = options.returnAfterEnd;
        stream.setData(life.places[*life.returnedTo].save);
        stream.seek();
        if (!readToEnd(&life.returned, false))
          life.hitReadLimit = true;
      }
    }
  }

  const uint64_t callsBeforeTeardown = host.calls();
  // Closed explicitly while the host is still alive, so that calls made during teardown can be
  // counted and the heap is measured after the close.
  stream.Close();
  life.teardownCalls = host.calls() - callsBeforeTeardown;
  if (options.afterTeardown)
    options.afterTeardown();
  life.userWordErrors = host.userWordErrors();
  life.strayCalls = RecordingHost::StrayCalls() - strayBefore;
  if (options.countHeap)
    life.heapLiveAfter = faults::Counts().live - liveBefore;
  return life;
}

void CheckLife(const Life &life, const std::string &label, std::vector<std::string> *failures) {
  auto fail = [&](const std::string &what) { failures->push_back(label + ": " + what); };
  // Also catches a negative difference, and stays 0 when blocks were not counted.
  if (life.heapLiveAfter != 0)
    fail(std::to_string(life.heapLiveAfter) + " heap block(s) left after teardown");
  if (life.teardownCalls != 0)
    fail(std::to_string(life.teardownCalls) + " routine call(s) during teardown");
  if (life.userWordErrors != 0)
    fail(std::to_string(life.userWordErrors) + " call(s) with wrong user words");
  if (life.strayCalls != 0)
    fail(std::to_string(life.strayCalls) + " call(s) that reached no live host");
  // A stream that could not be set up breaks no rule by itself, but the teardown and heap rules
  // above still apply to it.
  if (!life.streamOk)
    return;
  if (life.openStatus != 0) {
    // A refusal is accepted with this one status only, and it must come before any routine call.
    if (life.openStatus != -7)
      fail("the open returned " + std::to_string(life.openStatus));
    if (!life.setup.empty())
      fail("a refused open made routine calls");
    return;
  }
  if (life.setup.size() != 1 || !(life.setup[0] == ewphost::ev::SectionOut()))
    fail("open and section made " + std::to_string(life.setup.size()) +
         " calls instead of one SectionOut 0 0 0");
  if (life.hitReadLimit)
    fail("no end of the document after " + std::to_string(life.maxReads) + " reads");
  if (life.runaway)
    fail("a read sent more paragraph breaks than the document can hold");

  // After the open no mark is open; a returned-to place may have one.
  std::optional<bool> markOpen;
  if (!life.resumed)
    markOpen = false;
  for (size_t i = 0; i < life.reads.size(); ++i)
    CheckRead(life.reads[i], label + ": read " + std::to_string(i + 1), &markOpen, failures);
  // The return may land inside a mark, so what the first pass learned no longer holds.
  markOpen.reset();
  for (size_t i = 0; i < life.returned.size(); ++i)
    CheckRead(life.returned[i], label + ": read " + std::to_string(i + 1) + " after the return",
              &markOpen, failures);

  if (life.afterEnd) {
    const ReadCall &r = *life.afterEnd;
    const size_t restated = RestatementLength(r.events);
    // With no tab stops this means exactly 11 events: ten of restatement, then BreakOut(2), with
    // the position unmoved.
    if (restated == 0 || r.events.size() != restated + 1 ||
        !IsBreak(r.events.back(), EWP_BREAK_END) || r.before != r.after || !r.ended)
      fail("a read after the end did not just restate and end again (" + Describe(r) + ")");
  }
}

} // namespace ewpcheck
