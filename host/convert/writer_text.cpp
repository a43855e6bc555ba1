// Plain UTF-8 text, laid out as a monospace page would show it: paragraphs
// wrapped to the width, the indent as leading spaces (none on an empty line),
// tabs expanded to the tab stops in force, a page break as a form feed on a
// line of its own. Attributes and marks are not shown.
//
// Wrapping (width > 0):
//   prose              broken at spaces, a word longer than the line broken
//                      inside (but a ruled line, rule_line.h, which runs on
//                      whole); every line starts at the indent; a justified
//                      paragraph's lines but its last are filled out to the
//                      width by widening its spaces;
//   tab-laid lines     never broken, except that when the last tab goes to a
//                      left stop, the text after it wraps with its lines
//                      starting at that stop (a hanging first line: "a)  ..."),
//                      unless the stop leaves too little room and lies past
//                      the middle of the width;
//   a centred line     (a paragraph that is one tab to a centre stop and its
//                      text) too long for the width is filled into lines each
//                      centred on the stop, or on the middle of the width when
//                      the stop lies past it, as far as the width allows.
// A line that cannot be broken runs past the width. What is held for a line
// is bounded (kMaxLineBytes); past that, a line laid out by tabs is written
// as it stands and the text goes on from there.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/convert/line_buffer.h"
#include "host/convert/rule_line.h"
#include "host/convert/tab_layout.h"
#include "host/convert/text_wrap.h"
#include "host/convert/writer.h"

namespace ewphost {
namespace {

constexpr std::string_view kPageBreakLine = "\f\n";
constexpr std::string_view kLineEnd = "\n";
static_assert(kLineEnd.size() == 1, "a line end takes the place of the space a line breaks at");
constexpr size_t kMaxLineBytes = 16 * 1024;
// The most room TextBytes takes from the sink for the lines it cuts.
constexpr size_t kMaxLinesRoom = 8 * kMaxLineBytes;
// A line never gets narrower than this (or the width, when that is less),
// however deep its indent or hanging stop: the width gives way instead.
constexpr int32_t kMinLineColumns = 20;

class TextWriter : public Writer {
public:
  TextWriter(OutputSink &out, int32_t width) : out_(out), width_(width), layout_(line_) {}

  void BeginDocument(const DocumentInfo &) override {}

  void BeginParagraph(const ParagraphStyle &style) override {
    // Worked out before the stores, which could be stores into what it reads.
    const bool takesBytes = TakesLineStart(style.justified);
    indent_ = style.indentColumns;
    justified_ = style.justified;
    StartLine(indent_);
    hang_ = indent_;
    hasContent_ = false;
    brokeInside_ = false;
    rule_ = {};
    SetTakesBytesNow(takesBytes);
  }

  // A table's cell and tab, on a line laid out by tabs with room for them,
  // are taken in line without a call (so without registers to save), and a
  // decimal cell by the layout's call that needs no frame; all else, and
  // whatever does not fit, the rest of Text and Tab. A line is Tabbed only
  // after a tab, so it has content; with room for a tab's spaces and a word
  // past the line, no cell so taken brings the line past kMaxLineBytes.
  void Text(std::string_view utf8, const InlineStyle &style) override {
    if (mode_ == Mode::Tabbed && width_ > 0 && rule_.Spoilt() &&
        line_.size() + LineBuffer::kSpaceBlock + kWordBytes <= kMaxLineBytes) {
      if (layout_.holding()) {
        HeldCell(utf8, style);
        return;
      }
      if (layout_.TextInRoom(utf8))
        return;
    }
    TextRest(utf8, style);
  }

  // Prose is wrapped in the document's bytes, a character each, so that
  // where a line breaks is found without counting what continues a
  // character, and each whole line is converted once, straight into what
  // is written; what is left of the text is held, as Text holds it.
  // The listener hands on bytes only while TakesBytesNow, but they may
  // come at any time, and what they begin with or how deep the indent is
  // may still send them the way of Text.
  void TextBytes(std::span<const uint8_t> bytes, const Utf8Table &table,
                 const InlineStyle &style) override {
    const size_t most = RoomForLines(bytes.size());
    if (most == 0 || !WrapsBytes(bytes[0])) {
      scratch_.clear();
      scratch_.AppendUtf8Of(table, bytes.data(), bytes.size());
      Text(scratch_.view(), style);
      return;
    }
    hasContent_ = true;
    if (!rule_.Spoilt())
      rule_.Add(std::string_view(reinterpret_cast<const char *>(bytes.data()), 1));
    const uint8_t *const text = bytes.data();
    const size_t count = bytes.size();
    size_t from = 0;
    bool fits = false;
    // The line's place, kept here rather than in the writer while lines are
    // cut: the stores of the conversion could be stores into it.
    int32_t indent = lineIndent_;
    int32_t start = lineStart_;
    bool open = lineOpen_;
    const int32_t hang = hang_;
    // The whole lines are made where the sink gathers its output.
    char *const begin = out_.Room(most);
    char *at = begin;
    for (int32_t edge = EdgeOf(indent);;) {
      const size_t left = count - from;
      const size_t room = edge > start ? static_cast<size_t>(edge - start) : 0;
      if (left <= room) {
        fits = true;
        break;
      }
      // No floor, and no rule (the text spoils it): a word longer than the
      // line is broken inside.
      const std::string_view rest(reinterpret_cast<const char *>(text + from), left);
      const BreakSearch b = FindBreak(rest, start, edge, 0, true, LineBytes::Characters);
      if (!b.found)
        break;
      // The line has text (a break keeps some): it starts at its indent.
      if (!open && indent > 0) {
        std::memset(at, ' ', static_cast<size_t>(indent));
        at += indent;
      }
      at = ToUtf8(table, text + from, b.at.keep, at);
      *at++ = kLineEnd[0];
      open = false;
      from += b.at.resume;
      if (indent != hang || start != hang) {
        indent = hang;
        start = hang;
        edge = EdgeOf(indent);
      }
    }
    out_.Wrote(static_cast<size_t>(at - begin));
    lineIndent_ = indent;
    lineStart_ = start;
    lineOpen_ = open;
    line_.AppendUtf8Of(table, text + from, count - from);
    // What is held fits, in characters: no search would break it.
    if (!fits)
      AfterContent();
    else if (line_.size() > kMaxLineBytes)
      Spill();
    // Still prose, with no floor: it comes down to what is held.
    SetTakesBytesNow(line_.empty());
  }

  void Tab(std::span<const TabStop> stops, const InlineStyle &style) override {
    if (mode_ == Mode::Tabbed && width_ > 0 && !layout_.holding() &&
        line_.size() + LineBuffer::kSpaceBlock <= kMaxLineBytes) {
      const TabStop *stop = StopAfter(stops, layout_.column());
      if (stop && layout_.StartTabInRoom(*stop)) {
        lastTabLeft_ = stop->align == TabAlign::Left;
        if (lastTabLeft_) {
          floor_ = line_.size();
          hangAt_ = layout_.column();
        }
        return;
      }
    }
    TabRest(stops, style);
  }

  void PageBreak(bool insideParagraph) override {
    if (!insideParagraph) {
      out_.Write(kPageBreakLine);
      return;
    }
    if (hasContent_)
      FinishLine();
    out_.Write(kPageBreakLine);
    StartLine(indent_);
    hang_ = indent_;
    hasContent_ = false;
    brokeInside_ = true;
    SetTakesBytesNow(TakesLineStart(justified_));
  }

  // A paragraph that ends with its page break has no line after it. No text
  // comes before the next paragraph begins, which settles TakesBytesNow.
  void EndParagraph() override {
    if (hasContent_ || !brokeInside_)
      FinishLine();
  }

  void EndDocument() override {}

private:
  enum class Mode : uint8_t { Prose, Tabbed, Centred };

  // Text's decimal cell, a call apart that Text jumps to, so that neither
  // needs a frame.
  [[gnu::noinline]] void HeldCell(std::string_view utf8, const InlineStyle &style) {
    if (!layout_.HeldCellInRoom(utf8))
      TextRest(utf8, style);
  }

  [[gnu::noinline]] void TextRest(std::string_view utf8, const InlineStyle &) {
    SetTakesBytesNow(false);
    hasContent_ = true;
    if (!rule_.Spoilt())
      rule_.Add(utf8);
    if (mode_ == Mode::Centred) {
      centred_.append(utf8);
      if (centred_.size() > kMaxLineBytes)
        ReplayCentred();
      return;
    }
    AddText(utf8);
    AfterContent();
  }

  [[gnu::noinline]] void TabRest(std::span<const TabStop> stops, const InlineStyle &) {
    SetTakesBytesNow(false);
    if (mode_ == Mode::Centred)
      ReplayCentred();
    // Text held for an aligned stop ends, and the tab starts, where it is
    // released: only then is the stop after it known, which decides whether
    // and where the text after the tab hangs.
    layout_.ReleaseHeld();
    const TabStop *stop = StopAfter(stops, LayoutColumn());
    if (width_ > 0 && !hasContent_ && stop && stop->align == TabAlign::Centre) {
      mode_ = Mode::Centred;
      centreStops_.assign(stops.begin(), stops.end());
      centred_.clear();
      hasContent_ = true;
      return;
    }
    hasContent_ = true;
    LayTab(stops, stop);
  }

  void StartLine(int32_t column) {
    mode_ = Mode::Prose;
    lineIndent_ = column;
    lineStart_ = column;
    lineOpen_ = false;
    floor_ = 0;
    line_.clear();
    layout_.BeginLine(column);
    nextStop_ = 0;
  }

  // TabLayout::StopAfter, tried first at the stop after the last tab's: a
  // row of a table goes from stop to stop, and the search's end would
  // otherwise move one stop on with every tab of the row.
  // The stop tried is the one taken, its index known.
  const TabStop *StopAfter(std::span<const TabStop> stops, int32_t column) {
    const size_t next = nextStop_;
    if (next < stops.size() && stops[next].column > column &&
        (next == 0 || stops[next - 1].column <= column)) {
      nextStop_ = next + 1;
      return &stops[next];
    }
    const TabStop *stop = TabLayout::StopAfter(stops, column);
    nextStop_ = stop ? static_cast<size_t>(stop - stops.data()) + 1 : stops.size();
    return stop;
  }

  // The room the whole lines cut from `count` bytes may take (a line a byte
  // at most, each with its indent and line end), or 0 when that is more
  // than kMaxLinesRoom: a deep indent goes the way of Text, which writes it
  // a run of spaces at a time.
  size_t RoomForLines(size_t count) const {
    const size_t widest = static_cast<size_t>(std::max({lineIndent_, hang_, 0}));
    const size_t each = kMaxUtf8InPacked + widest + kLineEnd.size();
    if (count > (kMaxLinesRoom - kUtf8SlackBytes) / each)
      return 0;
    return each * count + kUtf8SlackBytes;
  }

  // Whether text that begins with `first` can be wrapped as bytes: prose
  // with nothing held before it, no floor, lines not filled out (all that
  // while TakesBytesNow), and no ruled line it could be part of.
  bool WrapsBytes(uint8_t first) const {
    const bool spoilsRule = first >= kFirstPlainAscii && first <= kLastPlainAscii && first != ' ' &&
                            !IsRuleCharacter(first);
    return TakesBytesNow() && (rule_.Spoilt() || spoilsRule);
  }
  // TakesBytesNow, which WrapsBytes reads, is true only while the line is
  // prose with nothing held, no floor, at a width and not justified: it is
  // set at the start of a paragraph's line (StartLine) to what it is there,
  // after TextBytes (which leaves all that as it was but what is held), and
  // to false by TextRest and TabRest, which change the line. Text and Tab
  // change it otherwise only on a line laid out by tabs (made so by
  // TabRest). Text that leaves the line empty keeps it false: its next run
  // comes converted, as it seldom does.
  bool TakesLineStart(bool justified) const { return width_ > 0 && !justified; }

  // In prose nothing is held for alignment, and the text goes straight into
  // the line: its columns are counted once, by the break search, and for the
  // layout only when a tab needs the column it starts at.
  void AddText(std::string_view utf8) {
    if (mode_ == Mode::Prose)
      line_.Append(utf8);
    else
      layout_.Text(utf8, utf8);
  }
  int32_t LayoutColumn() {
    if (mode_ == Mode::Prose)
      layout_.BeginLine(lineStart_ + ColumnsOf(line_.view()));
    return layout_.column();
  }

  // A character takes a byte at least: held text no longer in bytes than
  // the room left on the line fits, and needs no search (nor a call).
  bool Fits(size_t bytes) const {
    return bytes <= static_cast<size_t>(std::max(Edge() - lineStart_, 0));
  }

  int32_t Edge() const { return EdgeOf(lineIndent_); }
  // The edge of a line at `indent`.
  int32_t EdgeOf(int32_t indent) const {
    const int32_t least = indent + (width_ < kMinLineColumns ? width_ : kMinLineColumns);
    return width_ > least ? width_ : least;
  }

  // A tab with no stop to its right is one space, and leaves the line as
  // it was.
  void LayTab(std::span<const TabStop> stops) {
    LayTab(stops, StopAfter(stops, LayoutColumn()));
  }
  // The same, with the stop after the layout's column already found.
  void LayTab(std::span<const TabStop> stops, const TabStop *stop) {
    layout_.Tab(stops, stop);
    if (!stop) {
      AfterContent();
      return;
    }
    mode_ = Mode::Tabbed;
    lastTabLeft_ = stop->align == TabAlign::Left;
    if (lastTabLeft_) {
      floor_ = line_.size();
      hangAt_ = layout_.column();
    }
    AfterContent();
  }

  void AfterContent() {
    if (width_ == 0) {
      Spill();
      return;
    }
    if (mode_ == Mode::Prose) {
      if (!Fits(line_.size()))
        Wrap();
      if (line_.size() > kMaxLineBytes)
        Spill(); // a word that may not be broken, after a tab
      return;
    }
    if (line_.size() <= kMaxLineBytes)
      return;
    if (lastTabLeft_ && TakeHang()) {
      Wrap();
      mode_ = Mode::Prose;
    } else {
      Spill();
    }
  }

  // Continuation lines of a tab-laid line start at its last (left) stop;
  // false when too little room is left there, and the line stays whole.
  bool TakeHang() {
    // A narrow width takes a short label's hang as it takes an indent (the
    // width giving way to kMinLineColumns); a stop further right is a column.
    const bool room = hangAt_ + kMinLineColumns <= width_ || hangAt_ <= width_ / 2;
    if (!room)
      return false;
    hang_ = hangAt_;
    return true;
  }

  // Writes the text of the line so far; the line goes on after it. Out of
  // line, as it is seldom taken, which keeps AfterContent small enough to
  // go inline into Text and Tab.
  [[gnu::noinline]] void Spill() {
    WriteText(line_.view());
    lineStart_ += ColumnsOf(line_.view());
    line_.clear();
    floor_ = 0;
  }

  void WriteText(std::string_view text) {
    if (!lineOpen_) {
      if (text.empty())
        return;
      WriteIndent();
      lineOpen_ = true;
    }
    out_.Write(text);
  }

  // The indent from a run of spaces, as often as it takes: no string is
  // made for it, and none at all is written for a line without one.
  void WriteIndent() {
    for (size_t left = static_cast<size_t>(lineIndent_); left > 0;) {
      const size_t n = std::min(left, kSpaceRun.size());
      out_.Write(std::string_view(kSpaceRun.data(), n));
      left -= n;
    }
  }

  void EndOutputLine() {
    out_.Write(kLineEnd);
    lineOpen_ = false;
  }

  // WriteText and EndOutputLine in one write, given the text with the line
  // end after it.
  void WriteLine(std::string_view textAndEnd) {
    if (!lineOpen_ && textAndEnd.size() > kLineEnd.size())
      WriteIndent();
    out_.Write(textAndEnd);
    lineOpen_ = false;
  }

  // Breaks off every whole line the held text makes; the rest stays held.
  void Wrap() {
    LineBuffer &text = line_;
    const std::string_view all = text.view(); // its bytes stay where they are
    size_t from = 0;
    size_t floor = floor_;
    // Lines of the text not yet written, from `lines` to `linesEnd`: the
    // lines of prose that break at one space, with no indent before them,
    // follow each other in the text, and go out in one write.
    size_t lines = 0;
    size_t linesEnd = 0;
    const auto writeLines = [&] {
      if (linesEnd > lines)
        out_.Write(all.substr(lines, linesEnd - lines));
      lines = linesEnd = from;
    };
    // What the search of each line is given, kept here: the calls the loop
    // makes to write would otherwise have them read again from the writer.
    const bool ruled = rule_.IsRule();
    int32_t start = lineStart_;
    int32_t edge = Edge();
    for (;;) {
      // A line that fits is not found to break, and needs no search.
      const std::string_view rest = all.substr(from);
      const BreakSearch b = FindBreak(rest, start, edge, floor, floor == 0 && !ruled);
      if (!b.found)
        break;
      const std::string_view kept = rest.substr(0, b.at.keep);
      if (b.at.atSpace && !justified_) {
        // The space the line breaks at goes with the break: the line end
        // takes its place, and the line goes out with the text.
        text.data()[from + b.at.keep] = kLineEnd[0];
        const bool indented = !lineOpen_ && lineIndent_ > 0 && b.at.keep > 0;
        if (from != linesEnd || indented) {
          writeLines();
          if (indented)
            WriteIndent();
        }
        linesEnd = from + b.at.keep + kLineEnd.size();
        lineOpen_ = false;
      } else {
        writeLines();
        if (!b.at.atSpace) {
          WriteText(kept);
          EndOutputLine();
        } else {
          std::string filled = Justify(kept, ColumnsOf(kept), edge - start, floor);
          filled.append(kLineEnd);
          WriteLine(filled);
        }
      }
      from += b.at.resume;
      lineIndent_ = hang_;
      lineStart_ = hang_;
      start = hang_;
      edge = Edge();
      floor = 0;
    }
    writeLines();
    text.EraseFront(from);
    floor_ = from == 0 ? floor_ : 0;
  }

  void FinishLine() {
    switch (mode_) {
    case Mode::Centred:
      FinishCentred();
      return;
    case Mode::Tabbed:
      layout_.EndLine();
      if (width_ > 0 && lastTabLeft_ && TakeHang())
        Wrap();
      break;
    case Mode::Prose:
      layout_.EndLine();
      break;
    }
    line_.Append(kLineEnd);
    WriteLine(line_.view());
    line_.clear();
  }

  // Lays the held centred text out through the tab stops, as any other line.
  void ReplayCentred() {
    mode_ = Mode::Prose;
    const std::string text = std::move(centred_);
    centred_.clear();
    LayTab(centreStops_);
    if (!text.empty()) {
      AddText(text);
      AfterContent();
    }
  }

  void FinishCentred() {
    const TabStop *stop = TabLayout::StopAfter(centreStops_, lineStart_);
    const int32_t columns = ColumnsOf(centred_);
    const int32_t at = stop ? stop->column - columns / 2 : lineStart_;
    const int32_t start = at > lineStart_ ? at : lineStart_ + 1;
    if (!stop || start + columns <= Edge()) {
      ReplayCentred();
      FinishLine();
      return;
    }
    const int32_t edge = Edge();
    // A page narrower than the document's: its stop may lie past the middle
    // of the width, where centring on it would push the lines to the right.
    const int32_t middle = (indent_ + edge) / 2;
    const int32_t centre = stop->column < middle ? stop->column : middle;
    for (const std::string &piece : FillWords(centred_, edge - indent_)) {
      const int32_t width = ColumnsOf(piece);
      int32_t column = centre - width / 2;
      if (column + width > edge)
        column = edge - width;
      if (column < indent_)
        column = indent_;
      lineIndent_ = column;
      WriteText(piece);
      EndOutputLine();
    }
    centred_.clear();
    mode_ = Mode::Prose;
  }

  OutputSink &out_;
  const int32_t width_;
  LineBuffer line_;    // what the tab layout writes: the text of the line being made
  LineBuffer scratch_; // TextBytes' text converted, for Text
  TabLayout layout_;
  Mode mode_ = Mode::Prose;
  int32_t indent_ = 0;
  bool justified_ = false;
  bool hasContent_ = false; // in the paragraph, since its start or a page break
  bool brokeInside_ = false; // a page break in the paragraph so far
  RuleLineCheck rule_;

  // The output line being made: it starts at lineIndent_ (written with its
  // first text, lineOpen_ then true); line_ is what is held of it, from
  // column lineStart_ on. Breaks are taken only at or after byte floor_.
  int32_t lineIndent_ = 0;
  int32_t lineStart_ = 0;
  bool lineOpen_ = false;
  size_t floor_ = 0;
  int32_t hang_ = 0; // where the paragraph's next line starts

  bool lastTabLeft_ = false;
  size_t nextStop_ = 0; // the stop after the last tab's, in the stops it was found in
  int32_t hangAt_ = 0; // the column the text after the last left tab began

  std::vector<TabStop> centreStops_;
  std::string centred_;
};

} // namespace

std::unique_ptr<Writer> MakeTextWriter(OutputSink &out, int32_t width) {
  return std::make_unique<TextWriter>(out, width);
}

} // namespace ewphost
