/*
 * Turns a batch's running counts into one line of text and redraws it in place on a C stream.
 * Update drops calls that come too soon after the last draw, and otherwise formats the text and
 * covers what a longer one left. The length drawn is kept in shown_ for the next Update, and for
 * Clear, which blanks that many columns.
 */
#include "host/convert/progress_line.h"

#include <cinttypes>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ewphost {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
// Rates from less than this are noise.
constexpr double kMinSecondsForRate = 0.5;

// Rounds to the nearest second before splitting: 59.6 gives 1:00, and 3725 gives 1:02:05.
std::string Duration(double seconds) {
  const auto s = static_cast<uint64_t>(seconds + 0.5);
  char buf[32];
  if (s >= kSecondsPerHour)
    std::snprintf(buf, sizeof buf, "%" PRIu64 ":%02u:%02u", s / kSecondsPerHour,
                  static_cast<unsigned>(s % kSecondsPerHour / kSecondsPerMinute),
                  static_cast<unsigned>(s % kSecondsPerMinute));
  else
    std::snprintf(buf, sizeof buf, "%u:%02u", static_cast<unsigned>(s / kSecondsPerMinute),
                  static_cast<unsigned>(s % kSecondsPerMinute));
  return buf;
}

} // namespace

std::string ProgressText(const ProgressCounts &c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%" PRIu64 "/%" PRIu64 " files, %.1f of %.1f MiB", c.filesDone,
                c.filesTotal, c.bytesDone / kMiB, c.bytesTotal / kMiB);
  std::string text = buf;
  // Bytes above zero also keep the rate above zero, as the time left is divided by it.
  if (c.seconds >= kMinSecondsForRate && c.bytesDone > 0) {
    const double rate = c.bytesDone / c.seconds;
    std::snprintf(buf, sizeof buf, ", %.1f MiB/s", rate / kMiB);
    text += buf;
    // Unsigned, so the difference would wrap if more bytes were done than the total.
    const uint64_t left = c.bytesTotal > c.bytesDone ? c.bytesTotal - c.bytesDone : 0;
    text += ", " + Duration(left / rate) + " left";
  }
  return text;
}

bool IsTerminal(std::FILE *stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

ProgressLine::ProgressLine(std::FILE *stream, bool enabled) : stream_(stream), enabled_(enabled) {}

void ProgressLine::Update(const ProgressCounts &counts, bool force) {
  if (!enabled_)
    return;
  const Clock::time_point now = Clock::now();
  // A skipped call leaves lastDraw_ alone, so the interval runs from the last real draw.
  if (!force && lastDraw_ && now - *lastDraw_ < kRedrawEvery)
    return;
  lastDraw_ = now;
  const std::string text = ProgressText(counts);
  // Spaces over what is left of a longer line before: no terminal control
  // sequences, which not every console understands.
  const size_t pad = shown_ > text.size() ? shown_ - text.size() : 0;
  std::fprintf(stream_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
  // The padding left the cursor beyond the text; writing it again puts the cursor at its end.
  if (pad > 0)
    std::fprintf(stream_, "\r%s", text.c_str());
  std::fflush(stream_);
  shown_ = text.size();
}

void ProgressLine::Clear() {
  if (!enabled_ || shown_ == 0)
    return;
  std::fprintf(stream_, "\r%*s\r", static_cast<int>(shown_), "");
  std::fflush(stream_);
  shown_ = 0;
}

} // namespace ewphost
