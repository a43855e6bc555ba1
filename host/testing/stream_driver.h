// Runs a whole document through the filter the way a host does, for tests,
// fuzzers and benchmarks: the drive loop (host/core/drive.h) with a recording
// host, and a bound on the number of read calls so that a decoding fault
// cannot hang.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/core/filter_api.h"
#include "host/testing/recording_host.h"

namespace ewphost {

struct RunOptions {
  // Read calls made at most; a document that has not ended by then ends its
  // trace with "!read-limit".
  uint32_t maxReads = 100000;
  // Answers to BreakOut(1), cycled; empty answers 0 (one read runs to the end).
  // {1} stops every read at the first paragraph break.
  std::vector<int32_t> breakAnswers;
  // Where the open writes its FilterInfo; null for none.
  FilterInfo *info = nullptr;
};

// The whole trace of a document read from `file`, with a fresh host answering
// as options.breakAnswers say. A stream that cannot run, a refused document, a
// read limit or a bad read status end the trace with a line that says so:
//   !stream <reason>   !open <status>   !read-limit <reads>   !read-status
//   !user-words <count>
std::string ReadAll(const FilterApi &api, HostFile *file, const RunOptions &options = {});

// The same over bytes in memory, each host Read placing at most `readSize`
// bytes (0: all that was asked for).
std::string ReadAll(const FilterApi &api, std::span<const uint8_t> document, uint32_t readSize = 0,
                    const RunOptions &options = {});

// The host read sizes at which every case should give the same trace.
inline constexpr uint32_t kReadSizes[] = {1, 7, 2047, 2048, 2049, 0};

// "whole" or "by<n>", for test names and traces.
inline std::string ReadSizeName(uint32_t size) {
  return size == 0 ? std::string("whole") : "by" + std::to_string(size);
}

} // namespace ewphost
