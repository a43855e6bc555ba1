#include "bench/summary.h"

namespace ewpbench {

void Summary::Add(const DecodeFigures &f) {
  for (DecodeFigures &d : decode_) {
    if (d.kind == f.kind && d.mib == f.mib) {
      if (f.iterations >= d.iterations)
        d = f;
      return;
    }
  }
  decode_.push_back(f);
}

void Summary::Add(const SeekFigures &f) {
  for (SeekFigures &s : seek_) {
    if (s.where == f.where) {
      if (f.iterations >= s.iterations)
        s = f;
      return;
    }
  }
  seek_.push_back(f);
}

void Summary::Print(std::FILE *out) const {
  if (!decode_.empty()) {
    std::fprintf(out, "\nDecode throughput beside the floor loop (MiB/s, MiB = 2^20 bytes)\n");
    std::fprintf(out, "%-14s %6s %12s %10s %10s %7s\n", "kind", "MiB", "bytes", "decode", "floor",
                 "ratio");
    for (const DecodeFigures &d : decode_)
      std::fprintf(out, "%-14s %6zu %12zu %10.1f %10.1f %7.3f\n", KindName(d.kind), d.mib,
                   d.documentBytes, d.decodeMiBps, d.floorMiBps, d.ratio());
  }
  if (!seek_.empty()) {
    std::fprintf(out, "\nReturn to a place (VwSetData, VwStreamSeek, first read to the next break)\n");
    std::fprintf(out, "%-8s %12s %12s\n", "place", "position", "us/return");
    for (const SeekFigures &s : seek_)
      std::fprintf(out, "%-8s %12u %12.2f\n", s.where.c_str(), s.position, s.microseconds);
  }
}

} // namespace ewpbench
