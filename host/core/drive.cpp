#include "host/core/drive.h"

namespace ewphost {

DriveResult DriveStream(const FilterApi &api, HostFile *file, RoutineSink &sink,
                        const std::function<bool()> &endSeen, FilterInfo *info) {
  DriveResult result;
  Stream stream(api, file);
  if (!stream.ok()) {
    result.error = stream.error();
    return result;
  }
  InstallRoutines(api, stream.proc(), sink);
  result.openStatus = stream.open(info);
  if (result.openStatus != 0) {
    result.outcome = DriveResult::Outcome::Refused;
    return result;
  }
  result.firstRecord = stream.tell();
  stream.section();
  uint32_t position = result.firstRecord;
  while (!endSeen()) {
    ++result.reads;
    stream.read();
    const uint32_t after = stream.tell();
    if (!endSeen() && after <= position) {
      result.outcome = DriveResult::Outcome::Stalled;
      return result;
    }
    position = after;
  }
  result.endPosition = position;
  result.outcome = DriveResult::Outcome::Ended;
  return result;
}

} // namespace ewphost
