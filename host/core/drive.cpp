/*
 * Takes one document through a stream and reports how it went. DriveStream builds the stream,
 * installs the host on its state record, then opens, sections and hands over to ReadToEnd, whose
 * stop reason it turns into its own outcome. The end of the document is noticed through the host's
 * count of ends, not through what a read returns.
 */
#include "host/core/drive.h"

namespace ewphost {

ReadLoopResult ReadToEnd(Stream &stream, const RoutineHost &host, const ReadLoopOptions &options) {
  ReadLoopResult result;
  // Comparing with the count at the start keeps an end received earlier from stopping this loop.
  const uint64_t endsBefore = host.ends();
  ReadStep step;
  step.after = stream.tell();
  for (;;) {
    // Tested before the call, so a maxReads of 3 makes three reads and stops on the fourth turn.
    if (options.maxReads != 0 && result.reads == options.maxReads) {
      result.stop = ReadLoopResult::Stop::ReadLimit;
      break;
    }
    step.number = ++result.reads;
    step.before = step.after;
    step.status = stream.read();
    step.after = stream.tell();
    step.ended = host.ends() != endsBefore;
    result.badReadStatus |= step.status != 0;
    if (options.afterRead)
      options.afterRead(step);
    if (step.ended) {
      result.stop = ReadLoopResult::Stop::Ended;
      break;
    }
    // This test comes after the one for the end, so a read that ends the document without moving
    // the input counts as Ended.
    if (options.stopWhenStalled && step.after <= step.before) {
      result.stop = ReadLoopResult::Stop::Stalled;
      break;
    }
  }
  result.endPosition = step.after;
  return result;
}

DriveResult DriveStream(const FilterApi &api, HostFile *file, RoutineHost &host,
                        const DriveOptions &options) {
  DriveResult result;
  Stream stream(api, file, options.records);
  // The outcome keeps its default here, NoStream.
  if (!stream.ok()) {
    result.error = stream.error();
    return result;
  }
  host.Install(api, stream.proc());
  result.openStatus = stream.open(options.info);
  if (result.openStatus != 0) {
    result.outcome = DriveResult::Outcome::Refused;
    return result;
  }
  result.firstRecord = stream.tell();
  stream.section();
  const ReadLoopResult loop = ReadToEnd(stream, host, options.loop);
  result.reads = loop.reads;
  result.badReadStatus = loop.badReadStatus;
  result.endPosition = loop.endPosition;
  switch (loop.stop) {
  case ReadLoopResult::Stop::Ended:
    result.outcome = DriveResult::Outcome::Ended;
    break;
  case ReadLoopResult::Stop::Stalled:
    result.outcome = DriveResult::Outcome::Stalled;
    break;
  case ReadLoopResult::Stop::ReadLimit:
    result.outcome = DriveResult::Outcome::ReadLimit;
    break;
  }
  return result;
}

} // namespace ewphost
