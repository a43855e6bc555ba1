// Shared fixtures of the decoder tests: documents placed so that their first
// record straddles every host read boundary, a stream over such a document
// whose read calls can be driven one by one (or whose decoding steps can be
// called directly), and a reader that runs a document call by call at every
// host read size and insists on the same result at each.
#pragma once

#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/document/doc_bytes.h"
#include "host/testing/faulty_file.h"
#include "host/testing/recording_host.h"
#include "host/testing/stream_driver.h"
#include "support/linked_filter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ewptest {

// Where the records of a test document begin. Chosen so that the first record
// header crosses the boundaries of host reads of 2047, 2048 and 2049 bytes
// (and of the filter's own 2048-byte buffer).
inline constexpr std::uint16_t kRecordsAt = 2045;

// A file header pointing at kRecordsAt, padding, then `records`.
std::vector<std::uint8_t> Document(const ewphost::Bytes &records);

// A stream over a document in memory with a recording host installed. Each
// host Read places at most `readSize` bytes (0: all that is asked for).
class StreamBench {
public:
  explicit StreamBench(std::vector<std::uint8_t> document, std::uint32_t readSize = 0);
  ~StreamBench();
  StreamBench(const StreamBench &) = delete;
  StreamBench &operator=(const StreamBench &) = delete;

  // VwStreamOpen and VwStreamSection; the open's status. The SectionOut call
  // is not kept in the events.
  std::int16_t Open();
  // One VwStreamRead; the trace of the calls it made (the events are then
  // forgotten).
  std::string Read();
  // The trace of the calls made since the events were last forgotten, with
  // a line for a read `status` other than 0; the events are then forgotten.
  std::string TakeTrace(std::int16_t status);

  ewphost::Stream &stream() { return *stream_; }
  FilterProc *proc() const { return stream_->proc(); }
  LocalInput *input() const { return stream_->input(); }
  ewphost::RecordingHost &host() { return host_; }
  ewphost::FaultyFile &file() { return *file_; }
  // The input position, and the same counted from the first record.
  std::uint32_t Position() const;
  std::int64_t Offset() const { return static_cast<std::int64_t>(Position()) - kRecordsAt; }

private:
  std::unique_ptr<ewphost::FaultyFile> file_;
  ewphost::RecordingHost host_;
  std::unique_ptr<ewphost::Stream> stream_;
};

struct ReadOptions {
  // BreakOut(1) answers, cycled; empty answers 0 (never stop).
  std::vector<std::int32_t> breakAnswers;
  // Read calls made after the one that sent BreakOut(2).
  int callsAfterEnd = 0;
  // A bound on read calls, so that a decoding fault cannot hang a test.
  std::uint32_t maxReads = 1000;
};

// A document read call by call.
struct Reading {
  std::int16_t openStatus = 0;
  // The trace of each read call.
  std::vector<std::string> calls;
  // The input position after each read call.
  std::vector<std::uint32_t> positions;
  // The read call that sent BreakOut(2) (1-based), or 0 when none did.
  std::size_t endedAtCall = 0;
  // Host Read calls made by the file, in all.
  std::uint32_t fileReads = 0;

  // Every call's trace, each after a line "== read <n>".
  std::string Joined() const;
  friend bool operator==(const Reading &, const Reading &) = default;
};

Reading ReadByCalls(std::span<const std::uint8_t> document, std::uint32_t readSize,
                    const ReadOptions &options = {});

// The document read at every host read size (1, 7, 2047, 2048, 2049, whole):
// expects the same traces and positions at each (file reads aside) and returns
// the reading of the whole-file size.
Reading ReadAtAllSizes(std::span<const std::uint8_t> document, const ReadOptions &options = {});

// The restatement every read call begins with, for a state with no tab stops,
// the given left margin, alignment and attribute states (in the order 2, 3, 4,
// 11, 10) and character height 24.
std::string Restatement(int leftMargin = 0, bool justified = false,
                        std::array<bool, 5> attributes = {},
                        const std::vector<ewphost::Event> &tabStops = {});

// Trace lines, one per event, for building expected traces.
std::string Lines(const std::vector<ewphost::Event> &events);

// The CharOut lines of each byte of `s`.
std::string Chars(const std::string &s);

} // namespace ewptest
