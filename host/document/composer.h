// The document composer (namespace ewphost::compose): a model of an "Enable
// Word Processor 3.x" document (rulers, paragraphs of text with tabs, runs,
// indents and attributes, marks, page breaks) written out as a valid
// document, record by record (expected_calls.h makes the calls a host must
// receive when the filter reads it back).
//
// How the model becomes records:
//   - the file header points past `startOffset - 6` bytes of zeros to the
//     first record; the records end with the end-of-text pattern;
//   - a ruler is one ruler record whose line has one byte per column from 0
//     to the right margin: 'L' at the left margin, 'J' (justified) or 'R' at
//     the right margin, 'T' for a left stop, 'N' for a decimal stop, a run of
//     one '^' for a centre stop, and '.' (in runs where long) elsewhere; a left
//     or centre stop on a margin's column is a run of none of 'X' or '^' just
//     before the margin's letter. It is written so that the filter rebuilds
//     the same stops when it returns to a remembered place (no stop right of
//     the right margin, no decimal stop on a margin);
//   - a paragraph is wrapped at spaces and tabs into line records no wider
//     than the ruler's text width; every line but the last has flags
//     kLineContinues, the last kEndsParagraph (doc_bytes.h says why). An empty
//     paragraph is one empty record: a blank line;
//   - repeated characters (four or more) become runs; characters that cannot
//     stand as a single text byte are runs of one;
//   - attributes: codes only add attributes and one code takes them all away,
//     so switching one off while others stay on is "all off" then "on" again
//     for the rest (the host sees those calls);
//   - a paragraph's indent is an indent item at its start; a paragraph without
//     one that follows an indented one starts with indent 0;
//   - a mark and a page break are special records (types 1 and 3, and 10);
//     inside a paragraph they end the line record they fall in, which then
//     continues the paragraph.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/core/attributes.h"

namespace ewphost::compose {

enum class TabKind : uint8_t { Left, Centre, Decimal };

struct TabStop {
  int column = 0;
  TabKind kind = TabKind::Left;
  friend bool operator==(const TabStop &, const TabStop &) = default;
};

struct RulerSpec {
  int left = 0;   // column of the left margin
  int right = 80; // column of the right margin, at most 255
  bool justify = false;
  std::vector<TabStop> tabs; // any order; written in column order
  friend bool operator==(const RulerSpec &, const RulerSpec &) = default;
};

// Mark kinds: the two kinds of special record that open and close a mark.
inline constexpr int kMarkKind1 = 1;
inline constexpr int kMarkKind2 = 2;

// One piece of a paragraph.
struct Inline {
  enum class Kind : uint8_t { Text, Tab, Run, Indent, AttrOn, AttrOff, MarkBegin, MarkEnd, Page };
  Kind kind = Kind::Text;
  std::string text;      // Text: character codes as the host receives them (code page 437)
  int count = 0;         // Run: repeats (any number); Indent: columns past the left margin;
                         // MarkBegin: the mark kind
  uint8_t ch = 0;        // Run: the character (0x09 is a tab)
  Attribute attribute{}; // AttrOn, AttrOff

  static Inline Chars(std::string codes);
  static Inline TabItem();
  static Inline RunOf(int count, uint8_t ch);
  static Inline IndentBy(int columns);
  static Inline On(Attribute a);
  static Inline Off(Attribute a);
  static Inline Mark(int kind = kMarkKind1);
  static Inline EndMark();
  static Inline PageBreak();
};

struct Paragraph {
  int indent = 0; // columns past the left margin for the whole paragraph
  std::vector<Inline> items;
};

struct PageBreak {};

struct Mark {
  bool begin = true;
  int kind = kMarkKind1; // for begin
};

using Block = std::variant<RulerSpec, Paragraph, PageBreak, Mark>;

struct ComposeOptions {
  uint16_t startOffset = 262; // position of the first record, 6 or more
  uint8_t byte5 = 0;          // file header byte 5, below 64
  // Lines after a line with the same flags get a one-byte continuation header.
  bool continuationHeaders = false;
  // Four or more equal characters in a row become a run.
  bool compressRuns = true;
};

struct Document {
  ComposeOptions options;
  std::vector<Block> blocks;
};

// A decoded text item as the composer wrote it.
struct TextItem {
  enum class Kind : uint8_t { Char, Tab, Run, Indent, Attr };
  Kind kind = Kind::Char;
  uint8_t a = 0; // Char: the code; Run: count; Indent: columns; Attr: the code
  uint8_t b = 0; // Run: the character
};

// What the composer wrote, record by record.
struct ComposedRecord {
  enum class Kind : uint8_t { Ruler, Line, Special, End };
  Kind kind = Kind::Line;
  size_t offset = 0;           // of the record header
  RulerSpec ruler;             // Ruler: as written (stops in column order)
  std::vector<TextItem> items; // Line
  bool endsParagraph = false;  // Line
  uint8_t specialType = 0;     // Special
  uint32_t afterTypeByte = 0;  // Special: the position after the type byte
};

struct Composed {
  std::vector<uint8_t> bytes;
  std::vector<ComposedRecord> records;
};

// ---- Streaming: a document of any size in a fixed amount of memory -------

// Receives a composed document as it is made: its bytes in order, and each
// record once its bytes have been placed.
class ComposeSink {
public:
  virtual ~ComposeSink() = default;
  virtual void Bytes(std::span<const uint8_t> bytes) = 0;
  virtual void Record(const ComposedRecord &record) = 0;
};

// Composes block by block, keeping only the state the next block needs.
// Begin, then Add for each block in order, then End; after a failed call
// the document is incomplete and the composer of no further use.
class StreamComposer {
public:
  StreamComposer(const ComposeOptions &options, ComposeSink &sink);
  ~StreamComposer();
  StreamComposer(const StreamComposer &) = delete;
  StreamComposer &operator=(const StreamComposer &) = delete;

  bool Begin(std::string *error);
  bool Add(const Block &block, std::string *error);
  void End();

private:
  class Composer;
  std::unique_ptr<Composer> composer_;
};

// ---- Whole documents in memory ---------------------------------------------

// Writes the document; false with the reason in *error for a model that no
// document can hold (a mark closed that is not open, a tab stop at the right
// margin, a margin beyond column 255, ...).
bool Compose(const Document &document, Composed *out, std::string *error);

} // namespace ewphost::compose
