/*
 * Runs the decoder over documents in memory and turns the calls it makes to its host into text
 * that tests can compare. The bench joins a simulated file, a recording host and a stream; it must
 * be opened before it is read. The readers drive it call by call, emptying the recorded events
 * after each call so that every trace belongs to one read. The remaining helpers build expected
 * traces in the same format.
 */
#include "support/decode_harness.h"

#include "host/core/drive.h"
#include "host/testing/stream_driver.h"

#include <gtest/gtest.h>

namespace ewptest {

using ewphost::Event;
namespace ev = ewphost::ev;

std::vector<std::uint8_t> Document(const ewphost::Bytes &records) {
  ewphost::Bytes doc;
  doc.FileHeader(kRecordsAt).PadTo(kRecordsAt).Append(records);
  return doc.Take();
}

StreamBench::StreamBench(std::vector<std::uint8_t> document, std::uint32_t readSize)
    : file_(std::make_unique<ewphost::FaultyFile>(std::move(document),
                                                  ewphost::FaultyFileOptions::ReadingBy(readSize))),
      stream_(std::make_unique<ewphost::Stream>(LinkedApi(), file_->host())) {
  // Only a stream that was set up successfully has its host routines installed.
  if (stream_->ok())
    host_.Install(LinkedApi().setSoRtn, LinkedApi().setUser, stream_->proc());
}

StreamBench::~StreamBench() {
  // The stream ends before the file it reads and the host it calls.
  stream_.reset();
}

std::int16_t StreamBench::Open() {
  const std::int16_t status = stream_->open(nullptr);
  // The section call is made only after a successful open; the events are cleared either way, so
  // the first trace starts with the first read.
  if (status == 0)
    stream_->section();
  host_.Clear();
  return status;
}

std::string StreamBench::Read() {
  host_.Clear();
  return TakeTrace(stream_->read());
}

std::string StreamBench::TakeTrace(std::int16_t status) {
  std::string trace = host_.Trace();
  if (status != 0)
    trace += "!read-status " + std::to_string(status) + "\n";
  host_.Clear();
  return trace;
}

std::uint32_t StreamBench::Position() const { return stream_->tell(); }

std::string Reading::Joined() const {
  std::string all;
  for (std::size_t i = 0; i < calls.size(); ++i)
    all += "== read " + std::to_string(i + 1) + "\n" + calls[i];
  return all;
}

Reading ReadByCalls(std::span<const std::uint8_t> document, std::uint32_t readSize,
                    const ReadOptions &options) {
  Reading r;
  StreamBench bench({document.begin(), document.end()}, readSize);
  bench.host().SetBreakAnswers(options.breakAnswers);
  r.openStatus = bench.Open();
  if (r.openStatus != 0)
    return r;
  // Must run straight after each read, since taking the trace also empties the events for the next
  // one.
  auto record = [&](std::int16_t status, std::uint32_t position) {
    r.calls.push_back(bench.TakeTrace(status));
    r.positions.push_back(position);
    if (bench.host().userWordErrors() != 0)
      r.calls.back() += "!user-words\n";
  };
  ewphost::ReadLoopOptions loop;
  loop.maxReads = options.maxReads;
  // A read that makes no progress does not end the loop, so maxReads is the bound for a document
  // that never ends.
  loop.stopWhenStalled = false;
  loop.afterRead = [&](const ewphost::ReadStep &step) {
    record(step.status, step.after);
    if (step.ended)
      r.endedAtCall = step.number;
  };
  ewphost::ReadToEnd(bench.stream(), bench.host(), loop);
  // Extra reads follow only a document that did end, and count towards maxReads: with a bound of 3
  // and the end at call 2, just one more is made.
  for (int i = 0; r.endedAtCall != 0 && i < options.callsAfterEnd; ++i) {
    if (r.calls.size() == options.maxReads)
      break;
    const std::int16_t status = bench.stream().read();
    record(status, bench.Position());
  }
  r.fileReads = bench.file().reads();
  return r;
}

Reading ReadAtAllSizes(std::span<const std::uint8_t> document, const ReadOptions &options) {
  const Reading whole = ReadByCalls(document, 0, options);
  for (std::uint32_t size : ewphost::kReadSizes) {
    if (size == 0)
      continue;
    Reading r = ReadByCalls(document, size, options);
    // Smaller host reads need more calls to the file, so this count is levelled before the whole
    // structures are compared.
    r.fileReads = whole.fileReads;
    // The joined text shows which trace line differs; the comparison after it also covers
    // positions, the open status and the ending call.
    EXPECT_EQ(r.Joined(), whole.Joined()) << "host reads of " << size << " bytes";
    EXPECT_EQ(r, whole) << "host reads of " << size << " bytes";
  }
  return whole;
}

std::string Restatement(int leftMargin, bool justified, std::array<bool, 5> attributes,
                        const std::vector<Event> &tabStops) {
  // Attribute numbers in the order they are expected, matched by index: attributes[3] is the state
  // of attribute 11.
  constexpr std::uint32_t kOrder[] = {2, 3, 4, 11, 10};
  std::vector<Event> events = {ev::Indents(leftMargin * EWP_UNITS_PER_COLUMN),
                               ev::Align(justified)};
  for (std::size_t i = 0; i < attributes.size(); ++i)
    events.push_back(ev::Attr(kOrder[i], attributes[i]));
  events.push_back(ev::TabsBegin());
  events.insert(events.end(), tabStops.begin(), tabStops.end());
  events.push_back(ev::TabsEnd());
  events.push_back(ev::CharHeightOut(24));
  return Lines(events);
}

std::string Lines(const std::vector<Event> &events) { return ewphost::FormatTrace(events); }

std::string Chars(const std::string &s) {
  std::vector<Event> events;
  // Read as unsigned, so that a byte such as 0xE9 gives 233 and not -23 where char is signed.
  for (unsigned char c : s)
    events.push_back(ev::CharOut(c));
  return Lines(events);
}

} // namespace ewptest
