/*
 * Turns fuzz input into a host plan and a document, runs the document through the filter, and
 * gathers every broken rule as text. A first life of the stream, on a file that behaves, is the
 * yardstick: lives with short reads, with plain break answers or with a return to an earlier place
 * are compared with it, while a life with a failing call only has to keep the general rules of
 * CheckLife. The yardstick therefore has to run first and remember its places. EncodeInput is the
 * inverse that the corpus maker uses, so both directions must agree on the plan's byte layout.
 */
#include "fuzz/stream_check.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "fuzz/stream_life.h"
#include "host/core/host_file.h"
#include "host/testing/faulty_file.h"
#include "platform/heap_faults.h"

namespace ewpcheck {
namespace {

namespace faults = ewp::platform::faults;
using ewphost::CallFault;
using ewphost::FaultyFile;
using ewphost::FaultyFileOptions;

// Plan byte 0: bits 0-2 the short-read size, bits 3-5 the fault kind (values
// past the last kind mean none), bit 6 the fault persists, bit 7 answers with
// a high half. Byte 1: the fault's call number less one. Bytes 2-3: the stop
// pattern, little-endian. Byte 4: the places to return to.
constexpr uint8_t kShortReadMask = 0x07;
constexpr int kFaultShift = 3;
// Three bits allow kinds 0 to 7, so at most eight fault kinds fit in the plan.
constexpr uint8_t kFaultMask = 0x07;
constexpr uint8_t kPersistBit = 0x40;
constexpr uint8_t kHighHalfBit = 0x80;
// Relies on Lock being the last kind; one added after it would decode as no fault until this is
// changed.
constexpr uint8_t kFaultKinds = static_cast<uint8_t>(FaultKind::Lock) + 1;
// A stream takes two blocks, so only the first few heap calls can fail.
constexpr uint32_t kHeapFaultRange = 4;
// A bit just above the low 16, so an answer of "go on" is nonzero as a whole while its low half is
// still zero.
constexpr int32_t kAnswerHighHalf = 0x10000;
constexpr uint32_t kPatternBits = 16;
constexpr uint32_t kMaskBits = 8;

bool IsHeapFault(FaultKind k) { return k == FaultKind::Alloc || k == FaultKind::Lock; }

// The pattern repeats every 16 questions. With 0x0F0F, question 3 gets 1, question 4 gets 0, and
// question 20 gets the same as question 4. Both values are captured by copy, so the function may
// outlive the plan.
BreakAnswer Answers(uint16_t pattern, bool highHalf) {
  return [pattern, highHalf](uint64_t index) -> int32_t {
    const int32_t stop = (pattern >> (index % kPatternBits)) & 1;
    return highHalf ? (kAnswerHighHalf | stop) : stop;
  };
}

// Reports only the first difference, with reads counted from 1. The size test comes first because
// the loop indexes both lists by the length of the expected one.
std::string CompareReads(const std::vector<ReadCall> &expected,
                         const std::vector<ReadCall> &actual) {
  if (expected.size() != actual.size())
    return std::to_string(actual.size()) + " reads instead of " + std::to_string(expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string diff = DescribeDifference(expected[i].events, actual[i].events);
    if (!diff.empty())
      return "read " + std::to_string(i + 1) + ": " + diff;
    if (expected[i].after != actual[i].after)
      return "read " + std::to_string(i + 1) + " stopped at position " +
             std::to_string(actual[i].after) + " instead of " + std::to_string(expected[i].after);
  }
  return {};
}

std::string ComparePlaces(const std::vector<Place> &expected, const std::vector<Place> &actual) {
  if (expected.size() != actual.size())
    return std::to_string(actual.size()) + " places instead of " + std::to_string(expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].position != actual[i].position)
      return "place " + std::to_string(i + 1) + " is at " + std::to_string(actual[i].position) +
             " instead of " + std::to_string(expected[i].position);
    if (expected[i].save != actual[i].save)
      return "place " + std::to_string(i + 1) + " has another save area";
  }
  return {};
}

// The reads that follow a place must restate what the straight read restated
// there and deliver the same content from there on.
std::string CompareFollowing(const Life &straight, const Place &place,
                             const std::vector<ReadCall> &following) {
  // readIndex is the read that ended at the place, so what follows a place after read 0 is
  // compared with the straight read from read 1 on.
  const size_t next = place.readIndex + 1;
  // Guards both indexings below: reads[next] and following[0].
  if (following.empty() || next >= straight.reads.size())
    return "nothing was read after the return";
  std::string diff =
      DescribeDifference(Restatement(straight.reads[next]), Restatement(following[0]));
  if (!diff.empty())
    return "restatement: " + diff;
  // Content is compared over all remaining reads together, not read by read, because the reads
  // after a return may be cut at other points than the straight ones.
  diff = DescribeDifference(Content(straight.reads, next), Content(following));
  if (!diff.empty())
    return "content: " + diff;
  return {};
}

// Serves one input: Run moves the failures out at its end. It keeps a reference to the api, which
// has to outlive it.
class Checker {
public:
  Checker(const ewphost::FilterApi &api, std::span<const uint8_t> data, bool countHeap)
      : api_(api), input_(DecodeInput(data)),
        document_(input_.document.begin(), input_.document.end()), countHeap_(countHeap) {}

  std::vector<std::string> Run() {
    const HostPlan &plan = input_.plan;
    LifeOptions o = Options();
    o.rememberPlaces = true;
    o.readOnceMoreAtEnd = true;
    // The lowest set bit is also the first place CheckReturns chooses, so that place is tried both
    // on the old stream and on a new one: a mask of 0x02 gives index 1. An empty mask is kept out
    // because it would count 8 zeros and name a place nobody chose.
    if (plan.resumeMask != 0)
      o.returnAfterEnd = static_cast<size_t>(std::countr_zero(plan.resumeMask));
    const Life straight = Live({}, o);
    CheckLife(straight, "straight read", &failures_);

    if (plan.answerHighHalf)
      CheckLowHalfAnswers(straight);
    if (plan.shortRead != 0)
      CheckShortReads(straight);
    if (plan.fault != FaultKind::None)
      CheckFault();
    CheckReturns(straight);
    return std::move(failures_);
  }

private:
  // The common start for every life. All get the same stop pattern, without which their reads
  // could not be compared one by one with the straight ones.
  LifeOptions Options() const {
    LifeOptions o;
    o.answer = Answers(input_.plan.stopPattern, input_.plan.answerHighHalf);
    o.countHeap = countHeap_;
    return o;
  }

  // A plain memory file unless the host's file is to misbehave.
  Life Live(FaultyFileOptions fileOptions, const LifeOptions &o) const {
    const auto size = static_cast<uint32_t>(document_.size());
    // An atCall of zero counts as no fault. Heap faults set nothing in the file options, so those
    // lives also run on the plain memory file.
    if (fileOptions.readSizes.empty() && !fileOptions.readFault.atCall &&
        !fileOptions.seekFault.atCall && !fileOptions.tellFault.atCall) {
      const auto file = ewphost::MemoryFile::View(document_);
      return LiveStream(api_, file->host(), size, o);
    }
    FaultyFile file(document_, std::move(fileOptions));
    return LiveStream(api_, file.host(), size, o);
  }

  void Fail(const std::string &what) { failures_.push_back(what); }

  // Asks the same questions with the high half left clear and expects the same reads. If the whole
  // answer were tested, 0x10000 would count as a stop and the straight read would break off more
  // often.
  void CheckLowHalfAnswers(const Life &straight) {
    LifeOptions o = Options();
    o.answer = Answers(input_.plan.stopPattern, false);
    const std::string diff = CompareReads(Live({}, o).reads, straight.reads);
    if (!diff.empty())
      Fail("answers with a high half: " + diff);
  }

  void CheckShortReads(const Life &straight) {
    FaultyFileOptions f;
    f.readSizes = {input_.plan.shortRead};
    LifeOptions o = Options();
    o.rememberPlaces = true;
    const Life life = Live(f, o);
    const std::string label = "reads of " + std::to_string(input_.plan.shortRead) + " bytes";
    CheckLife(life, label, &failures_);
    // The size of the host's reads must not show in the result: the same stops lead to the same
    // reads, positions and save areas. Places are compared only when the reads agree, so one cause
    // is reported once.
    std::string diff = CompareReads(straight.reads, life.reads);
    if (diff.empty())
      diff = ComparePlaces(straight.places, life.places);
    if (!diff.empty())
      Fail(label + ": " + diff);
  }

  // The outcome is not compared with the straight read, as a failed call may rightly cut the
  // content short.
  void CheckFault() {
    const HostPlan &plan = input_.plan;
    const CallFault fault =
        plan.faultPersists ? CallFault::From(plan.faultAt) : CallFault::Once(plan.faultAt);
    FaultyFileOptions f;
    LifeOptions o = Options();
    switch (plan.fault) {
    case FaultKind::None:
      return;
    case FaultKind::Read:
      f.readFault = fault;
      break;
    case FaultKind::Seek:
      f.seekFault = fault;
      break;
    case FaultKind::Tell:
      f.tellFault = fault;
      break;
    case FaultKind::Alloc:
    case FaultKind::Lock:
      // Without heap counting a heap fault is not tried at all.
      if (!countHeap_)
        return;
      o.beforeAlloc = [&plan] {
        // Clearing first drops whatever an earlier life left set, before the new fault is armed.
        faults::Clear();
        if (plan.fault == FaultKind::Alloc)
          faults::FailAlloc(plan.faultAt, plan.faultPersists);
        else
          faults::FailLock(plan.faultAt, plan.faultPersists);
      };
      // A fault that persists would otherwise go on to fail the heap calls of the next life.
      o.afterTeardown = [] { faults::Clear(); };
      break;
    }
    // Indexed by the value of FaultKind, so the order must follow the enum. The empty first entry
    // stands for None, which has already returned.
    static constexpr const char *kNames[] = {"", "Read", "Seek", "Tell", "allocation", "lock"};
    const std::string label = std::string("failing ") + kNames[static_cast<int>(plan.fault)] + " " +
                              std::to_string(plan.faultAt) +
                              (plan.faultPersists ? " and on" : " once");
    CheckLife(Live(f, o), label, &failures_);
  }

  // The chosen places (at most kMaxResumes, spread over all chosen) on a new
  // stream each; the first of them also on the straight read's own stream,
  // after its end.
  void CheckReturns(const Life &straight) {
    const uint8_t mask = input_.plan.resumeMask;
    std::vector<size_t> chosen;
    // The mask repeats every eight places: 0x81 chooses indexes 0, 7, 8, 15 and so on.
    for (size_t k = 0; k < straight.places.size(); ++k)
      if ((mask >> (k % kMaskBits)) & 1)
        chosen.push_back(k);
    const size_t resumes = std::min(chosen.size(), kMaxResumes);
    for (size_t i = 0; i < resumes; ++i) {
      // Multiplying before dividing spreads the picks: with ten chosen and four resumes, i takes
      // entries 0, 2, 5 and 7. When all fit, each is taken once. With none chosen the loop does
      // not run, so there is no division by zero.
      const size_t k = chosen[i * chosen.size() / resumes];
      const Place &place = straight.places[k];
      LifeOptions o = Options();
      // Drops the stop pattern, so the reads here need not line up with the straight ones;
      // CompareFollowing allows for that.
      o.answer = nullptr;
      o.resumeFrom = &place;
      const Life life = Live({}, o);
      const std::string label = "return to place " + std::to_string(k + 1) + " on a new stream";
      CheckLife(life, label, &failures_);
      const std::string diff = CompareFollowing(straight, place, life.reads);
      if (!diff.empty())
        Fail(label + ": " + diff);
    }
    if (straight.returnedTo) {
      const Place &place = straight.places[*straight.returnedTo];
      const std::string diff = CompareFollowing(straight, place, straight.returned);
      if (!diff.empty())
        Fail("return after the end: " + diff);
    }
  }

  const ewphost::FilterApi &api_;
  // Must stay declared before document_, which is built from it; members are initialized in the
  // order of declaration.
  CheckInput input_;
  std::vector<uint8_t> document_;
  bool countHeap_;
  std::vector<std::string> failures_;
};

} // namespace

// Any input decodes, even an empty one: plan bytes that are not there count as zero, which gives
// no fault, no stops and an empty document. The document is a view into the data, which must stay
// alive as long as it is used.
CheckInput DecodeInput(std::span<const uint8_t> data) {
  CheckInput in;
  uint8_t plan[kPlanSize] = {};
  const size_t n = std::min(data.size(), kPlanSize);
  std::copy_n(data.begin(), n, plan);
  in.document = data.subspan(n);

  HostPlan &p = in.plan;
  p.shortRead = plan[0] & kShortReadMask;
  const uint8_t kind = (plan[0] >> kFaultShift) & kFaultMask;
  p.fault = kind < kFaultKinds ? static_cast<FaultKind>(kind) : FaultKind::None;
  p.faultPersists = (plan[0] & kPersistBit) != 0;
  p.answerHighHalf = (plan[0] & kHighHalfBit) != 0;
  // Needs p.fault, so it has to come after the kind is decoded. A plan byte of 5 means call 6 for
  // a file fault, but call 2 for a heap fault (1 + 5 % 4).
  p.faultAt = 1u + (IsHeapFault(p.fault) ? plan[1] % kHeapFaultRange : plan[1]);
  p.stopPattern = static_cast<uint16_t>(plan[2] | plan[3] << 8);
  p.resumeMask = plan[4];
  return in;
}

// Values outside the plan's ranges do not come back from DecodeInput: a shortRead of 9 is stored
// as 1, and a faultAt of 0 wraps to 255 and returns as 256. In byte 0, a short read of 1, a fault
// kind of 2, persistence and the high half add up to 1 + 16 + 64 + 128 = 209.
std::vector<uint8_t> EncodeInput(const HostPlan &p, std::span<const uint8_t> document) {
  std::vector<uint8_t> out(kPlanSize + document.size());
  out[0] = static_cast<uint8_t>(
      (p.shortRead & kShortReadMask) | (static_cast<uint8_t>(p.fault) << kFaultShift) |
      (p.faultPersists ? kPersistBit : 0) | (p.answerHighHalf ? kHighHalfBit : 0));
  out[1] = static_cast<uint8_t>(p.faultAt - 1);
  out[2] = static_cast<uint8_t>(p.stopPattern & 0xFF);
  out[3] = static_cast<uint8_t>(p.stopPattern >> 8);
  out[4] = p.resumeMask;
  std::copy(document.begin(), document.end(), out.begin() + kPlanSize);
  return out;
}

std::vector<std::string> CheckStream(const ewphost::FilterApi &api, std::span<const uint8_t> data,
                                     bool countHeap) {
  return Checker(api, data, countHeap).Run();
}

} // namespace ewpcheck
