#include "host/testing/stream_driver.h"

#include "host/core/host_file.h"
#include "host/testing/faulty_file.h"

namespace ewphost {

RunResult RunStream(const FilterApi &api, HostFile *file, RecordingHost &host,
                    const RunOptions &options) {
  RunResult result;
  Stream stream(api, file);
  if (!stream.ok()) {
    result.error = stream.error();
    return result;
  }
  result.streamOk = true;
  host.Install(api.setSoRtn, api.setUser, stream.proc());
  result.openStatus = stream.open(options.info);
  if (result.openStatus != 0)
    return result;
  stream.section();
  const uint64_t endsBefore = host.endBreaks();
  while (host.endBreaks() == endsBefore) {
    if (result.reads == options.maxReads) {
      result.hitReadLimit = true;
      break;
    }
    ++result.reads;
    if (stream.read() != 0)
      result.badReadStatus = true;
  }
  result.ended = host.endBreaks() != endsBefore;
  return result;
}

std::string ReadAll(const FilterApi &api, HostFile *file, const RunOptions &options) {
  RecordingHost host;
  host.SetBreakAnswers(options.breakAnswers);
  const RunResult r = RunStream(api, file, host, options);
  std::string trace = host.Trace();
  if (!r.streamOk)
    trace += "!stream " + r.error + "\n";
  else if (r.openStatus != 0)
    trace += "!open " + std::to_string(r.openStatus) + "\n";
  if (r.hitReadLimit)
    trace += "!read-limit " + std::to_string(r.reads) + "\n";
  if (r.badReadStatus)
    trace += "!read-status\n";
  if (host.userWordErrors() != 0)
    trace += "!user-words " + std::to_string(host.userWordErrors()) + "\n";
  return trace;
}

std::string ReadAll(const FilterApi &api, std::span<const uint8_t> document, uint32_t readSize,
                    const RunOptions &options) {
  FaultyFile file({document.begin(), document.end()}, FaultyFileOptions::ReadingBy(readSize));
  return ReadAll(api, file.host(), options);
}

} // namespace ewphost
