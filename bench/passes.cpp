#include "bench/passes.h"

#include "bench/floor_loop.h"
#include "host/core/host_file.h"

namespace ewpbench {

DecodeResult DecodePass(const ewphost::FilterApi &api, std::span<const std::uint8_t> document) {
  DecodeResult result;
  auto file = ewphost::MemoryFile::View(document);
  ewphost::Stream stream(api, file->host());
  if (!stream.ok())
    return result;
  InstallCountingHost(api, stream.proc(), &result.tally);
  if (stream.open(nullptr) != 0)
    return result;
  stream.section();
  // A document always ends; the bound only guards against a decoder fault.
  constexpr std::uint32_t kMaxReads = 1000;
  while (result.tally.endBreaks == 0 && result.reads < kMaxReads) {
    stream.read();
    ++result.reads;
  }
  result.ok = result.tally.endBreaks == 1;
  return result;
}

std::uint64_t FloorPass(Floor floor, std::span<const std::uint8_t> document, Tally *tally) {
  auto file = ewphost::MemoryFile::View(document);
  const EwpFloorSink sink{&CountChar, reinterpret_cast<std::uintptr_t>(tally), 0};
  return floor == Floor::Library ? EwpFloorFar(file->host(), &sink)
                                 : EwpFloorNear(file->host(), &sink);
}

std::unique_ptr<ewphost::FilterLibrary> LoadFilter(const std::string &path, std::string *error) {
  auto library = ewphost::FilterLibrary::Load(path.empty() ? EWPBENCH_FILTER_LIBRARY : path, error);
  if (library && !library->api().CanRunStreams()) {
    *error = "the library at " + library->path() + " lacks stream entries";
    return nullptr;
  }
  return library;
}

} // namespace ewpbench
