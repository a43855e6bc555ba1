// Tells a document from a file that is not one, by the file's structure.
// The filter opens any file whose header byte 5 is below 64, so a text file,
// a picture or a program "opens" and gives garbage; the converter asks this
// check first. README.md ("Which files are documents") states the rule:
//
//   - the file holds the six-byte file header, whose byte 5 is below 64;
//   - the first record lies after the header and inside the file;
//   - a marked record header (its second byte the marker 0xFF) begins
//     there, or follows the plain headers that begin there;
//   - from there the records walk (record_walk.h) to the end-of-text mark or
//     to the file's end, and every record is one a document can hold: a
//     length below 0x8000, no more text than body;
//   - the text of the records, rulers included, is made of characters and
//     items: at most one item in kMaxEmptyItemShare is a control code that
//     carries nothing (the filter drops it), and at most one in
//     kMaxLineEndShare is a line end (CR or LF): a document keeps its lines
//     as records, a text file ends them with these.
//
// A document whose records reach the file's end without the end-of-text mark
// is a document still, broken off (damaged or cut short).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace ewphost {

enum class DocumentVerdict : uint8_t {
  Whole,        // a document, ending at its end-of-text mark
  BrokenOff,    // a document whose data run out before its end-of-text mark
  NotADocument, // see the flaw
};

enum class DocumentFlaw : uint8_t {
  None,
  ShorterThanHeader,   // fewer bytes than the file header
  HeaderByte5,         // header byte 5 is 64 or more (the filter refuses it too)
  FirstRecordInHeader, // the first record would lie inside the file header
  FirstRecordPastEnd,  // ... at or past the file's end
  FirstHeaderCut,      // the file ends one byte into its first record
  FirstRecordUnmarked, // plain headers from the first record to the end, no marked one
  NegativeLength,      // a record length of 0x8000 or more
  TextPastBody,        // a record with more text than body
  EmptyCodesInText,    // too many text items that carry nothing
  LineEndsInText,      // too many line-end characters in the text
  BrokenOffBeforeText, // the data run out before any text
};

// Text items that may carry nothing: at most one in this many.
inline constexpr uint64_t kMaxEmptyItemShare = 32;
// Line ends (CR, LF) in the text: at most one in this many items.
inline constexpr uint64_t kMaxLineEndShare = 256;

struct DocumentCheck {
  DocumentVerdict verdict = DocumentVerdict::NotADocument;
  DocumentFlaw flaw = DocumentFlaw::None;
  uint64_t size = 0;        // of the file
  uint32_t firstRecord = 0; // where the header says the records begin
  bool markedSeen = false;  // a marked record header was met
  uint64_t records = 0;     // the records walked
  uint64_t textItems = 0;   // the text items seen, and of them those that carry nothing
  uint64_t emptyItems = 0;
  uint64_t lineEnds = 0;    // the empty items that are CR or LF
  // Where the flaw lies (the record's offset), or for BrokenOff where the
  // record that is cut off begins (`size` when the data end between records).
  uint64_t at = 0;
  int64_t value = 0; // the flaw's number: header byte 5, a length, a text count
  int64_t limit = 0; // what the number is held against: a body's length
};

// Checks the file in `stream` (binary, seekable); its position afterwards is
// unspecified. A stream that cannot be read counts as an empty file.
DocumentCheck CheckDocument(std::FILE *stream);
// The same over a whole file in memory.
DocumentCheck CheckDocument(std::span<const uint8_t> file);

// For a user: why the file does not look like a document ("" for one that does).
std::string WhyNotADocument(const DocumentCheck &check);
// For a user: where a broken-off document breaks off ("" for one that does not).
std::string WhereItBreaksOff(const DocumentCheck &check);

} // namespace ewphost
