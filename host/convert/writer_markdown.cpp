// GitHub-flavoured CommonMark. The word processor has no space between
// paragraphs but the empty paragraphs its user typed, so a run of non-empty
// paragraphs is one Markdown paragraph, a line each, joined by hard line
// breaks (a backslash at the line end); empty paragraphs separate them. Each
// line is prose (markdown_inline.h: bold **, italic *, strikeout ~~,
// underline <u>, highlight <mark>, everything else escaped).
//
// Paragraphs that hold a tab are rows. Consecutive rows with as many cells
// each (the text between tabs) and a heading row, one that is all bold or
// underlined or is followed by a ruled line (a paragraph of rule characters,
// which then stands for the table's delimiter row), form a pipe table, its
// columns aligned as the tab stops of its first body row. Other rows are
// lines like the rest, their cells separated by a space. A page break is a
// thematic break (---) between blocks.
//
// Indents, justification and marks have no Markdown form and are not shown.
//
// The writer holds one paragraph back (up to kMaxHeldBytes) to know what it
// is, and rows (up to kMaxRowBytes) to know whether they form a table. A
// longer paragraph without a tab so far is written on as prose, its styles as
// tags and any later tab as a space; rows past the bound are written as lines.
#include <string>
#include <vector>

#include "host/convert/inline_stack.h"
#include "host/convert/markdown_inline.h"
#include "host/convert/tab_layout.h"
#include "host/convert/writer.h"
#include "host/core/utf8.h"

namespace ewphost {
namespace {

constexpr size_t kMaxHeldBytes = 256 * 1024;
constexpr size_t kMaxRowBytes = 1024 * 1024;
constexpr std::string_view kThematicBreak = "---\n";
constexpr std::string_view kHardBreak = "\\\n";
constexpr size_t kMinRuleChars = 3;

struct StyleBit {
  Attribute attribute;
  uint8_t bit;
};
constexpr StyleBit kStyleBits[] = {
    {Attribute::Bold, kProseStrong},         {Attribute::Italic, kProseEmphasis},
    {Attribute::Underline, kProseUnderline}, {Attribute::Strikeout, kProseStrike},
    {Attribute::Highlight, kProseHighlight},
};
// In nesting order, for prose written as it comes.
constexpr Attribute kShown[] = {Attribute::Bold, Attribute::Italic, Attribute::Underline,
                                Attribute::Strikeout, Attribute::Highlight};

uint8_t BitsOf(const InlineStyle &style) {
  uint8_t bits = 0;
  for (const StyleBit &s : kStyleBits)
    if (style.attributes.Has(s.attribute))
      bits |= s.bit;
  return bits;
}

uint8_t BitOf(Attribute a) {
  for (const StyleBit &s : kStyleBits)
    if (s.attribute == a)
      return s.bit;
  return 0;
}

void AppendChars(std::vector<ProseChar> &chars, std::string_view utf8, uint8_t bits) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    const std::optional<char32_t> c = DecodeUtf8(utf8, &pos);
    if (!c)
      pos = start + 1;
    chars.push_back({c.value_or(kReplacementChar), bits});
  }
}

bool IsSpace(char32_t c) { return c == U' ' || c == 0x00A0; }

bool IsBlank(const std::vector<ProseChar> &chars) {
  for (const ProseChar &c : chars)
    if (!IsSpace(c.cp))
      return false;
  return true;
}

// A line drawn with rule characters, such as one under a table's heading.
bool IsRule(const std::vector<ProseChar> &chars) {
  size_t count = 0;
  for (const ProseChar &c : chars) {
    if (IsSpace(c.cp))
      continue;
    const bool boxDrawing = c.cp >= 0x2500 && c.cp <= 0x257F;
    if (!boxDrawing && c.cp != U'-' && c.cp != U'=' && c.cp != U'_')
      return false;
    ++count;
  }
  return count >= kMinRuleChars;
}

// Every visible character of the row bold or underlined.
bool IsHeading(const std::vector<std::vector<ProseChar>> &cells) {
  bool any = false;
  for (const std::vector<ProseChar> &cell : cells)
    for (const ProseChar &c : cell) {
      if (IsSpace(c.cp))
        continue;
      if ((c.emphasis & (kProseStrong | kProseUnderline)) == 0)
        return false;
      any = true;
    }
  return any;
}

// Passes output on and discards it: the column count of a row is all that
// is wanted of its layout.
class NullSink : public OutputSink {
public:
  void Write(std::string_view) override {}
};

struct Row {
  std::vector<std::vector<ProseChar>> cells;
  std::vector<TabAlign> aligns; // of the stop each cell starts at; the first Left
  std::vector<uint8_t> tabBits; // the style of the tab before each cell; the first 0
  size_t bytes = 0;
};

bool IsBlank(const Row &row) {
  for (const std::vector<ProseChar> &cell : row.cells)
    if (!IsBlank(cell))
      return false;
  return true;
}

InlineStyle StyleOfBits(uint8_t bits) {
  InlineStyle style;
  for (const StyleBit &s : kStyleBits)
    style.attributes.Set(s.attribute, (bits & s.bit) != 0);
  return style;
}

class MarkdownWriter : public Writer {
public:
  explicit MarkdownWriter(OutputSink &out) : out_(out), layout_(null_) {}

  void BeginDocument(const DocumentInfo &) override {}

  void BeginParagraph(const ParagraphStyle &style) override {
    style_ = style;
    StartHeld();
  }

  void Text(std::string_view utf8, const InlineStyle &style) override {
    if (mode_ == Mode::Prose) {
      StreamProse(std::string(utf8), style);
      return;
    }
    AppendChars(para_.cells.back(), utf8, BitsOf(style));
    layout_.Text(utf8, utf8);
    para_.bytes += utf8.size() * sizeof(ProseChar);
    if (para_.bytes > kMaxHeldBytes && para_.cells.size() == 1)
      StartStreamingProse();
  }

  void Tab(std::span<const TabStop> stops, const InlineStyle &style) override {
    if (mode_ == Mode::Prose) {
      StreamProse(" ", style);
      return;
    }
    const TabStop *stop = layout_.Tab(stops);
    para_.cells.emplace_back();
    para_.aligns.push_back(stop ? stop->align : TabAlign::Left);
    para_.tabBits.push_back(BitsOf(style));
  }

  void PageBreak(bool insideParagraph) override {
    if (insideParagraph)
      EndParagraph();
    WriteThematicBreak();
    if (insideParagraph)
      StartHeld();
  }

  void EndParagraph() override {
    if (mode_ == Mode::Prose) {
      stack_.CloseAll([this](const InlineElement &e) { CloseTag(e); });
    } else if (IsBlank(para_)) {
      EndBlock();
    } else if (para_.cells.size() > 1) {
      AddRow();
    } else if (rows_.size() == 1 && !rule_ && IsRule(para_.cells[0])) {
      rule_ = std::move(para_.cells[0]);
    } else {
      FlushRows();
      AddLine(RenderProse(para_.cells[0]));
    }
    mode_ = Mode::Held;
    para_ = Row{};
  }

  void EndDocument() override { EndBlock(); }

private:
  enum class Mode : uint8_t { Held, Prose };

  void StartHeld() {
    mode_ = Mode::Held;
    para_ = Row{};
    para_.cells.emplace_back();
    para_.aligns.push_back(TabAlign::Left);
    para_.tabBits.push_back(0);
    layout_.EndLine();
    layout_.BeginLine(style_.indentColumns);
  }

  // ---- Lines and blocks ----

  // A line of the paragraph being written; the first one begins a block.
  void AddLine(const std::string &line) {
    if (line.empty())
      return;
    BeginLine();
    out_.Write(line);
  }

  void BeginLine() {
    if (lineOpen_)
      out_.Write(kHardBreak);
    else if (wroteAny_)
      out_.Write("\n");
    lineOpen_ = true;
    wroteAny_ = true;
  }

  void CloseLines() {
    if (lineOpen_)
      out_.Write("\n");
    lineOpen_ = false;
  }

  void EndBlock() {
    FlushRows();
    CloseLines();
  }

  void WriteThematicBreak() {
    EndBlock();
    if (wroteAny_)
      out_.Write("\n");
    out_.Write(kThematicBreak);
    wroteAny_ = true;
  }

  // ---- Rows ----

  void AddRow() {
    rowBytes_ += para_.bytes;
    rows_.push_back(std::move(para_));
    if (rowBytes_ > kMaxRowBytes)
      WriteRowsAsLines();
  }

  void FlushRows() {
    if (rows_.empty())
      return;
    if (FormTable())
      WriteTable();
    else
      WriteRowsAsLines();
  }

  void ClearRows() {
    rows_.clear();
    rule_.reset();
    rowBytes_ = 0;
  }

  // Whether the first column is empty in every row (rows that begin with a
  // tab), and so left out.
  bool FirstColumnEmpty() const {
    for (const Row &row : rows_)
      if (!IsBlank(row.cells[0]))
        return false;
    return true;
  }

  bool FormTable() const {
    if (rows_.size() < 2)
      return false;
    const size_t cells = rows_[0].cells.size();
    for (const Row &row : rows_)
      if (row.cells.size() != cells)
        return false;
    if (cells - (FirstColumnEmpty() ? 1 : 0) < 2)
      return false;
    return rule_ || IsHeading(rows_[0].cells);
  }

  void WriteTable() {
    CloseLines();
    if (wroteAny_)
      out_.Write("\n");
    const size_t first = FirstColumnEmpty() ? 1 : 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
      WriteTableRow(rows_[r], first);
      if (r == 0)
        WriteDelimiterRow(rows_[1], first);
    }
    wroteAny_ = true;
    ClearRows();
  }

  void WriteTableRow(const Row &row, size_t first) {
    std::string line = "|";
    for (size_t c = first; c < row.cells.size(); ++c) {
      line += ' ';
      line += RenderProse(row.cells[c]);
      line += " |";
    }
    line += '\n';
    out_.Write(line);
  }

  void WriteDelimiterRow(const Row &row, size_t first) {
    std::string line = "|";
    for (size_t c = first; c < row.cells.size(); ++c) {
      switch (row.aligns[c]) {
      case TabAlign::Left:
        line += " --- |";
        break;
      case TabAlign::Centre:
        line += " :---: |";
        break;
      case TabAlign::Right:
      case TabAlign::Decimal:
        line += " ---: |";
        break;
      }
    }
    line += '\n';
    out_.Write(line);
  }

  void WriteRowsAsLines() {
    for (size_t r = 0; r < rows_.size(); ++r) {
      WriteRowAsLine(rows_[r]);
      if (r == 0 && rule_)
        AddLine(RenderProse(*rule_));
    }
    ClearRows();
  }

  // The cells with a space for each tab that separates two of them.
  void WriteRowAsLine(const Row &row) {
    std::vector<ProseChar> chars;
    for (size_t c = 0; c < row.cells.size(); ++c) {
      if (IsBlank(row.cells[c]))
        continue;
      if (!chars.empty())
        chars.push_back({U' ', row.tabBits[c]});
      chars.insert(chars.end(), row.cells[c].begin(), row.cells[c].end());
    }
    AddLine(RenderProse(chars));
  }

  // ---- A paragraph too long to hold ----

  void StartStreamingProse() {
    FlushRows();
    mode_ = Mode::Prose;
    atLineStart_ = true;
    // What was held is written as the rest will be, its styles as tags.
    const std::vector<ProseChar> held = std::move(para_.cells[0]);
    para_ = Row{};
    std::string run;
    for (size_t i = 0; i < held.size(); ++i) {
      AppendUtf8(run, held[i].cp);
      if (i + 1 == held.size() || held[i + 1].emphasis != held[i].emphasis) {
        StreamProse(run, StyleOfBits(held[i].emphasis));
        run.clear();
      }
    }
  }

  void StreamProse(const std::string &utf8, const InlineStyle &style) {
    std::string text;
    if (atLineStart_) {
      std::vector<ProseChar> chars;
      AppendChars(chars, utf8, 0);
      text = RenderProse(chars, false);
      if (text.empty())
        return;
      BeginLine();
      atLineStart_ = false;
    } else {
      text = EscapeProse(utf8);
    }
    stack_.MoveTo(
        ElementsOf(style, kShown, false), [this](const InlineElement &e) { CloseTag(e); },
        [this](const InlineElement &e) { out_.Write(ProseTag(BitOf(e.attribute), true)); });
    out_.Write(text);
  }

  void CloseTag(const InlineElement &e) { out_.Write(ProseTag(BitOf(e.attribute), false)); }

  OutputSink &out_;
  NullSink null_;
  TabLayout layout_;
  InlineStack stack_;
  ParagraphStyle style_;
  Mode mode_ = Mode::Held;
  Row para_;
  std::vector<Row> rows_;
  std::optional<std::vector<ProseChar>> rule_; // under the first row
  size_t rowBytes_ = 0;
  bool lineOpen_ = false; // a line of a paragraph written, its end not yet
  bool wroteAny_ = false;
  bool atLineStart_ = true;
};

} // namespace

std::unique_ptr<Writer> MakeMarkdownWriter(OutputSink &out) {
  return std::make_unique<MarkdownWriter>(out);
}

} // namespace ewphost
