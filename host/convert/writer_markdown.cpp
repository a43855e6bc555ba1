// GitHub-flavoured CommonMark, from the blocks of block_writer.h. A block of
// lines is a paragraph, its lines joined by hard line breaks (a backslash at
// the line end); blocks are apart by a blank line. Each line is prose
// (markdown_inline.h: bold **, italic *, strikeout ~~, underline <u>,
// highlight <mark>, everything else escaped). A table is a pipe table, its
// delimiter row aligned as its columns; a page break is a thematic break.
#include <string>
#include <string_view>

#include "host/convert/block_writer.h"
#include "host/convert/markdown_inline.h"
#include "host/convert/writer.h"

namespace ewphost {
namespace {

constexpr std::string_view kThematicBreak = "---\n";
constexpr std::string_view kHardBreak = "\\\n";

std::string_view DelimiterCell(TabAlign align) {
  switch (align) {
  case TabAlign::Left:
    return " --- |";
  case TabAlign::Centre:
    return " :---: |";
  case TabAlign::Right:
  case TabAlign::Decimal:
    break;
  }
  return " ---: |";
}

class MarkdownBlocks : public BlockSink {
public:
  explicit MarkdownBlocks(OutputSink &out) : out_(out) {}

  void Begin(const DocumentInfo &) override {}

  void Line(const std::vector<ProseChar> &chars, bool continued) override {
    // Rendered into room kept from line to line.
    line_.clear();
    AppendProse(line_, chars, !continued, room_);
    Put(line_, continued);
  }

  bool TakesPlainLines() const override { return true; }
  void PlainLine(std::string_view utf8) override { Put(RenderPlainProse(utf8, room_), false); }

  void EndLines() override {
    if (lineOpen_)
      out_.Write("\n");
    lineOpen_ = false;
    inLine_ = false;
  }

  void Table(const BlockTable &table) override {
    StartBlock();
    for (size_t r = 0; r < table.rows.size(); ++r) {
      const BlockRow &row = table.rows[r];
      std::string line = "|";
      for (size_t c = table.firstColumn; c < row.cells.size(); ++c) {
        line += ' ';
        AppendProse(line, row.cells[c], true, room_);
        line += " |";
      }
      line += '\n';
      if (r == 0) {
        line += '|';
        for (TabAlign align : table.aligns)
          line += DelimiterCell(align);
        line += '\n';
      }
      out_.Write(line);
    }
  }

  void PageBreak() override {
    StartBlock();
    out_.Write(kThematicBreak);
  }

  void End() override {}

private:
  // A rendered line of the block, or a piece of one.
  void Put(std::string_view text, bool continued) {
    if (!inLine_) {
      if (text.empty())
        return;
      if (lineOpen_)
        out_.Write(kHardBreak);
      else
        StartBlock();
      lineOpen_ = true;
    }
    out_.Write(text);
    inLine_ = continued;
  }

  // A blank line before every block but the first.
  void StartBlock() {
    if (wroteAny_)
      out_.Write("\n");
    wroteAny_ = true;
  }

  OutputSink &out_;
  bool wroteAny_ = false;
  std::string line_;       // the line Line renders
  std::vector<char> room_; // AppendProse's and RenderPlainProse's
  bool lineOpen_ = false;  // a line of the block written, its end not yet
  bool inLine_ = false;    // that line goes on in the next piece
};

} // namespace

std::unique_ptr<Writer> MakeMarkdownWriter(OutputSink &out) {
  return MakeBlockWriter(std::make_unique<MarkdownBlocks>(out));
}

} // namespace ewphost
