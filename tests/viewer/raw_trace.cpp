// The filter's raw trace of one file, natively: the shipped library loaded as
// a host loads it, the file's bytes in memory, the trace written as the
// converter writes it. The viewer's tests hold the wasm build's traces
// against it.
//
//   ewp_raw_trace FILE     the trace on standard output; the exit status is
//                          how the drive ended (DriveResult::Outcome), or
//                          64 when the file or the library cannot be had
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/convert/convert_document.h"
#include "host/core/filter_api.h"
#include "host/core/host_file.h"

namespace {
constexpr int kCannot = 64;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ewp_raw_trace FILE\n");
    return kCannot;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ewp_raw_trace: cannot read %s\n", argv[1]);
    return kCannot;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  std::string error;
  const auto library = ewphost::FilterLibrary::Load(EWPFILTER_LIBRARY_FILE, &error);
  if (!library) {
    std::fprintf(stderr, "ewp_raw_trace: %s\n", error.c_str());
    return kCannot;
  }
  ewphost::ConvertOptions options;
  options.format = ewphost::Format::Raw;
  ewphost::StringSink out;
  auto file = ewphost::MemoryFile::View(bytes);
  const auto result =
      ewphost::ConvertDocument(library->api(), file->host(), options, {}, out).drive;
  std::fwrite(out.text().data(), 1, out.text().size(), stdout);
  return std::fflush(stdout) == 0 ? static_cast<int>(result.outcome) : kCannot;
}
