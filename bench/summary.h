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
  double floorMiBps = 0;     // the floor loop in its own library: the fair floor
  double nearFloorMiBps = 0; // the same loop compiled into the executable
  double callsPerByte = 0;   // host routine calls of the decode; the floor makes 1
  double ratio() const { return floorMiBps > 0 ? decodeMiBps / floorMiBps : 0; }
  double nearRatio() const { return nearFloorMiBps > 0 ? decodeMiBps / nearFloorMiBps : 0; }
};

struct SeekFigures {
  std::string where;
  std::uint32_t position = 0;
  std::uint64_t iterations = 0;
  double microseconds = 0; // per return: VwSetData, VwStreamSeek, the first read
};

// A benchmark may run several times while its iteration count is settled:
// only the runs with the most iterations are the ones it reports, and only
// they are kept. Repetitions of it are all kept; the table shows the median.
class Summary {
public:
  void Add(const DecodeFigures &f);
  void Add(const SeekFigures &f);
  void Print(std::FILE *out) const;

private:
  // The kept runs of one benchmark.
  template <typename Figures> struct Runs {
    std::vector<Figures> runs;
    void Add(const Figures &f);
    // The run of median ratio (decode) or time (seek).
    const Figures &Median() const;
  };
  std::vector<Runs<DecodeFigures>> decode_;
  std::vector<Runs<SeekFigures>> seek_;
};

} // namespace ewpbench
