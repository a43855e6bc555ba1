// Google Benchmark frontend: decode throughput of every document kind at 1,
// 16 and 256 MiB beside the floor loop over the same bytes, and the cost of
// returning to a place at the start, middle and end of a 256 MiB document.
//
// Each decode iteration is followed by a pass of each floor loop (in its own
// library, and in this executable) over the same document, so all three see
// the same machine state; the benchmark's time is the decode's
// (manual time, from the pass clock of pass_clock.h), and the floor's rate
// and the ratio decode/floor are counters. A table of all figures follows
// Google Benchmark's own report.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/documents.h"
#include "bench/pass_clock.h"
#include "bench/passes.h"
#include "bench/seek.h"
#include "bench/summary.h"

namespace ewpbench {
namespace {

const ewphost::FilterApi *gApi = nullptr;

// The document of the benchmark running now; composing 256 MiB takes a
// moment, so consecutive benchmarks of one document share it.
const BenchDocument &DocumentFor(Kind kind, std::size_t mib) {
  static std::unique_ptr<BenchDocument> current;
  static std::size_t currentMiB = 0;
  if (!current || current->kind != kind || currentMiB != mib) {
    current.reset();
    current = std::make_unique<BenchDocument>(MakeDocument(kind, mib * kMiB));
    currentMiB = mib;
  }
  return *current;
}

Summary gSummary;

bool Matches(const Tally &t, const Expected &e) {
  return t.chars == e.chars && t.specials == e.specials && t.paragraphBreaks == e.paragraphBreaks;
}

void BM_Decode(benchmark::State &state, Kind kind, std::size_t mib) {
  const BenchDocument &doc = DocumentFor(kind, mib);
  double decodeSeconds = 0;
  double floorSeconds = 0;
  double nearFloorSeconds = 0;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    const auto t0 = PassClockSeconds();
    const DecodeResult decoded = DecodePass(*gApi, doc.bytes);
    const auto t1 = PassClockSeconds();
    Tally floorTally;
    const std::uint64_t floorBytes = FloorPass(Floor::Library, doc.bytes, &floorTally);
    const auto t2 = PassClockSeconds();
    Tally nearTally;
    const std::uint64_t nearBytes = FloorPass(Floor::Executable, doc.bytes, &nearTally);
    const auto t3 = PassClockSeconds();
    if (!decoded.ok || !Matches(decoded.tally, doc.expected) || floorBytes != doc.bytes.size() ||
        nearBytes != doc.bytes.size()) {
      state.SkipWithError("the decode or the floor did not deliver the whole document");
      return;
    }
    state.SetIterationTime((t1 - t0));
    calls = decoded.tally.Calls();
    decodeSeconds += (t1 - t0);
    floorSeconds += (t2 - t1);
    nearFloorSeconds += (t3 - t2);
  }
  const double bytes =
      static_cast<double>(doc.bytes.size()) * static_cast<double>(state.iterations());
  DecodeFigures f;
  f.kind = kind;
  f.mib = mib;
  f.documentBytes = doc.bytes.size();
  f.iterations = static_cast<std::uint64_t>(state.iterations());
  f.decodeMiBps = bytes / decodeSeconds / kMiB;
  f.floorMiBps = bytes / floorSeconds / kMiB;
  f.nearFloorMiBps = bytes / nearFloorSeconds / kMiB;
  f.callsPerByte = static_cast<double>(calls) / static_cast<double>(doc.bytes.size());
  state.counters["MiB/s"] = f.decodeMiBps;
  state.counters["floor_MiB/s"] = f.floorMiBps;
  state.counters["floor_exe_MiB/s"] = f.nearFloorMiBps;
  state.counters["ratio"] = f.ratio();
  state.counters["ratio_exe"] = f.nearRatio();
  gSummary.Add(f);
}

// The stream and places of the seek benchmark, made by the first seek
// benchmark and ended (in main) before the library is unloaded.
struct SeekSetup {
  std::unique_ptr<ReturningStream> stream;
  Place places[3];
  bool ok = false;
};
std::unique_ptr<SeekSetup> gSeek;

SeekSetup &Seeker() {
  if (!gSeek) {
    gSeek = std::make_unique<SeekSetup>();
    const BenchDocument &doc = DocumentFor(Kind::Prose, 256);
    gSeek->stream = std::make_unique<ReturningStream>(*gApi, doc.bytes);
    gSeek->ok = gSeek->stream->ok() && gSeek->stream->FindPlaces(PlaceStops(doc), gSeek->places);
  }
  return *gSeek;
}

void BM_Seek(benchmark::State &state, int where) {
  SeekSetup &s = Seeker();
  if (!s.ok) {
    state.SkipWithError("no places found in the document");
    return;
  }
  const Place &place = s.places[where];
  const auto t0 = PassClockSeconds();
  for (auto _ : state) {
    if (!s.stream->ReturnTo(place)) {
      state.SkipWithError("the read after the seek did not stop at a paragraph break");
      return;
    }
  }
  const auto t1 = PassClockSeconds();
  SeekFigures f;
  f.where = kPlaceNames[where];
  f.position = place.position;
  f.iterations = static_cast<std::uint64_t>(state.iterations());
  f.microseconds = (t1 - t0) * 1e6 / static_cast<double>(f.iterations);
  state.counters["position"] = place.position;
  gSummary.Add(f);
}

void Register() {
  for (const KindInfo &k : kKinds) {
    for (std::size_t mib : kSizesMiB) {
      const std::string name = std::string("decode/") + k.name + "/" + std::to_string(mib) + "MiB";
      benchmark::RegisterBenchmark(name.c_str(), BM_Decode, k.kind, mib)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (int where = 0; where < 3; ++where) {
    const std::string name = std::string("seek+read/prose/256MiB/") + kPlaceNames[where];
    benchmark::RegisterBenchmark(name.c_str(), BM_Seek, where)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

} // namespace
} // namespace ewpbench

int main(int argc, char **argv) {
  using namespace ewpbench;
  std::string library;
  std::vector<char *> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--library=", 0) == 0)
      library = arg.substr(10);
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return 2;

  std::string error;
  auto filter = LoadFilter(library, &error);
  if (!filter) {
    std::fprintf(stderr, "ewpbench_decode: %s\n", error.c_str());
    return 1;
  }
  gApi = &filter->api();
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gSeek.reset(); // its stream calls into the library
  gSummary.Print(stdout);
  return 0;
}
