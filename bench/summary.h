// The figures of a run, gathered as the benchmarks finish and printed as one
// table at the end: the form bench/README.md records them in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/documents.h"

namespace ewpbench {

struct DecodeFigures {
  Kind kind = Kind::Prose;
  std::size_t mib = 0;
  std::size_t documentBytes = 0;
  std::uint64_t iterations = 0;
  double decodeMiBps = 0;
  double floorMiBps = 0;
  double ratio() const { return floorMiBps > 0 ? decodeMiBps / floorMiBps : 0; }
};

struct SeekFigures {
  std::string where;
  std::uint32_t position = 0;
  std::uint64_t iterations = 0;
  double microseconds = 0; // per return: VwSetData, VwStreamSeek, the first read
};

class Summary {
public:
  // A benchmark may run several times while its iteration count is settled;
  // the run with the most iterations is the one it reports, and is kept.
  void Add(const DecodeFigures &f);
  void Add(const SeekFigures &f);
  void Print(std::FILE *out) const;

private:
  std::vector<DecodeFigures> decode_;
  std::vector<SeekFigures> seek_;
};

} // namespace ewpbench
