// Counts the records of a document by walking their headers, each record's
// body taken as long as its header says, from the first record to the
// end-of-text mark. This reads the layout of the file only; what the filter
// makes of the records is the filter's business. ewpconv --info reports it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace ewphost {

struct RecordWalk {
  uint64_t records = 0;   // headers read, the end-of-text mark not counted
  bool endOfText = false; // the walk ended at the end-of-text mark
  bool brokeOff = false;  // the data ran out first (inside a header or a body)
};

// Walks `stream` from the record header at `firstRecord`. Reads the stream
// through; its position afterwards is unspecified.
RecordWalk WalkRecords(std::FILE *stream, uint32_t firstRecord);

} // namespace ewphost
