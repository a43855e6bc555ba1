// Running a batch of conversions: each input converted on one of several
// threads, and everything said about it (its messages, its output to
// standard output, its report line) told on the calling thread in the order
// of the inputs, between redraws of the progress line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/convert/batch_report.h"

namespace ewphost {

struct BatchResult {
  ReportEntry entry;          // entry.message: the lines for standard error, if any
  std::string standardOutput; // what goes to standard output, if anything
};

struct BatchRunOptions {
  unsigned threads = 1;
  size_t window = 0; // results waiting at most (ordered_runner.h); 0: its default
  bool progress = false; // draw the progress line on `messages`
  std::FILE *messages = stderr;
  std::FILE *output = stdout;
  std::FILE *report = nullptr; // one JSON line per input, when wanted
  // Written between two inputs' standard output (not before the first that
  // has any), so that their documents stay apart.
  std::string_view separator;
  // Combines two exit statuses into that of the batch; empty: the highest.
  std::function<int(int, int)> worse;
};

// Converts input i by convert(i) for every i, `inputBytes[i]` being its
// size for the progress line, and returns the batch's exit status (the
// worst of the inputs', starting from `status`).
int RunBatch(const std::vector<uint64_t> &inputBytes, int status, const BatchRunOptions &options,
             const std::function<BatchResult(size_t)> &convert);

} // namespace ewphost
