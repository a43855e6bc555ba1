// The decode benchmark without Google Benchmark, for the places it cannot
// go: the 32-bit Windows build under Wine, and callgrind, where a fixed
// number of passes gives a repeatable instruction count. It measures what
// decode_bench.cpp measures, with the same documents, passes and summary.
//
//   ewpbench_plain [--kinds=prose,tables,...] [--sizes=1,16,256] [--passes=N]
//                  [--seek] [--callgrind] [--library=PATH]
//
// --callgrind makes one decode pass and one pass of each floor per document
// and 100 returns to each place and, under callgrind, dumps the counts of
// each on its own ("decode <kind>", "floor <kind>", "floor-exe <kind>",
// "seek <place>"), without the
// composing and the search for places around them; it prints the size of
// each document and the number of returns. bench/callgrind.sh reads both.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/documents.h"
#include "bench/pass_clock.h"
#include "bench/passes.h"
#include "bench/seek.h"
#include "bench/summary.h"

// Under callgrind started with --instr-atstart=no, only what lies between
// these two is counted, and each such stretch is dumped on its own.
#if !defined(_WIN32) && __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define EWPBENCH_COUNT_BEGIN()                                                                     \
  do {                                                                                             \
    CALLGRIND_START_INSTRUMENTATION;                                                               \
    CALLGRIND_ZERO_STATS;                                                                          \
  } while (0)
#define EWPBENCH_COUNT_END(label)                                                                  \
  do {                                                                                             \
    CALLGRIND_DUMP_STATS_AT(label);                                                                \
    CALLGRIND_STOP_INSTRUMENTATION;                                                                \
  } while (0)
#else
#define EWPBENCH_COUNT_BEGIN() ((void)0)
#define EWPBENCH_COUNT_END(label) ((void)(label))
#endif

namespace ewpbench {
namespace {

struct Options {
  std::vector<Kind> kinds;
  std::vector<std::size_t> sizes;
  int passes = 3;
  bool seek = false;
  bool callgrind = false;
  std::string library;
};

std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> items;
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t comma = list.find(',', from);
    const std::size_t to = comma == std::string_view::npos ? list.size() : comma;
    if (to > from)
      items.emplace_back(list.substr(from, to - from));
    from = to + 1;
  }
  return items;
}

bool ParseOptions(int argc, char **argv, Options *o, std::string *error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> std::string_view { return arg.substr(name.size()); };
    if (arg.rfind("--kinds=", 0) == 0) {
      for (const std::string &name : SplitList(value("--kinds="))) {
        Kind k;
        if (!KindByName(name, &k)) {
          *error = "unknown kind " + name;
          return false;
        }
        o->kinds.push_back(k);
      }
    } else if (arg.rfind("--sizes=", 0) == 0) {
      for (const std::string &size : SplitList(value("--sizes="))) {
        const long mib = std::strtol(size.c_str(), nullptr, 10);
        if (mib <= 0 || mib > 1024) {
          *error = "bad size " + size + " (MiB, 1 to 1024)";
          return false;
        }
        o->sizes.push_back(static_cast<std::size_t>(mib));
      }
    } else if (arg.rfind("--passes=", 0) == 0) {
      o->passes = std::atoi(std::string(value("--passes=")).c_str());
      if (o->passes <= 0) {
        *error = "bad pass count";
        return false;
      }
    } else if (arg == "--seek") {
      o->seek = true;
    } else if (arg == "--callgrind") {
      o->callgrind = true;
    } else if (arg.rfind("--library=", 0) == 0) {
      o->library = std::string(value("--library="));
    } else {
      *error = "unknown argument " + std::string(arg);
      return false;
    }
  }
  if (o->kinds.empty())
    for (const KindInfo &k : kKinds)
      o->kinds.push_back(k.kind);
  if (o->sizes.empty())
    o->sizes.assign(std::begin(kSizesMiB), std::end(kSizesMiB));
  if (o->callgrind)
    o->passes = 1;
  return true;
}

bool Matches(const Tally &t, const Expected &e) {
  return t.chars == e.chars && t.specials == e.specials && t.paragraphBreaks == e.paragraphBreaks;
}

// Decode and floor passes over one document, interleaved.
bool MeasureDecode(const ewphost::FilterApi &api, const Options &o, const BenchDocument &doc,
                   std::size_t mib, Summary *summary) {
  double decodeSeconds = 0;
  double floorSeconds = 0;
  double nearFloorSeconds = 0;
  std::uint64_t calls = 0;
  const std::string decodeLabel = std::string("decode ") + KindName(doc.kind);
  const std::string floorLabel = std::string("floor ") + KindName(doc.kind);
  const std::string nearFloorLabel = std::string("floor-exe ") + KindName(doc.kind);
  // One floor pass, counted under its label; its seconds, or a negative
  // value when it did not read the whole document.
  auto floorPass = [&](Floor floor, const std::string &label) {
    Tally tally;
    EWPBENCH_COUNT_BEGIN();
    const auto t0 = PassClockSeconds();
    const std::uint64_t bytes = FloorPass(floor, doc.bytes, &tally);
    const auto t1 = PassClockSeconds();
    EWPBENCH_COUNT_END(label.c_str());
    return bytes == doc.bytes.size() && tally.chars == bytes ? t1 - t0 : -1.0;
  };
  for (int pass = 0; pass < o.passes; ++pass) {
    EWPBENCH_COUNT_BEGIN();
    const auto t0 = PassClockSeconds();
    const DecodeResult decoded = DecodePass(api, doc.bytes);
    const auto t1 = PassClockSeconds();
    EWPBENCH_COUNT_END(decodeLabel.c_str());
    const double floorPassSeconds = floorPass(Floor::Library, floorLabel);
    const double nearPassSeconds = floorPass(Floor::Executable, nearFloorLabel);
    if (!decoded.ok || !Matches(decoded.tally, doc.expected) || floorPassSeconds < 0 ||
        nearPassSeconds < 0) {
      std::fprintf(stderr, "ewpbench_plain: %s: the decode or the floor fell short\n",
                   KindName(doc.kind));
      return false;
    }
    decodeSeconds += (t1 - t0);
    floorSeconds += floorPassSeconds;
    nearFloorSeconds += nearPassSeconds;
    calls = decoded.tally.Calls();
  }
  const double bytes = static_cast<double>(doc.bytes.size()) * o.passes;
  DecodeFigures f;
  f.kind = doc.kind;
  f.mib = mib;
  f.documentBytes = doc.bytes.size();
  f.iterations = static_cast<std::uint64_t>(o.passes);
  f.decodeMiBps = bytes / decodeSeconds / kMiB;
  f.floorMiBps = bytes / floorSeconds / kMiB;
  f.nearFloorMiBps = bytes / nearFloorSeconds / kMiB;
  f.callsPerByte = static_cast<double>(calls) / static_cast<double>(doc.bytes.size());
  summary->Add(f);
  return true;
}

bool MeasureSeek(const ewphost::FilterApi &api, const Options &o, Summary *summary) {
  const int returns = o.callgrind ? 100 : 5000;
  const BenchDocument doc = MakeDocument(Kind::Prose, 256 * kMiB);
  ReturningStream stream(api, doc.bytes);
  Place places[3];
  if (!stream.ok() || !stream.FindPlaces(PlaceStops(doc), places)) {
    std::fprintf(stderr, "ewpbench_plain: no places found for the seek\n");
    return false;
  }
  for (int where = 0; where < 3; ++where) {
    const std::string label = std::string("seek ") + kPlaceNames[where];
    if (o.callgrind)
      std::printf("returns %s %d\n", kPlaceNames[where], returns);
    EWPBENCH_COUNT_BEGIN();
    const auto t0 = PassClockSeconds();
    bool stopped = true;
    for (int i = 0; i < returns && stopped; ++i)
      stopped = stream.ReturnTo(places[where]);
    const auto t1 = PassClockSeconds();
    EWPBENCH_COUNT_END(label.c_str());
    if (!stopped) {
      std::fprintf(stderr, "ewpbench_plain: the read after a seek did not stop at a break\n");
      return false;
    }
    SeekFigures f;
    f.where = kPlaceNames[where];
    f.position = places[where].position;
    f.iterations = static_cast<std::uint64_t>(returns);
    f.microseconds = (t1 - t0) * 1e6 / returns;
    summary->Add(f);
  }
  return true;
}

} // namespace
} // namespace ewpbench

int main(int argc, char **argv) {
  using namespace ewpbench;
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "ewpbench_plain: %s\n", error.c_str());
    return 2;
  }
  auto filter = LoadFilter(o.library, &error);
  if (!filter) {
    std::fprintf(stderr, "ewpbench_plain: %s\n", error.c_str());
    return 1;
  }
  Summary summary;
  bool ok = true;
  for (std::size_t mib : o.sizes) {
    for (Kind kind : o.kinds) {
      const BenchDocument doc = MakeDocument(kind, mib * kMiB);
      if (o.callgrind)
        std::printf("document %s %zu\n", KindName(kind), doc.bytes.size());
      ok = MeasureDecode(filter->api(), o, doc, mib, &summary) && ok;
    }
  }
  if (o.seek)
    ok = MeasureSeek(filter->api(), o, &summary) && ok;
  summary.Print(stdout);
  return ok ? 0 : 1;
}
