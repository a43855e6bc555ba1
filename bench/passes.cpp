/*
 * Runs one whole document through the filter's stream entries or through a floor loop, and loads
 * the library the decode needs. Each pass wraps the caller's span in a MemoryFile of its own, so
 * no file position carries over between passes. Output goes to a Tally: DecodePass fills the one
 * in its result, FloorPass the caller's.
 */
#include "bench/passes.h"

#include "bench/floor_loop.h"
#include "host/core/drive.h"
#include "host/core/host_file.h"

namespace ewpbench {

DecodeResult DecodePass(const ewphost::FilterApi &api, std::span<const std::uint8_t> document) {
  DecodeResult result;
  auto file = ewphost::MemoryFile::View(document);
  CountingHost host(&result.tally);
  // A document always ends; the bound only guards against a decoder fault.
  ewphost::DriveOptions options;
  options.loop.maxReads = 1000;
  const ewphost::DriveResult drive = ewphost::DriveStream(api, file->host(), host, options);
  result.reads = static_cast<std::uint32_t>(drive.reads);
  // Exactly one end break must be counted, so a drive reported as ended still fails with none or
  // two.
  result.ok = drive.outcome == ewphost::DriveResult::Outcome::Ended && result.tally.endBreaks == 1;
  return result;
}

std::uint64_t FloorPass(Floor floor, std::span<const std::uint8_t> document, Tally *tally) {
  auto file = ewphost::MemoryFile::View(document);
  // The tally's address travels as the first user word.
  const EwpFloorSink sink{&CountChar, reinterpret_cast<std::uintptr_t>(tally), 0};
  return floor == Floor::Library ? EwpFloorFar(file->host(), &sink)
                                 : EwpFloorNear(file->host(), &sink);
}

std::unique_ptr<ewphost::FilterLibrary> LoadFilter(const std::string &path, std::string *error) {
  auto library = ewphost::FilterLibrary::Load(path.empty() ? EWPBENCH_FILTER_LIBRARY : path, error);
  // The message quotes the library's path before the return destroys the library.
  if (library && !library->api().CanRunStreams()) {
    *error = "the library at " + library->path() + " lacks stream entries";
    return nullptr;
  }
  return library;
}

} // namespace ewpbench
