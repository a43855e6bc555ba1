// The report of a batch: one JSON object a line for every input, in the
// order of the inputs, for an archivist to keep beside the converted files.
//
//   {"path":"in/a.ewp","output":"out/a.txt","status":"converted","exit":0,
//    "bytes_in":1234,"bytes_out":987,"characters":864,"paragraphs":29,
//    "sha256_in":"…","sha256_out":"…","message":""}
//
// A value that does not exist for an input (no output was written, nothing
// was counted) is null. Paths that are not valid UTF-8 have each bad byte
// replaced by U+FFFD, since JSON text is UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ewphost {

enum class BatchStatus : uint8_t { Converted, Damaged, Refused, Failed };

std::string_view BatchStatusName(BatchStatus status);

struct ReportEntry {
  std::string path;
  std::optional<std::string> output;
  BatchStatus status = BatchStatus::Failed;
  int exitStatus = 0;
  std::optional<uint64_t> bytesIn;
  std::optional<uint64_t> bytesOut;
  std::optional<uint64_t> characters;
  std::optional<uint64_t> paragraphs;
  std::optional<std::string> sha256In;
  std::optional<std::string> sha256Out;
  std::string message; // what was said about the input on standard error, if anything
};

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// The entry's line, with its line end.
std::string ReportLine(const ReportEntry &entry);

} // namespace ewphost
