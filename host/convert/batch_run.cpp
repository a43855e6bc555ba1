/*
 * Runs a batch through RunInOrder and handles each result in one callback, which writes the
 * output, message and report line, then folds in the exit status and advances the progress counts.
 * Ticks redraw from those same counts between results.
 */
#include "host/convert/batch_run.h"

#include <chrono>

#include "host/convert/ordered_runner.h"
#include "host/convert/progress_line.h"

namespace ewphost {

int RunBatch(const std::vector<uint64_t> &inputBytes, int status, const BatchRunOptions &options,
             const std::function<BatchResult(size_t)> &convert) {
  // Without a caller's ranking, the larger exit status wins.
  const auto worse = [&](int a, int b) {
    return options.worse ? options.worse(a, b) : (a > b ? a : b);
  };
  ProgressCounts counts;
  counts.filesTotal = inputBytes.size();
  for (uint64_t b : inputBytes)
    counts.bytesTotal += b;
  ProgressLine progress(options.messages, options.progress);
  const auto start = std::chrono::steady_clock::now();
  auto redraw = [&](bool force) {
    counts.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.Update(counts, force);
  };

  bool wroteOutput = false;
  OrderedRunOptions run;
  run.threads = options.threads;
  run.window = options.window;
  run.onTick = [&] { redraw(false); };
  RunInOrder<BatchResult>(inputBytes.size(), run, convert, [&](size_t i, BatchResult &&r) {
    // The progress line shares the message stream, so it is removed before other text is written.
    if (!r.entry.message.empty() || !r.standardOutput.empty())
      progress.Clear();
    if (!r.standardOutput.empty()) {
      // The separator goes between non-empty outputs: "a", "" and "b" give a, separator, b.
      if (wroteOutput)
        std::fwrite(options.separator.data(), 1, options.separator.size(), options.output);
      wroteOutput = true;
      std::fwrite(r.standardOutput.data(), 1, r.standardOutput.size(), options.output);
      std::fflush(options.output);
    }
    if (!r.entry.message.empty()) {
      std::fputs(r.entry.message.c_str(), options.messages);
      std::fputc('\n', options.messages);
      std::fflush(options.messages);
    }
    if (options.report) {
      const std::string line = ReportLine(r.entry);
      std::fwrite(line.data(), 1, line.size(), options.report);
    }
    // Starts from the caller's status, so an earlier problem carries into the result.
    status = worse(status, r.entry.exitStatus);
    ++counts.filesDone;
    // Uses the size counted into bytesTotal, so the two sums agree at the end.
    counts.bytesDone += inputBytes[i];
    redraw(!r.entry.message.empty());
  });
  progress.Clear();
  return status;
}

} // namespace ewphost
