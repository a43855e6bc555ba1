// The progress line of a batch on a terminal: files done of all, bytes,
// rate and the time left, redrawn in place a few times a second. Messages
// about single files are written between two redraws, on a line of their
// own (Clear first).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace ewphost {

struct ProgressCounts {
  uint64_t filesDone = 0;
  uint64_t filesTotal = 0;
  uint64_t bytesDone = 0;
  uint64_t bytesTotal = 0;
  double seconds = 0; // since the batch began
};

// "12/340 files, 1.5 of 20.0 MiB, 3.1 MiB/s, 0:06 left". The rate and the
// time left need some progress first; until then they are left out.
std::string ProgressText(const ProgressCounts &counts);

// Whether a stream is a terminal (the line is drawn only there).
bool IsTerminal(std::FILE *stream);

class ProgressLine {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRedrawEvery{250};

  // A disabled line draws nothing at all.
  ProgressLine(std::FILE *stream, bool enabled);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;

  // Redraws when kRedrawEvery has passed since the last redraw, or `force`.
  void Update(const ProgressCounts &counts, bool force = false);
  // Takes the line away, leaving the cursor at the start of an empty line.
  void Clear();

private:
  std::FILE *stream_;
  bool enabled_;
  size_t shown_ = 0; // characters on screen
  std::optional<Clock::time_point> lastDraw_;
};

} // namespace ewphost
