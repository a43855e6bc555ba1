/*
 * Groups benchmark figures by what was measured and prints one row per group, in the order the
 * groups first appeared. Add finds the group through Same and leaves it to Runs to keep or drop
 * the figures. Print takes each row from that group's median run, ordered by Key.
 */
#include "bench/summary.h"

#include "bench/pass_clock.h"

#include <algorithm>

namespace ewpbench {
namespace {

double Key(const DecodeFigures &f) { return f.ratio(); }
double Key(const SeekFigures &f) { return f.microseconds; }

// Documents are matched by kind and nominal size; documentBytes plays no part.
bool Same(const DecodeFigures &a, const DecodeFigures &b) {
  return a.kind == b.kind && a.mib == b.mib;
}
bool Same(const SeekFigures &a, const SeekFigures &b) { return a.where == b.where; }

} // namespace

// Runs with 1, 100, 100 and 10 iterations leave the two with 100: a higher count clears the list,
// a lower one is ignored.
template <typename Figures> void Summary::Runs<Figures>::Add(const Figures &f) {
  if (!runs.empty() && f.iterations < runs.front().iterations)
    return;
  if (!runs.empty() && f.iterations > runs.front().iterations)
    runs.clear();
  runs.push_back(f);
}

// Needs at least one run. An even number gives the upper of the two middle runs: of four, the
// third smallest. The reference points into runs, so a later Add may invalidate it.
template <typename Figures> const Figures &Summary::Runs<Figures>::Median() const {
  std::vector<const Figures *> sorted;
  for (const Figures &f : runs)
    sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Figures *a, const Figures *b) { return Key(*a) < Key(*b); });
  return *sorted[sorted.size() / 2];
}

// Reading front() is valid because a new group gets its first run right after emplace_back, and
// Runs::Add clears only to push again.
template <typename Figures, typename All> void AddTo(All &all, const Figures &f) {
  for (auto &r : all) {
    if (Same(r.runs.front(), f)) {
      r.Add(f);
      return;
    }
  }
  all.emplace_back();
  all.back().Add(f);
}

void Summary::Add(const DecodeFigures &f) { AddTo(decode_, f); }
void Summary::Add(const SeekFigures &f) { AddTo(seek_, f); }

void Summary::Print(std::FILE *out) const {
  if (!decode_.empty()) {
    std::fprintf(out,
                 "\nDecode throughput beside the floor loop in its own library (floor) and in the"
                 " executable (floor-exe)\n(MiB/s, MiB = 2^20 bytes; %s; ratio = decode / floor)\n",
                 kPassClockName);
    std::fprintf(out, "%-14s %6s %12s %10s %10s %10s %7s %9s %8s %5s\n", "kind", "MiB", "bytes",
                 "decode", "floor", "floor-exe", "ratio", "ratio-exe", "calls/B", "runs");
    for (const auto &r : decode_) {
      // All figures of a row come from this one run, so its ratio matches the throughputs beside
      // it.
      const DecodeFigures &d = r.Median();
      std::fprintf(out, "%-14s %6zu %12zu %10.1f %10.1f %10.1f %7.3f %9.3f %8.3f %5zu\n",
                   KindName(d.kind), d.mib, d.documentBytes, d.decodeMiBps, d.floorMiBps,
                   d.nearFloorMiBps, d.ratio(), d.nearRatio(), d.callsPerByte, r.runs.size());
    }
  }
  if (!seek_.empty()) {
    std::fprintf(
        out, "\nReturn to a place (VwSetData, VwStreamSeek, first read to the next break; %s)\n",
        kPassClockName);
    std::fprintf(out, "%-8s %12s %12s %5s\n", "place", "position", "us/return", "runs");
    for (const auto &r : seek_) {
      const SeekFigures &s = r.Median();
      std::fprintf(out, "%-8s %12u %12.2f %5zu\n", s.where.c_str(), s.position, s.microseconds,
                   r.runs.size());
    }
  }
}

} // namespace ewpbench
