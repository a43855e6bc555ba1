// Writes the seed corpus of fuzz_stream: documents built with the composer
// that between them hold every structure the decoder knows (header forms,
// line kinds, rulers, special records, text items, truncations), each under a
// few host plans. Further documents named on the command line (the examples)
// are added under the same plans.
//
//   fuzz_make_corpus OUTPUT_DIR [DOCUMENT...]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/seed_documents.h"
#include "fuzz/stream_check.h"
#include "host/host_file.h"

namespace {

using ewpcheck::FaultKind;
using ewpcheck::HostPlan;
using ewpcheck::NamedDocument;

struct PlanSeed {
  const char *name;
  HostPlan plan;
};

std::vector<PlanSeed> Plans() {
  auto plan = [](uint32_t shortRead, FaultKind fault, uint32_t at, bool persists, uint16_t stops,
                 bool high, uint8_t mask) {
    HostPlan p;
    p.shortRead = shortRead;
    p.fault = fault;
    p.faultAt = at;
    p.faultPersists = persists;
    p.stopPattern = stops;
    p.answerHighHalf = high;
    p.resumeMask = mask;
    return p;
  };
  return {
      {"straight", plan(0, FaultKind::None, 1, false, 0x0000, false, 0x00)},
      {"stops", plan(7, FaultKind::Read, 2, false, 0xFFFF, false, 0xFF)},
      {"alternate", plan(1, FaultKind::Seek, 1, true, 0x5555, true, 0x0F)},
      {"faults", plan(3, FaultKind::Tell, 1, false, 0x0F0F, false, 0x81)},
      {"heap", plan(0, FaultKind::Alloc, 2, false, 0xFFFF, false, 0x02)},
  };
}

bool Write(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR [DOCUMENT...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  std::vector<NamedDocument> seeds = ewpcheck::SeedDocuments();
  for (int i = 2; i < argc; ++i) {
    NamedDocument s;
    std::string error;
    if (!ewphost::ReadFileBytes(argv[i], &s.bytes, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    s.name = std::filesystem::path(argv[i]).stem().string();
    seeds.push_back(std::move(s));
  }
  int written = 0;
  for (const NamedDocument &s : seeds) {
    for (const PlanSeed &p : Plans()) {
      const auto path = dir / (s.name + "." + p.name);
      if (!Write(path, ewpcheck::EncodeInput(p.plan, s.bytes))) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        return 1;
      }
      ++written;
    }
  }
  std::printf("%d seeds in %s\n", written, dir.string().c_str());
  return 0;
}
