/*
 * Encodes rulers, paragraphs, page breaks and marks into the bytes of a document and reports each
 * record to a ComposeSink. The items of a paragraph become Pieces in line_; Place wraps them, and
 * WriteLine compresses, encodes and reports each finished line. The composer tracks what a reader
 * of the bytes would hold by then (ruler, indent, attributes, last line flags), so a method that
 * writes a record must keep that state in step. Begin comes first, then Add for each block, then
 * End; Compose runs this sequence and collects the output in memory.
 */
#include "host/document/composer.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "host/document/doc_bytes.h"
#include "host/document/record_layout.h"

namespace ewphost::compose {

// ---- Inline constructors -----------------------------------------------------

Inline Inline::Chars(std::string codes) {
  Inline i;
  i.kind = Kind::Text;
  i.text = std::move(codes);
  return i;
}
Inline Inline::TabItem() {
  Inline i;
  i.kind = Kind::Tab;
  return i;
}
// The item's count field serves several kinds: repeats here, columns in IndentBy, the kind of mark
// in Mark. AddParagraph checks it according to the item's kind, so nothing is refused at this
// point.
Inline Inline::RunOf(int count, uint8_t ch) {
  Inline i;
  i.kind = Kind::Run;
  i.count = count;
  i.ch = ch;
  return i;
}
Inline Inline::IndentBy(int columns) {
  Inline i;
  i.kind = Kind::Indent;
  i.count = columns;
  return i;
}
Inline Inline::On(Attribute a) {
  Inline i;
  i.kind = Kind::AttrOn;
  i.attribute = a;
  return i;
}
Inline Inline::Off(Attribute a) {
  Inline i;
  i.kind = Kind::AttrOff;
  i.attribute = a;
  return i;
}
Inline Inline::Mark(int kind) {
  Inline i;
  i.kind = Kind::MarkBegin;
  i.count = kind;
  return i;
}
Inline Inline::EndMark() {
  Inline i;
  i.kind = Kind::MarkEnd;
  return i;
}
Inline Inline::PageBreak() {
  Inline i;
  i.kind = Kind::Page;
  return i;
}

namespace {

constexpr int kMaxColumn = 255;
// A run's count is written as a single byte.
constexpr int kMaxRunCount = 255;
// A run takes three bytes whatever its count, so four equal characters are the fewest that get
// shorter; the same holds for the filler of a ruler line.
constexpr int kMinCompressedRun = 4;
constexpr int kMinFillerRun = 4;
// The narrowest text a line is wrapped to, whatever the margins say.
constexpr int kMinWrapWidth = 10;
// A tab with no stop to its right moves on by this many columns.
constexpr int kTabWithoutStop = 1;
constexpr uint8_t kFiller = '.';

using AttrSet = std::array<bool, kAttributes.size()>;

// Columns and bytes of the ruler line for one ruler.
std::string RulerLine(const RulerSpec &r) {
  std::string line;
  int filler = 0;
  auto flush = [&] {
    if (filler >= kMinFillerRun) {
      line += static_cast<char>(kRunByte);
      line += static_cast<char>(filler);
      line += static_cast<char>(kFiller);
    } else {
      line.append(static_cast<size_t>(filler), static_cast<char>(kFiller));
    }
    filler = 0;
  };
  // One pass per column, with filler counting the plain columns since the last mark. Margins 2 and
  // 10 with a left tab at 5 give "..L..T", then a run of 4 fillers for columns 6 to 9, then "R".
  for (int c = 0; c <= r.right; ++c) {
    auto stop =
        std::find_if(r.tabs.begin(), r.tabs.end(), [c](const TabStop &t) { return t.column == c; });
    const bool hasStop = stop != r.tabs.end();
    const bool onMargin = c == r.left || c == r.right;
    std::string mark;
    if (hasStop && onMargin) // a run of none takes no column: the margin byte still can
      mark = {static_cast<char>(kRunByte), 0, stop->kind == TabKind::Left ? 'X' : '^'};
    if (c == r.left)
      mark += "L";
    else if (c == r.right)
      mark += r.justify ? "J" : "R";
    else if (hasStop && stop->kind == TabKind::Left)
      mark = "T";
    else if (hasStop && stop->kind == TabKind::Decimal)
      mark = "N";
    else if (hasStop) // centre: only a run of '^' gives one
      mark = {static_cast<char>(kRunByte), 1, '^'};
    if (mark.empty()) {
      // Flushed at 255, the most that one run's count can hold; the next plain column starts a new
      // count.
      if (++filler == kMaxRunCount)
        flush();
      continue;
    }
    flush();
    line += mark;
  }
  flush();
  return line;
}

bool CheckRuler(const RulerSpec &r, std::string *error) {
  auto fail = [&](const std::string &why) {
    *error = "ruler: " + why;
    return false;
  };
  if (r.left < 0 || r.right > kMaxColumn || r.left >= r.right)
    return fail("margins must satisfy 0 <= left < right <= 255");
  // RulerLine takes the first stop it finds at a column, so a second one there would be lost
  // without notice.
  std::vector<int> seen;
  for (const TabStop &t : r.tabs) {
    if (t.column < 0 || t.column > r.right)
      return fail("tab stop at column " + std::to_string(t.column) +
                  " lies beyond the right margin");
    // A decimal stop is one letter of its own, which the margin's column
    // cannot also hold.
    if (t.kind == TabKind::Decimal && (t.column == r.left || t.column == r.right))
      return fail("decimal tab stop at column " + std::to_string(t.column) + " is on a margin");
    if (std::find(seen.begin(), seen.end(), t.column) != seen.end())
      return fail("two tab stops at column " + std::to_string(t.column));
    seen.push_back(t.column);
  }
  return true;
}

// One text item on its way into a line record.
struct Piece {
  // One encoded unit, never split between two records.
  TextItem item;
  int width = 0;           // columns it takes
  bool breakAfter = false; // a line may end after it
  // Must agree with what Encode appends for each kind, because Place relies on it to keep a line
  // within kMaxRecordLength.
  size_t Bytes() const {
    switch (item.kind) {
    case TextItem::Kind::Char:
    case TextItem::Kind::Tab:
      return 1;
    case TextItem::Kind::Indent:
    case TextItem::Kind::Attr:
      return 2;
    case TextItem::Kind::Run:
      return 3;
    }
    return 1;
  }
};

void Encode(const TextItem &t, ewphost::Bytes &out) {
  switch (t.kind) {
  case TextItem::Kind::Char:
    out.Byte(t.a);
    break;
  case TextItem::Kind::Tab:
    out.Tab();
    break;
  case TextItem::Kind::Run:
    out.Run(t.a, t.b);
    break;
  case TextItem::Kind::Indent:
    out.Indent(t.a);
    break;
  case TextItem::Kind::Attr:
    out.Attr(t.a);
    break;
  }
}

} // namespace

// Between blocks line_ is empty, since a paragraph ends by writing its last line; a ruler or
// special record can therefore be written at once and still follow the text before it. A failure
// can leave a paragraph half placed, which is why Compose stops at the first one and drops what it
// has.
class StreamComposer::Composer {
public:
  Composer(const ComposeOptions &options, ComposeSink &sink) : options_(options), sink_(sink) {}

  bool Begin(std::string *error) {
    // Kept for Fail, which writes through it without a test, so the pointer must not be null;
    // Compose passes a string of its own for this reason.
    error_ = error;
    if (options_.startOffset < kFileHeaderSize)
      return Fail("the first record cannot start before byte 6");
    if (options_.byte5 >= 64)
      return Fail("file header byte 5 must be below 64");
    // The padding fills the gap between the header and the first record; with startOffset equal to
    // the header's size there is none.
    bytes_.FileHeader(options_.startOffset, options_.byte5).PadTo(options_.startOffset);
    return true;
  }

  bool Add(const Block &b, std::string *error) {
    error_ = error;
    bool ok = true;
    if (auto *r = std::get_if<RulerSpec>(&b))
      ok = AddRuler(*r);
    else if (auto *p = std::get_if<Paragraph>(&b))
      ok = AddParagraph(*p);
    else if (std::holds_alternative<PageBreak>(b))
      ok = AddSpecial(kSpecialPageBreak);
    else if (auto *m = std::get_if<Mark>(&b))
      ok = m->begin ? BeginMark(m->kind) : EndMark();
    // Tested after the whole block, so a batch can be larger than kFlushBytes. Records are
    // reported as they are made and their bytes follow here or in End, so a sink gets a record
    // before its bytes.
    if (bytes_.size() >= kFlushBytes)
      Flush();
    return ok;
  }

  void End() {
    ComposedRecord end;
    end.kind = ComposedRecord::Kind::End;
    end.offset = Offset();
    bytes_.EndOfText(kEndOfTextFlags);
    sink_.Record(end);
    Flush();
  }

private:
  bool Fail(const std::string &why) {
    *error_ = why;
    return false;
  }

  // Where the next byte goes in the document.
  size_t Offset() const { return flushed_ + bytes_.size(); }

  void Flush() {
    // The sink is given a view of bytes_, which is replaced two lines below: a sink that needs the
    // bytes later must copy them. Adding the size to flushed_ before the buffer is emptied keeps
    // Offset() the same across a flush.
    sink_.Bytes(bytes_.bytes());
    flushed_ += bytes_.size();
    bytes_ = ewphost::Bytes();
  }

  // ---- Rulers

  bool AddRuler(RulerSpec r) {
    if (!CheckRuler(r, error_))
      return false;
    std::sort(r.tabs.begin(), r.tabs.end(),
              [](const TabStop &x, const TabStop &y) { return x.column < y.column; });
    ComposedRecord rec;
    rec.kind = ComposedRecord::Kind::Ruler;
    rec.offset = Offset();
    // Byte 0, the line, the gap to the type byte and the type byte.
    const std::string line = RulerLine(r);
    // Tested before anything is written, so a refused ruler leaves the bytes and the state as they
    // were.
    const std::string why = LineRecordProblem(kRulerFlags, 1 + line.size(), kTypeByteGap + 1);
    if (!why.empty())
      return Fail("ruler: " + why);
    bytes_.Ruler(line);
    rec.ruler = r;
    sink_.Record(rec);
    ruler_ = r;
    indent_ = 0; // an applied ruler restates the left margin
    // The next line after a ruler needs a full header, as it does after a special record.
    lineFlags_.reset();
    return true;
  }

  // ---- Special records

  bool AddSpecial(uint8_t type) {
    ComposedRecord rec;
    rec.kind = ComposedRecord::Kind::Special;
    rec.offset = Offset();
    rec.specialType = type;
    bytes_.Special(type);
    rec.afterTypeByte = static_cast<uint32_t>(Offset());
    sink_.Record(rec);
    lineFlags_.reset();
    return true;
  }

  bool BeginMark(int kind) {
    if (kind != kMarkKind1 && kind != kMarkKind2)
      return Fail("a mark is of kind 1 or 2");
    if (openMark_ != 0)
      return Fail("a mark begins while another is open");
    openMark_ = kind;
    return AddSpecial(kind == kMarkKind1 ? kSpecialMark1 : kSpecialMark2);
  }

  bool EndMark() {
    if (openMark_ == 0)
      return Fail("a mark ends that is not open");
    // Begin and end write the same type byte, so openMark_ alone tells which one is due; it has to
    // be read before it is cleared.
    const int kind = openMark_;
    openMark_ = 0;
    return AddSpecial(kind == kMarkKind1 ? kSpecialMark1 : kSpecialMark2);
  }

  // ---- Paragraphs

  int WrapWidth() const {
    // Margins 10 and 70 with an indent of 5 leave 55 columns; margins 0 and 8 would leave 8 and
    // are raised to kMinWrapWidth, 10.
    return std::max(kMinWrapWidth, ruler_.right - ruler_.left - std::max(0, indent_));
  }

  int TabWidth(int col) const {
    // `col` counts from where the text starts, while tab stops count from column 0. With a left
    // margin of 10, no indent and 3 columns of text, here is 13: a stop at 13 is already reached,
    // and one at 20 gives a width of 7.
    const int here = ruler_.left + indent_ + col;
    int next = -1;
    for (const TabStop &t : ruler_.tabs)
      if (t.column > here && (next < 0 || t.column < next))
        next = t.column;
    return next < 0 ? kTabWithoutStop : next - here;
  }

  int LineWidth() const {
    int w = 0;
    for (const Piece &p : line_)
      w += p.width;
    return w;
  }

  // Counts the pieces before Compress, which can only shorten them, so a line that fits here also
  // fits once written.
  size_t LineBytes() const {
    size_t n = 0;
    for (const Piece &p : line_)
      n += p.Bytes();
    return n;
  }

  // Adds a piece, ending the line record first when the piece does not fit.
  void Place(Piece piece) {
    // A piece without width, an indent or an attribute code, never wraps a line for its width,
    // only for its bytes.
    const bool tooWide = piece.width > 0 && LineWidth() + piece.width > WrapWidth();
    const bool tooLong = LineBytes() + piece.Bytes() > kMaxRecordLength;
    // An empty line takes any piece, even one wider than the line, or a long run could never be
    // placed.
    if ((tooWide || tooLong) && !line_.empty()) {
      size_t cut = line_.size(); // break after the last opportunity, else here
      // With a width of 10, the "d" of "hello world" does not fit: the last break is after the
      // space, so "hello " is written and "worl" stays to be joined by the "d". Without a break
      // the whole line is written.
      for (size_t i = line_.size(); i-- > 0;)
        if (line_[i].breakAfter) {
          cut = i + 1;
          break;
        }
      // Copied out before WriteLine, which empties line_.
      std::vector<Piece> rest(line_.begin() + static_cast<std::ptrdiff_t>(cut), line_.end());
      line_.resize(cut);
      WriteLine(false);
      line_ = std::move(rest);
      // After an early break the rest can still be nearly a full record. The byte limit is then
      // kept by writing the rest as a line of its own.
      if (LineBytes() + piece.Bytes() > kMaxRecordLength) {
        WriteLine(false);
      }
    }
    line_.push_back(piece);
  }

  void PlaceChar(uint8_t c) {
    if (c == kTabByte) {
      PlaceTab();
      return;
    }
    Piece p;
    // A byte that is not plain text goes out as a run of one, three bytes instead of one, so that
    // it is not written bare among the codes.
    if (IsPlainTextByte(c))
      p.item = {TextItem::Kind::Char, c, 0};
    else
      p.item = {TextItem::Kind::Run, 1, c};
    p.width = 1;
    p.breakAfter = c == ' ';
    Place(p);
  }

  void PlaceTab() {
    Piece p;
    p.item = {TextItem::Kind::Tab, 0, 0};
    p.width = TabWidth(LineWidth());
    p.breakAfter = true;
    Place(p);
  }

  void PlaceRun(int count, uint8_t c) {
    // A count of 600 becomes runs of 255, 255 and 90; a count of 0 places nothing.
    while (count > 0) {
      const int n = std::min(count, kMaxRunCount);
      Piece p;
      p.item = {TextItem::Kind::Run, static_cast<uint8_t>(n), c};
      p.width = n;
      Place(p);
      count -= n;
    }
  }

  void PlaceIndent(int columns) {
    Piece p;
    p.item = {TextItem::Kind::Indent, static_cast<uint8_t>(columns), 0};
    Place(p);
    // Set after Place, so that a wrap caused by the indent code itself is still measured with the
    // old indent. Callers have checked that the value fits a byte.
    indent_ = columns;
  }

  void PlaceAttrCode(uint8_t code) {
    Piece p;
    p.item = {TextItem::Kind::Attr, code, 0};
    Place(p);
  }

  // Brings the attributes the filter holds to the ones the text wants.
  void FlushAttributes() {
    constexpr size_t kHighlight = static_cast<size_t>(Attribute::Highlight);
    // Highlight has codes of its own and is settled last, because both codes written before it
    // clear it.
    bool dropsAny = false;
    uint8_t adds = 0;
    for (size_t i = 0; i < kAttributes.size(); ++i) {
      if (i == kHighlight)
        continue;
      dropsAny |= held_[i] && !wanted_[i];
    }
    // A single attribute is dropped by turning all off and adding the others again. With A and B
    // held and only B wanted, the all-off code goes out, held_ is emptied, and the loop below
    // finds B missing and adds it.
    if (dropsAny) {
      PlaceAttrCode(kAttrCodeAllOff);
      held_.fill(false);
    }
    for (size_t i = 0; i < kAttributes.size(); ++i)
      if (i != kHighlight && wanted_[i] && !held_[i])
        adds |= kAttributes[i].codeBit;
    if (adds != 0) {
      PlaceAttrCode(adds); // also takes highlight away
      held_[kHighlight] = false;
      for (size_t i = 0; i < kAttributes.size(); ++i)
        if (i != kHighlight && wanted_[i])
          held_[i] = true;
    }
    if (held_[kHighlight] != wanted_[kHighlight]) {
      PlaceAttrCode(wanted_[kHighlight] ? kAttrCodeHighlight : kAttrCodeHighlightOff);
      held_[kHighlight] = wanted_[kHighlight];
    }
  }

  // Four or more equal characters in a row become a run.
  std::vector<TextItem> Compress(const std::vector<Piece> &pieces) const {
    std::vector<TextItem> items;
    for (size_t i = 0; i < pieces.size();) {
      const TextItem &t = pieces[i].item;
      size_t j = i + 1;
      // Only single characters are merged. An attribute code or an existing run between equal
      // characters ends the sequence.
      if (options_.compressRuns && t.kind == TextItem::Kind::Char) {
        while (j < pieces.size() && j - i < kMaxRunCount &&
               pieces[j].item.kind == TextItem::Kind::Char && pieces[j].item.a == t.a)
          ++j;
        // Five dashes become one run of 5. Three stay as they are: j goes back to i + 1, so that
        // only the first is copied now and the next pass looks at the second.
        if (j - i >= kMinCompressedRun) {
          items.push_back({TextItem::Kind::Run, static_cast<uint8_t>(j - i), t.a});
          i = j;
          continue;
        }
        j = i + 1;
      }
      items.push_back(t);
      i = j;
    }
    return items;
  }

  void WriteLine(bool endsParagraph) {
    ComposedRecord rec;
    rec.kind = ComposedRecord::Kind::Line;
    // Taken before the header is written, so that it points at the record's first byte.
    rec.offset = Offset();
    rec.items = Compress(line_);
    rec.endsParagraph = endsParagraph;
    line_.clear();
    ewphost::Bytes text;
    for (const TextItem &t : rec.items)
      Encode(t, text);
    const uint8_t flags = endsParagraph ? kEndsParagraph : kLineContinues;
    // A one-byte header is read as a continuation only when the byte after
    // it is not the marker.
    const bool compact = options_.continuationHeaders && lineFlags_ == flags &&
                         (text.empty() || text.bytes()[0] != kMarker);
    if (compact)
      bytes_.ContinuationHeader(static_cast<uint8_t>(text.size())).Append(text);
    else
      bytes_.Line(flags, text);
    // Also set after a one-byte header, so a series of lines with equal flags can continue; a
    // change of flags brings a full header.
    lineFlags_ = flags;
    sink_.Record(rec);
  }

  bool AddParagraph(const Paragraph &p) {
    if (p.indent < 0 || p.indent > kMaxColumn)
      return Fail("an indent is 0 to 255 columns");
    // The indent lasts from one paragraph to the next, so an indent of 0 is written only when it
    // has an earlier one to cancel.
    if (p.indent != 0 || indent_ != 0)
      PlaceIndent(p.indent);
    for (const Inline &item : p.items) {
      // Attribute items only change wanted_; codes are written when something else follows. An
      // attribute turned on and off again with nothing between leaves no bytes.
      if (item.kind != Inline::Kind::AttrOn && item.kind != Inline::Kind::AttrOff)
        FlushAttributes();
      switch (item.kind) {
      case Inline::Kind::Text:
        for (char c : item.text)
          PlaceChar(static_cast<uint8_t>(c));
        break;
      case Inline::Kind::Tab:
        PlaceTab();
        break;
      case Inline::Kind::Run:
        if (item.count < 0)
          return Fail("a run repeats 0 or more times");
        PlaceRun(item.count, item.ch);
        break;
      case Inline::Kind::Indent:
        if (item.count < 0 || item.count > kMaxColumn)
          return Fail("an indent is 0 to 255 columns");
        PlaceIndent(item.count);
        break;
      case Inline::Kind::AttrOn:
      case Inline::Kind::AttrOff:
        wanted_[static_cast<size_t>(item.attribute)] = item.kind == Inline::Kind::AttrOn;
        break;
      case Inline::Kind::MarkBegin:
      case Inline::Kind::MarkEnd:
      case Inline::Kind::Page: {
        // The text so far goes out as a continuing line, so that the special record falls exactly
        // where the item stands in the paragraph.
        if (!line_.empty())
          WriteLine(false);
        const bool ok = item.kind == Inline::Kind::MarkBegin ? BeginMark(item.count)
                        : item.kind == Inline::Kind::MarkEnd ? EndMark()
                                                             : AddSpecial(kSpecialPageBreak);
        if (!ok)
          return false;
        break;
      }
      }
    }
    // Changes asked for after the last text still belong to this paragraph's last line. That line
    // is written even when empty, so an empty paragraph yields a record too.
    FlushAttributes();
    WriteLine(true);
    return true;
  }

  // Bytes gathered before they go to the sink.
  static constexpr size_t kFlushBytes = 64 * 1024;

  ComposeOptions options_;
  ComposeSink &sink_;
  std::string *error_ = nullptr;
  ewphost::Bytes bytes_; // not yet handed to the sink
  size_t flushed_ = 0;   // bytes handed to the sink
  RulerSpec ruler_;  // in force: the filter starts with margins 0 and 80
  int indent_ = 0;   // of the last indent item since the ruler
  AttrSet held_{};   // as the filter holds them
  AttrSet wanted_{}; // as the text asks for them
  // 0 for none, else the kind of the open mark; marks do not nest.
  int openMark_ = 0;
  std::optional<uint8_t> lineFlags_; // of the last line header, when it may continue
  std::vector<Piece> line_;
};

// ---- Streaming --------------------------------------------------------------

StreamComposer::StreamComposer(const ComposeOptions &options, ComposeSink &sink)
    : composer_(std::make_unique<Composer>(options, sink)) {}
// Defined here, where Composer is a complete type, as unique_ptr needs in order to delete it.
StreamComposer::~StreamComposer() = default;

bool StreamComposer::Begin(std::string *error) { return composer_->Begin(error); }
bool StreamComposer::Add(const Block &block, std::string *error) {
  return composer_->Add(block, error);
}
void StreamComposer::End() { composer_->End(); }

// ---- Whole documents ----------------------------------------------------------

namespace {

class CollectingSink : public ComposeSink {
public:
  explicit CollectingSink(Composed *out) : out_(out) {}
  void Bytes(std::span<const uint8_t> bytes) override {
    // Appended, since the bytes come in batches and the view does not outlast the call.
    out_->bytes.insert(out_->bytes.end(), bytes.begin(), bytes.end());
  }
  void Record(const ComposedRecord &record) override { out_->records.push_back(record); }

private:
  Composed *out_;
};

} // namespace

bool Compose(const Document &document, Composed *out, std::string *error) {
  // Built apart and moved out only on success: after a failure *out is untouched, and the reason
  // goes to *error if the caller gave one.
  Composed result;
  CollectingSink sink(&result);
  StreamComposer composer(document.options, sink);
  std::string why;
  bool ok = composer.Begin(&why);
  for (size_t i = 0; ok && i < document.blocks.size(); ++i)
    ok = composer.Add(document.blocks[i], &why);
  if (!ok) {
    if (error != nullptr)
      *error = why;
    return false;
  }
  composer.End();
  *out = std::move(result);
  return true;
}

} // namespace ewphost::compose
