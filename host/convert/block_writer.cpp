#include "host/convert/block_writer.h"

#include <bit>
#include <cstddef>
#include <string>

#include "host/convert/rule_line.h"
#include "host/core/byte_words.h"
#include "host/core/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ewphost {
namespace {

constexpr size_t kMaxHeldBytes = 256 * 1024;
constexpr size_t kMaxRowBytes = 1024 * 1024;

struct StyleBit {
  Attribute attribute;
  uint8_t bit;
};
constexpr StyleBit kStyleBits[] = {
    {Attribute::Bold, kProseStrong},         {Attribute::Italic, kProseEmphasis},
    {Attribute::Underline, kProseUnderline}, {Attribute::Strikeout, kProseStrike},
    {Attribute::Highlight, kProseHighlight},
};

uint8_t BitsOf(const InlineStyle &style) {
  uint8_t bits = 0;
  for (const StyleBit &s : kStyleBits)
    if (style.attributes.Has(s.attribute))
      bits |= s.bit;
  return bits;
}

#if defined(__SSE2__)
// Sixteen bytes of ASCII at a time, where the target has SSE2 (every
// x86-64): widened to points and laid beside the style, two characters a
// store. All sixteen are stored; returns how many of them lead the block
// before its first byte that is not ASCII (16 when none is), the rest to be
// stored over.
constexpr size_t kBlockChars = 16;
static_assert(sizeof(ProseChar) == 8 && offsetof(ProseChar, cp) == 0 &&
                  offsetof(ProseChar, emphasis) == 4,
              "a character is its point, then its style in the next four bytes");

size_t ReadAsciiBlock(const char *from, uint8_t bits, ProseChar *at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
  const __m128i zero = _mm_setzero_si128();
  const __m128i style = _mm_set1_epi32(bits);
  const __m128i halves[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
  for (size_t h = 0; h < 2; ++h) {
    const __m128i points[2] = {_mm_unpacklo_epi16(halves[h], zero),
                               _mm_unpackhi_epi16(halves[h], zero)};
    for (size_t k = 0; k < 2; ++k) {
      auto *const to = reinterpret_cast<__m128i *>(at + 8 * h + 4 * k);
      _mm_storeu_si128(to, _mm_unpacklo_epi32(points[k], style));
      _mm_storeu_si128(to + 1, _mm_unpackhi_epi32(points[k], style));
    }
  }
  const auto high = static_cast<uint32_t>(_mm_movemask_epi8(bytes));
  return high == 0 ? kBlockChars : static_cast<size_t>(std::countr_zero(high));
}
#endif

// Every character of a paragraph passes here: read into `out`, which has
// room for one a byte (the most there can be); returns how many.
size_t ReadChars(std::string_view utf8, uint8_t bits, ProseChar *const out) {
  ProseChar *at = out;
  size_t pos = 0;
  while (pos < utf8.size()) {
#if defined(__SSE2__)
    // A block that stops short stops at a byte that is not ASCII.
    const bool inBlocks = utf8.size() - pos >= kBlockChars;
    if (inBlocks) {
      const size_t ascii = ReadAsciiBlock(utf8.data() + pos, bits, at);
      at += ascii;
      pos += ascii;
      if (ascii == kBlockChars)
        continue;
    }
#else
    constexpr bool inBlocks = false;
#endif
    // The ASCII characters among the next eight bytes, up to the first
    // other one: all eight are stored (there is room, a character taking a
    // byte at least), those past it to be stored over.
    if (!inBlocks && utf8.size() - pos >= kWordBytes) {
      const ByteWord high = LoadWord(utf8.data() + pos) & kTopBits;
      for (size_t k = 0; k < kWordBytes; ++k)
        at[k] = {static_cast<unsigned char>(utf8[pos + k]), bits};
      const auto ascii = static_cast<size_t>(std::countr_zero(high)) / 8; // 8 when all are
      at += ascii;
      pos += ascii;
      if (ascii == kWordBytes)
        continue;
    }
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {
      *at++ = {byte, bits};
      ++pos;
      continue;
    }
    const size_t start = pos;
    const std::optional<char32_t> c = DecodeUtf8(utf8, &pos);
    if (!c)
      pos = start + 1;
    *at++ = {c.value_or(kReplacementChar), bits};
  }
  return static_cast<size_t>(at - out);
}

bool IsSpace(char32_t c) { return c == U' ' || c == 0x00A0; }

bool IsBlank(const std::vector<ProseChar> &chars) {
  for (const ProseChar &c : chars)
    if (!IsSpace(c.cp))
      return false;
  return true;
}

// IsBlank of the characters that `utf8` is read into (ReadChars): spaces
// and no-break spaces alone.
bool IsBlankPlain(std::string_view utf8) {
  constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == ' ')
      continue;
    if (utf8.substr(i, kNoBreakSpace.size()) != kNoBreakSpace)
      return false;
    i += kNoBreakSpace.size() - 1;
  }
  return true;
}

bool IsBlank(const BlockRow &row) {
  for (const std::vector<ProseChar> &cell : row.cells)
    if (!IsBlank(cell))
      return false;
  return true;
}

// A line drawn with rule characters, such as one under a table's heading.
bool IsRule(const std::vector<ProseChar> &chars) {
  size_t count = 0;
  for (const ProseChar &c : chars) {
    if (IsSpace(c.cp))
      continue;
    if (!IsRuleCharacter(c.cp))
      return false;
    ++count;
  }
  return count >= kMinRuleCharacters;
}

// Every visible character of the row bold or underlined.
bool IsHeading(const BlockRow &row) {
  bool any = false;
  for (const std::vector<ProseChar> &cell : row.cells)
    for (const ProseChar &c : cell) {
      if (IsSpace(c.cp))
        continue;
      if ((c.emphasis & (kProseStrong | kProseUnderline)) == 0)
        return false;
      any = true;
    }
  return any;
}

// Takes output and drops it: only the columns of a row's layout are wanted.
class NullSink : public OutputSink {
public:
  void Write(std::string_view) override {}
};

class BlockWriter : public Writer {
public:
  explicit BlockWriter(std::unique_ptr<BlockSink> sink)
      : sink_(std::move(sink)), takesPlain_(sink_->TakesPlainLines()), layout_(null_) {}

  void BeginDocument(const DocumentInfo &info) override { sink_->Begin(info); }

  void BeginParagraph(const ParagraphStyle &style) override {
    style_ = style;
    Recycle(para_);
    para_.cells.push_back(TakeCell());
    para_.aligns.push_back(TabAlign::Left);
    para_.tabBits.push_back(0);
    layout_.BeginLine(style.indentColumns);
    // Only the stops of a table's first body row are wanted (they align its
    // columns): the tabs of other rows are not laid out.
    measuring_ = rows_.size() == 1;
    plain_.clear();
    // Not after a row: the next paragraph is most likely a row too, which
    // would be read into characters at its first tab.
    holdingPlain_ = takesPlain_ && rows_.empty();
  }

  void Text(std::string_view utf8, const InlineStyle &style) override {
    const uint8_t bits = BitsOf(style);
    if (holdingPlain_ && bits == 0) {
      plain_.append(utf8);
    } else {
      ReadPlain();
      Read(utf8, bits);
    }
    para_.bytes += utf8.size() * sizeof(ProseChar);
    if (para_.bytes > kMaxHeldBytes && para_.cells.size() == 1) {
      ReadPlain();
      WritePiece();
    }
  }

  void Tab(std::span<const TabStop> stops, const InlineStyle &style) override {
    ReadPlain();
    const TabStop *stop = measuring_ ? layout_.Tab(stops) : nullptr;
    if (streaming_) {
      // A paragraph written on in pieces is prose: a tab is a space.
      para_.cells.back().push_back({U' ', BitsOf(style)});
      return;
    }
    para_.cells.push_back(TakeCell());
    para_.aligns.push_back(stop ? stop->align : TabAlign::Left);
    para_.tabBits.push_back(BitsOf(style));
  }

  void PageBreak(bool insideParagraph) override {
    if (insideParagraph)
      EndParagraph();
    EndBlock();
    sink_->PageBreak();
    if (insideParagraph)
      BeginParagraph(style_);
  }

  void EndParagraph() override {
    // After a row, a paragraph may be the rule under a heading.
    if (rows_.size() == 1 && !rule_)
      ReadPlain();
    if (streaming_) {
      sink_->Line(para_.cells[0], false);
      streaming_ = false;
    } else if (holdingPlain_) {
      EndPlain();
    } else if (IsBlank(para_)) {
      EndBlock();
    } else if (para_.cells.size() > 1) {
      AddRow();
    } else if (rows_.size() == 1 && !rule_ && IsRule(para_.cells[0])) {
      rule_ = std::move(para_.cells[0]);
    } else {
      FlushRows();
      Line(para_.cells[0]);
    }
    Recycle(para_);
    layout_.EndLine();
  }

  void EndDocument() override {
    EndBlock();
    sink_->End();
  }

private:
  // The characters of `utf8`, all of `bits`, added to the paragraph's last
  // cell.
  void Read(std::string_view utf8, uint8_t bits) {
    // Read into room of this writer's, not into the cell: a vector's new
    // room would be cleared first, a character at a time.
    if (room_.size() < utf8.size())
      room_.assign(utf8.size(), ProseChar{});
    const size_t count = ReadChars(utf8, bits, room_.data());
    std::vector<ProseChar> &cell = para_.cells.back();
    cell.insert(cell.end(), room_.begin(), room_.begin() + static_cast<std::ptrdiff_t>(count));
    if (measuring_)
      layout_.Text(utf8, utf8);
  }

  // A paragraph held as it came (no styles, no tab, and short enough so
  // far) goes on as any other, read into its characters: the layout takes
  // its text at once, which it would have taken piece by piece, as nothing
  // is held for alignment before a tab.
  void ReadPlain() {
    if (!holdingPlain_)
      return;
    holdingPlain_ = false;
    if (!plain_.empty())
      Read(plain_, 0);
  }

  // EndParagraph of a paragraph held as it came, as for its characters.
  void EndPlain() {
    if (IsBlankPlain(plain_)) {
      EndBlock();
      return;
    }
    FlushRows();
    sink_->PlainLine(plain_);
    linesOpen_ = true;
  }

  void Line(const std::vector<ProseChar> &chars) {
    if (IsBlank(chars))
      return;
    sink_->Line(chars, false);
    linesOpen_ = true;
  }

  void EndBlock() {
    FlushRows();
    if (linesOpen_)
      sink_->EndLines();
    linesOpen_ = false;
  }

  // Hands on the held part of a paragraph too long to hold, up to its last
  // space, and keeps the rest.
  void WritePiece() {
    if (!streaming_)
      FlushRows();
    std::vector<ProseChar> &chars = para_.cells[0];
    size_t cut = chars.size();
    while (cut > 0 && !IsSpace(chars[cut - 1].cp))
      --cut;
    if (cut == 0)
      cut = chars.size();
    std::vector<ProseChar> rest(chars.begin() + static_cast<std::ptrdiff_t>(cut), chars.end());
    chars.resize(cut);
    if (!streaming_ && IsBlank(chars)) {
      chars = std::move(rest);
      para_.bytes = chars.size() * sizeof(ProseChar);
      return;
    }
    sink_->Line(chars, true);
    linesOpen_ = true;
    streaming_ = true;
    chars = std::move(rest);
    para_.bytes = chars.size() * sizeof(ProseChar);
  }

  void AddRow() {
    rowBytes_ += para_.bytes;
    rows_.push_back(std::move(para_));
    if (!spareRows_.empty()) {
      para_ = std::move(spareRows_.back());
      spareRows_.pop_back();
    }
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
    for (BlockRow &row : rows_) {
      Recycle(row);
      spareRows_.push_back(std::move(row));
    }
    rows_.clear();
    rule_.reset();
    rowBytes_ = 0;
  }

  // A first column empty in every row (rows that begin with a tab).
  bool FirstColumnEmpty() const {
    for (const BlockRow &row : rows_)
      if (!IsBlank(row.cells[0]))
        return false;
    return true;
  }

  bool FormTable() const {
    if (rows_.size() < 2)
      return false;
    const size_t cells = rows_[0].cells.size();
    for (const BlockRow &row : rows_)
      if (row.cells.size() != cells)
        return false;
    if (cells - (FirstColumnEmpty() ? 1 : 0) < 2)
      return false;
    return rule_ || IsHeading(rows_[0]);
  }

  void WriteTable() {
    if (linesOpen_)
      sink_->EndLines();
    linesOpen_ = false;
    const size_t first = FirstColumnEmpty() ? 1 : 0;
    BlockTable table{rows_, first, {}};
    table.aligns.assign(rows_[1].aligns.begin() + static_cast<std::ptrdiff_t>(first),
                        rows_[1].aligns.end());
    sink_->Table(table);
    ClearRows();
  }

  void WriteRowsAsLines() {
    for (size_t r = 0; r < rows_.size(); ++r) {
      WriteRowAsLine(rows_[r]);
      if (r == 0 && rule_)
        Line(*rule_);
    }
    ClearRows();
  }

  // The cells with a space for each tab that separates two of them.
  void WriteRowAsLine(const BlockRow &row) {
    std::vector<ProseChar> &chars = rowLine_;
    chars.clear();
    for (size_t c = 0; c < row.cells.size(); ++c) {
      if (IsBlank(row.cells[c]))
        continue;
      if (!chars.empty())
        chars.push_back({U' ', row.tabBits[c]});
      chars.insert(chars.end(), row.cells[c].begin(), row.cells[c].end());
    }
    Line(chars);
  }

  // A row emptied for another paragraph, its cells kept for other cells:
  // a table's rows take no allocation once the first few are made.
  void Recycle(BlockRow &row) {
    for (std::vector<ProseChar> &cell : row.cells) {
      cell.clear();
      spareCells_.push_back(std::move(cell));
    }
    row.cells.clear();
    row.aligns.clear();
    row.tabBits.clear();
    row.bytes = 0;
  }

  std::vector<ProseChar> TakeCell() {
    if (spareCells_.empty())
      return {};
    std::vector<ProseChar> cell = std::move(spareCells_.back());
    spareCells_.pop_back();
    return cell;
  }

  std::unique_ptr<BlockSink> sink_;
  const bool takesPlain_;       // sink_->TakesPlainLines()
  std::vector<ProseChar> room_; // Text's characters, read before they join a cell
  // A paragraph without styles or tabs is held as its UTF-8 while it is
  // short enough to hold, for a sink that takes plain lines: most
  // paragraphs of a document are read into characters only when they must.
  std::string plain_;
  bool holdingPlain_ = false;
  NullSink null_;
  TabLayout layout_;
  ParagraphStyle style_;
  BlockRow para_;
  std::vector<BlockRow> rows_;
  std::vector<BlockRow> spareRows_;                // emptied, for the next paragraphs
  std::vector<std::vector<ProseChar>> spareCells_; // emptied, for the next cells
  std::vector<ProseChar> rowLine_;                 // WriteRowAsLine's characters
  std::optional<std::vector<ProseChar>> rule_; // under the first row
  size_t rowBytes_ = 0;
  bool linesOpen_ = false; // a block of lines is begun
  bool streaming_ = false; // the paragraph is being handed on in pieces
  bool measuring_ = false; // the paragraph's tabs are laid out (see BeginParagraph)
};

} // namespace

std::unique_ptr<Writer> MakeBlockWriter(std::unique_ptr<BlockSink> sink) {
  return std::make_unique<BlockWriter>(std::move(sink));
}

} // namespace ewphost
