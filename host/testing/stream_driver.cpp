/*
 * Builds one string from a run, the recorded trace followed by lines for the failures it met, so
 * that comparing two strings also compares how the runs ended.
 */
#include "host/testing/stream_driver.h"

#include "host/core/drive.h"
#include "host/core/host_file.h"
#include "host/testing/faulty_file.h"

namespace ewphost {

std::string ReadAll(const FilterApi &api, HostFile *file, const RunOptions &options) {
  RecordingHost host;
  host.SetBreakAnswers(options.breakAnswers);
  DriveOptions drive;
  drive.info = options.info;
  drive.loop.maxReads = options.maxReads;
  drive.loop.stopWhenStalled = false;
  const DriveResult r = DriveStream(api, file, host, drive);
  std::string trace = host.Trace();
  // The outcome holds a single value, so at most one of the first three lines appears; the last
  // two are tested apart and can follow it.
  if (r.outcome == DriveResult::Outcome::NoStream)
    trace += "!stream " + r.error + "\n";
  else if (r.outcome == DriveResult::Outcome::Refused)
    trace += "!open " + std::to_string(r.openStatus) + "\n";
  if (r.outcome == DriveResult::Outcome::ReadLimit)
    trace += "!read-limit " + std::to_string(r.reads) + "\n";
  if (r.badReadStatus)
    trace += "!read-status\n";
  if (host.userWordErrors() != 0)
    trace += "!user-words " + std::to_string(host.userWordErrors()) + "\n";
  return trace;
}

std::string ReadAll(const FilterApi &api, std::span<const uint8_t> document, uint32_t readSize,
                    const RunOptions &options) {
  // The file holds its own copy of the document; with readSize 7, a request for 2048 bytes places
  // at most 7.
  FaultyFile file({document.begin(), document.end()}, FaultyFileOptions::ReadingBy(readSize));
  return ReadAll(api, file.host(), options);
}

} // namespace ewphost
