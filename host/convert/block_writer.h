// The document as blocks, for the formats that have paragraphs, line breaks
// and tables of their own (Markdown, pandoc's document model) rather than a
// page: the grouping is done once here, and each format renders the blocks.
//
// The word processor has no space between paragraphs but the empty
// paragraphs its user typed, so a run of non-empty paragraphs is one block of
// lines, a line each; empty paragraphs separate blocks. Each line is styled
// characters (markdown_inline.h's ProseChar: bold, italic, underline,
// strikeout, highlight).
//
// Paragraphs that hold a tab are rows. Consecutive rows with as many cells
// each (the text between tabs) and a heading row, one that is all bold or
// underlined or is followed by a ruled line (a paragraph of rule characters,
// which then stands for the table's rule under its heading), form a table,
// its columns aligned as the tab stops of its first body row. Other rows are
// lines like the rest, their cells separated by a space that has the tab's
// style. A page break ends the block.
//
// Indents, justification and marks are not rendered.
//
// A paragraph is held (up to kMaxHeldBytes) to know what it is, and rows (up
// to kMaxRowBytes) to know whether they form a table. A longer paragraph
// without a tab so far is handed on in pieces of one line, each ending at a
// space where it can; rows past the bound are handed on as lines.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/convert/markdown_inline.h"
#include "host/convert/tab_layout.h"
#include "host/convert/writer.h"

namespace ewphost {

struct BlockRow {
  std::vector<std::vector<ProseChar>> cells;
  // Of the stop each cell starts at, the first Left: in a table's first
  // body row, whose stops align the table's columns (all Left elsewhere).
  std::vector<TabAlign> aligns;
  std::vector<uint8_t> tabBits; // the style of the tab before each cell; the first 0
  size_t bytes = 0;
};

// A table: rows[0] is the heading; columns from `firstColumn` on are shown
// (a first column empty in every row is left out), aligned as `aligns`.
struct BlockTable {
  const std::vector<BlockRow> &rows;
  size_t firstColumn;
  std::vector<TabAlign> aligns; // one per shown column
};

class BlockSink {
public:
  virtual ~BlockSink() = default;
  virtual void Begin(const DocumentInfo &info) = 0;
  // A line of the block being written (the first begins it); `continued`
  // when it is a piece of a line too long to hold and more of it follows.
  // Never blank, but for the last piece of such a line.
  virtual void Line(const std::vector<ProseChar> &chars, bool continued) = 0;
  // Whether the sink takes a whole line without styles as its UTF-8, by
  // PlainLine instead of Line: the writer then holds such a paragraph as it
  // came, and reads it into characters only when it must.
  virtual bool TakesPlainLines() const { return false; }
  // A line as Line has it (not continued), that has no styles, given as the
  // UTF-8 its characters were read from.
  virtual void PlainLine(std::string_view) {}
  // Ends the block of lines; called only after a Line or PlainLine.
  virtual void EndLines() = 0;
  virtual void Table(const BlockTable &table) = 0;
  virtual void PageBreak() = 0;
  virtual void End() = 0;
};

// The Writer that groups a document's paragraphs into blocks for `sink`.
std::unique_ptr<Writer> MakeBlockWriter(std::unique_ptr<BlockSink> sink);

} // namespace ewphost
