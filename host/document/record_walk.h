// Walks the records of a document by their headers, each record's body taken
// as long as its header says, from the first record to the end-of-text mark
// or to where the data run out. This reads the layout of the file only; what
// the filter makes of the records is the filter's business. ewpconv --info
// counts the records with it, and the document check (document_check.h)
// looks at every record it meets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace ewphost {

// One record header as the walk read it.
struct RecordHeader {
  enum class Form : uint8_t {
    Plain,        // one byte, flags and length at once (before any marked header)
    Marked,       // flags, the marker byte, the length (and a count or a high byte)
    Continuation, // the length alone, under the flags of the last marked header
  };
  uint64_t offset = 0; // of the header's first byte
  Form form = Form::Plain;
  uint8_t flags = 0;     // the flags in force for this record
  bool skip = false;     // a record to pass over (a skip record or its continuation)
  int32_t length = 0;    // of the body, a signed 16-bit value: negative is possible
  int32_t textLength = 0; // the body's first bytes that are text
};

// Sees what a walk meets. Both calls may stop the walk by answering false.
class RecordVisitor {
public:
  virtual ~RecordVisitor() = default;
  // A header read whole; its body follows.
  virtual bool Record(const RecordHeader &header) = 0;
  // The text of the record `header`, just announced: its first textLength
  // body bytes, those of them that lie inside the body and the file. The
  // bytes may be the walk's own buffer: they last until the call returns.
  // The kTextReadAhead bytes after them may be read too; they are no part
  // of the text, and may lie outside the file.
  virtual bool Text(const RecordHeader &header, std::span<const uint8_t> text) = 0;
};

// Bytes after every text the walk gives that its visitor may read, so that a
// test of a block of bytes at once may begin at any byte of the text.
inline constexpr size_t kTextReadAhead = 16;

// A walk reads a stream in blocks of this many bytes, each ending at a
// multiple of it in the file.
inline constexpr size_t kWalkReadBytes = 64 * 1024;

struct RecordWalk {
  uint64_t records = 0;    // headers read whole, the end-of-text mark not counted
  bool endOfText = false;  // the walk ended at the end-of-text mark
  bool brokeOff = false;   // the data ran out first (inside a header or a body, or before one)
  bool stopped = false;    // the visitor stopped the walk
  uint64_t lastRecord = 0; // where the last header the walk began stands
  uint64_t end = 0;        // where the walk ended: after the mark, or where the data ran out
};

// Walks `stream` from the record header at `firstRecord`. Reads the stream
// through; its position afterwards is unspecified.
RecordWalk WalkRecords(std::FILE *stream, uint32_t firstRecord, RecordVisitor *visitor = nullptr);
// The same over bytes in memory, the whole file.
RecordWalk WalkRecords(std::span<const uint8_t> file, uint32_t firstRecord,
                       RecordVisitor *visitor = nullptr);

// The filter ends a document at its end-of-text mark, or where the data run
// out, which only a damaged file does. True when the bytes of `stream` just
// before `end`, where the reading stopped, are the mark.
bool EndsAtEndOfText(std::FILE *stream, uint32_t end);
// The same over bytes in memory, the whole file.
bool EndsAtEndOfText(std::span<const uint8_t> file, uint32_t end);

} // namespace ewphost
