// One stream's whole life as a host lives it, recorded read call by read
// call, and the rules every such life must keep whatever the document and
// whatever the host's file does: every read returns, a read sends a number of
// calls in proportion to the bytes it consumed, the end of the document
// arrives, nothing is called after it or during teardown, and no block is
// left behind. Shared by the fuzz targets and by the hardening tests (fault
// sweep, chunking, many streams), so that a failure found by one is checked
// the same way by the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/filter_api.h"
#include "host/testing/recording_host.h"

namespace ewpcheck {

using ewphost::Event;

// The answer a host gives to the BreakOut(1) with this index (0 for the first
// paragraph break of the stream). Null answers 0: never stop.
using BreakAnswer = std::function<int32_t(uint64_t index)>;

// Where a read stopped, as a host remembers it: the input position (also put
// into the save area's resume position) and the save area.
struct Place {
  uint32_t position = 0;
  ewphost::SaveArea save{};
  size_t readIndex = 0; // the read call that stopped here
};

struct ReadCall {
  std::vector<Event> events;
  uint32_t before = 0; // input position when the call was made
  uint32_t after = 0;  // and when it returned
  int16_t status = 0;
  bool ended = false; // BreakOut(2) arrived during the call
  // The host's answer to the call's last BreakOut(1) asked it to stop.
  bool lastBreakAskedStop = false;

  friend bool operator==(const ReadCall &, const ReadCall &) = default;
};

struct LifeOptions {
  BreakAnswer answer;
  // Read calls made at most before the life counts as endless; 0 derives a
  // bound from the document's size (LiveStream's documentSize).
  uint32_t maxReads = 0;
  // Remember the place of every stopped read.
  bool rememberPlaces = false;
  // Return to this place on the new stream, right after the open and the
  // section, before the first read.
  const Place *resumeFrom = nullptr;
  // After the end: one more read, which must restate and end again.
  bool readOnceMoreAtEnd = false;
  // After the end: return to the place of this life with this index (when
  // it has one) on the same stream, and read on to the end without stopping.
  std::optional<size_t> returnAfterEnd;
  // The filter is the linked test build, whose heap layer counts blocks.
  bool countHeap = false;
  // Called right before the stream's blocks are allocated (to arm a heap
  // fault); and right after the stream is torn down.
  std::function<void()> beforeAlloc;
  std::function<void()> afterTeardown;
};

struct Life {
  bool streamOk = false;
  int16_t openStatus = 0;
  bool resumed = false;     // the reads began at a place put back (resumeFrom)
  std::vector<Event> setup; // calls made by the open and the section
  std::vector<ReadCall> reads;
  std::vector<Place> places;
  bool ended = false;
  bool hitReadLimit = false;
  uint32_t maxReads = 0;
  // A read sent more paragraph breaks than its document can hold, and the
  // host stopped it (a read that runs away without breaks, or inside a mark,
  // is left to the test's time limit).
  bool runaway = false;
  std::optional<ReadCall> afterEnd;
  std::optional<size_t> returnedTo; // the index of the place returned to after the end
  std::vector<ReadCall> returned;   // and the reads from there
  uint64_t teardownCalls = 0;
  uint64_t userWordErrors = 0;
  uint64_t strayCalls = 0;
  int32_t heapLiveAfter = 0; // with countHeap: blocks left after teardown
};

// Lives one stream over `file` (whose document is `documentSize` bytes long):
// allocate, wire, open, section, read until BreakOut(2), tear down.
Life LiveStream(const ewphost::FilterApi &api, HostFile *file, uint32_t documentSize,
                const LifeOptions &options);

// The read bound LiveStream uses when none is given.
uint32_t DefaultMaxReads(uint32_t documentSize);

// Paragraph breaks one read may send before the host takes it for a runaway
// and stops it: every break needs a byte of its own, and the input can get
// past the end of the document by the farthest start offset and skip.
uint64_t RunawayBreaks(uint32_t documentSize);

// Routine calls one read may make after consuming `advance` bytes: the
// restatement of the formatting in force (up to 160 tab stops and 10 more
// calls), then at most kCallsPerByte per byte (a run of three bytes sends up
// to 255 characters), with one byte of slack.
inline constexpr uint64_t kRestatementMaxCalls = 160 + 10;
inline constexpr uint64_t kCallsPerByte = 86;
uint64_t MaxCallsPerRead(int64_t advance);

// The length of the restatement that begins `events`: indent, alignment, five
// attributes, the tab stops between their brackets, character height. 0 when
// the events do not begin with one.
size_t RestatementLength(const std::vector<Event> &events);

// What reads [from, end) delivered past their restatements, in order: the
// document's content, which must not depend on where reads stop.
std::vector<Event> Content(const std::vector<ReadCall> &reads, size_t from = 0);

// The restatement at the start of one read.
std::vector<Event> Restatement(const ReadCall &read);

// Adds to *failures, each prefixed by `label`, every rule this life broke.
void CheckLife(const Life &life, const std::string &label, std::vector<std::string> *failures);

// "" when equal, else where and how the two event lists first differ.
std::string DescribeDifference(const std::vector<Event> &expected,
                               const std::vector<Event> &actual);

} // namespace ewpcheck
