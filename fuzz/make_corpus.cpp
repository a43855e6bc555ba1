// Writes the seed corpora of the fuzz targets from documents built with the
// composer, that between them hold every structure the decoder knows (header
// forms, line kinds, rulers, special records, text items, truncations), and
// the documents named on the command line (the examples):
//   stream/   each document under a few host plans;
//   convert/  each document in one output format and character set, the
//             examples in every format.
//
//   fuzz_make_corpus CORPUS_DIR [DOCUMENT...]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/convert_check.h"
#include "fuzz/seed_documents.h"
#include "fuzz/stream_check.h"
#include "host/core/host_file.h"

namespace {

using ewpcheck::FaultKind;
using ewpcheck::HostPlan;
using ewpcheck::NamedDocument;

// The name becomes the last part of the seed's file name, so two plans must not share one: the
// second would overwrite the first's files.
struct PlanSeed {
  const char *name;
  HostPlan plan;
};

// Every plan has to survive EncodeInput and DecodeInput unchanged. That limits shortRead to 7 and
// faultAt to 1 or more, since the call number is stored less one; a heap fault must stay within
// the first four calls.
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
  // A set bit in the stop pattern means stop, bit 0 answering the first question: 0x5555 stops at
  // every other one, starting with the first, and 0x0F0F stops four times, then goes on four
  // times. In the last column 0x81 picks the first and the eighth of every eight places to return
  // to.
  return {
      {"straight", plan(0, FaultKind::None, 1, false, 0x0000, false, 0x00)},
      {"stops", plan(7, FaultKind::Read, 2, false, 0xFFFF, false, 0xFF)},
      {"alternate", plan(1, FaultKind::Seek, 1, true, 0x5555, true, 0x0F)},
      {"faults", plan(3, FaultKind::Tell, 1, false, 0x0F0F, false, 0x81)},
      {"heap", plan(0, FaultKind::Alloc, 2, false, 0xFFFF, false, 0x02)},
  };
}

// A failed open leaves the stream in a failed state in which the write does nothing, so the one
// test at the end covers both. Binary mode keeps line-end bytes in a document from being
// translated.
bool Write(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

} // namespace

// Reads every named document before it writes anything, so an unreadable one ends the run with 1
// and leaves the corpus directory as it was. A wrong command line ends with 2.
int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [DOCUMENT...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::vector<NamedDocument> seeds = ewpcheck::SeedDocuments();
  std::vector<NamedDocument> examples;
  for (int i = 2; i < argc; ++i) {
    NamedDocument s;
    std::string error;
    if (!ewphost::ReadFileBytes(argv[i], &s.bytes, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    s.name = std::filesystem::path(argv[i]).stem().string();
    examples.push_back(std::move(s));
  }

  int written = 0;
  auto write = [&](const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::filesystem::create_directories(path.parent_path());
    if (!Write(path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
      return false;
    }
    ++written;
    return true;
  };
  // as_const gives both pointers the same type; without it the braced list would mix const and
  // non-const vectors and not compile.
  for (const std::vector<NamedDocument> *docs : {&seeds, &std::as_const(examples)}) {
    for (const NamedDocument &s : *docs) {
      for (const PlanSeed &p : Plans()) {
        if (!write(dir / "stream" / (s.name + "." + p.name),
                   ewpcheck::EncodeInput(p.plan, s.bytes)))
          return 1;
      }
    }
  }
  constexpr ewphost::Charset kCharsets[] = {ewphost::Charset::Cp437, ewphost::Charset::Cp850,
                                            ewphost::Charset::Cp1252, ewphost::Charset::Latin1};
  for (size_t i = 0; i < seeds.size(); ++i) {
    const ewphost::FormatInfo &f = ewphost::kFormats[i % std::size(ewphost::kFormats)];
    // The format changes with each seed and the character set once per full round of formats. Were
    // there four formats, seed index 5 would get format 1 and character set 1.
    const ewphost::Charset c = kCharsets[i / std::size(ewphost::kFormats) % std::size(kCharsets)];
    const std::string name =
        seeds[i].name + "." + std::string(f.name) + "." + std::string(ewphost::CharsetName(c));
    if (!write(dir / "convert" / name, ewpcheck::EncodeConvertInput(f.format, c, seeds[i].bytes)))
      return 1;
  }
  for (const NamedDocument &s : examples) {
    for (const ewphost::FormatInfo &f : ewphost::kFormats) {
      const std::string name = s.name + "." + std::string(f.name);
      if (!write(dir / "convert" / name,
                 ewpcheck::EncodeConvertInput(f.format, ewphost::kDefaultCharset, s.bytes)))
        return 1;
    }
  }
  std::printf("%d seeds in %s\n", written, dir.string().c_str());
  return 0;
}
