// Pandoc's document model as JSON (the API version of the pandoc it was made
// for, kPandocApiVersion), from the blocks of block_writer.h, so that pandoc
// can write the document in any format it knows:
//
//   block of lines   Para, its lines apart by LineBreak
//   table            Table: the heading row in the head, the rest one body,
//                    columns aligned as their tab stops
//   page break       Div .page-break holding a page break for the formats
//                    that have one (RawBlock openxml, html, latex), and for
//                    opendocument a paragraph of the style Pagebreak: pandoc's
//                    own styles have no page break, a --reference-doc that
//                    gives Pagebreak one (fo:break-before="page") turns it on
//   bold, italic, underline, strikeout   Strong, Emph, Underline, Strikeout
//   highlight        Span .mark
//   words, spaces    Str, Space (a run of spaces is one Space)
//   file name        meta pagetitle (no title block is added)
//
// Written as it comes: nothing is held but what the blocks hold.
#include <algorithm>
#include <array>
#include <string>

#include "host/convert/block_writer.h"
#include "host/convert/markdown_inline.h"
#include "host/convert/writer.h"
#include "host/core/utf8.h"

namespace ewphost {
namespace {

constexpr std::string_view kPandocApiVersion = "[1,22,2,1]";
constexpr std::string_view kNoAttr = "[\"\",[],[]]";
constexpr std::string_view kPageBreak =
    "{\"t\":\"Div\",\"c\":[[\"\",[\"page-break\"],[]],["
    "{\"t\":\"RawBlock\",\"c\":[\"openxml\",\"<w:p><w:r><w:br w:type=\\\"page\\\"/></w:r></w:p>\"]},"
    "{\"t\":\"RawBlock\",\"c\":[\"html\",\"<div style=\\\"break-after: page\\\"></div>\"]},"
    "{\"t\":\"RawBlock\",\"c\":[\"latex\",\"\\\\newpage{}\"]},"
    "{\"t\":\"RawBlock\",\"c\":[\"opendocument\",\"<text:p text:style-name=\\\"Pagebreak\\\"/>\"]}]]}";

struct InlineKind {
  uint8_t bit;
  std::string_view open; // up to the element's content list
};
// In nesting order, outermost first.
constexpr std::array<InlineKind, 5> kInlines = {{
    {kProseStrong, "{\"t\":\"Strong\",\"c\":["},
    {kProseEmphasis, "{\"t\":\"Emph\",\"c\":["},
    {kProseUnderline, "{\"t\":\"Underline\",\"c\":["},
    {kProseStrike, "{\"t\":\"Strikeout\",\"c\":["},
    {kProseHighlight, "{\"t\":\"Span\",\"c\":[[\"\",[\"mark\"],[]],["},
}};

std::string_view CloseOf(uint8_t bit) { return bit == kProseHighlight ? "]]}" : "]}"; }

std::string_view AlignOf(TabAlign align) {
  switch (align) {
  case TabAlign::Left:
    return "{\"t\":\"AlignLeft\"}";
  case TabAlign::Centre:
    return "{\"t\":\"AlignCenter\"}";
  case TabAlign::Right:
  case TabAlign::Decimal:
    break;
  }
  return "{\"t\":\"AlignRight\"}";
}

void AppendJsonChar(std::string &out, char32_t c) {
  constexpr char kHex[] = "0123456789abcdef";
  if (c == U'"' || c == U'\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c < 0x20) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    AppendUtf8(out, c);
  }
}

// `utf8` must be valid UTF-8: its bytes are copied but for the escapes.
void AppendJsonString(std::string &out, std::string_view utf8) {
  out += '"';
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      AppendJsonChar(out, byte);
    else
      out += c;
  }
  out += '"';
}

bool IsSpace(char32_t c) { return c == U' ' || c == 0x00A0; }

// A character a JSON string holds as its one byte: printable ASCII but the
// quote and the backslash, and not the space, which is an element of its own.
constexpr std::array<bool, 0x80> kStandsForItself = [] {
  std::array<bool, 0x80> stands{};
  for (char32_t c = U' ' + 1; c < stands.size(); ++c)
    stands[c] = c != U'"' && c != U'\\';
  return stands;
}();
bool StandsForItself(char32_t c) { return c < kStandsForItself.size() && kStandsForItself[c]; }

// Inline elements of styled characters, appended to a list being written:
// each element after the list's first gets its comma.
class InlineList {
  // The bytes of a word gathered before they are appended.
  static constexpr size_t kWordChunk = 64;

public:
  explicit InlineList(std::string &out) : out_(out) {}

  // `trimEnd`: the characters end a line, so trailing spaces are dropped;
  // `trimStart` likewise for leading ones.
  void Add(const std::vector<ProseChar> &chars, bool trimStart, bool trimEnd) {
    size_t begin = 0;
    size_t end = chars.size();
    while (trimStart && begin < end && IsSpace(chars[begin].cp))
      ++begin;
    while (trimEnd && end > begin && IsSpace(chars[end - 1].cp))
      --end;
    const ProseChar *const p = chars.data();
    for (size_t i = begin; i < end;) {
      if (p[i].emphasis != bits_)
        MoveTo(p[i].emphasis);
      if (IsSpace(p[i].cp)) {
        if (!inSpace_) {
          Element("{\"t\":\"Space\"}");
          inSpace_ = true;
        }
        ++i;
        continue;
      }
      if (!inWord_) {
        Element("{\"t\":\"Str\",\"c\":\"");
        inWord_ = true;
      }
      // Most of a word is bytes that stand for themselves: they are gathered
      // here and appended in one go, as a store into the string one
      // character at a time reloads the string's size and room each time.
      char word[kWordChunk];
      const size_t from = i;
      const size_t stop = std::min(end, from + kWordChunk);
      const uint8_t bits = bits_;
      for (; i != stop && p[i].emphasis == bits && StandsForItself(p[i].cp); ++i)
        word[i - from] = static_cast<char>(p[i].cp);
      if (i != from) {
        out_.append(word, i - from);
        continue;
      }
      AppendJsonChar(out_, p[i].cp);
      ++i;
    }
  }

  void Element(std::string_view element) {
    EndWord();
    inSpace_ = false;
    if (!first_.back())
      out_ += ',';
    first_.back() = 0;
    out_.append(element);
  }

  // Closes every element, and forgets where a space or word was.
  void Close() {
    MoveTo(0);
    EndWord();
    inSpace_ = false;
  }

private:
  void EndWord() {
    if (inWord_)
      out_ += "\"}";
    inWord_ = false;
  }

  void MoveTo(uint8_t bits) {
    bits_ = bits;
    // Keep the longest run of open elements still wanted, outermost first.
    size_t keep = 0;
    while (keep < open_.size() && (bits & open_[keep]) != 0)
      ++keep;
    if (keep == open_.size() && OpensNothing(bits))
      return;
    EndWord();
    inSpace_ = false;
    while (open_.size() > keep) {
      out_.append(CloseOf(open_.back()));
      open_.pop_back();
      first_.pop_back();
    }
    for (const InlineKind &kind : kInlines) {
      if ((bits & kind.bit) == 0 || IsOpen(kind.bit))
        continue;
      Element(kind.open);
      open_.push_back(kind.bit);
      first_.push_back(1);
    }
  }

  bool IsOpen(uint8_t bit) const {
    for (uint8_t b : open_)
      if (b == bit)
        return true;
    return false;
  }

  bool OpensNothing(uint8_t bits) const {
    for (const InlineKind &kind : kInlines)
      if ((bits & kind.bit) != 0 && !IsOpen(kind.bit))
        return false;
    return true;
  }

  std::string &out_;
  std::vector<uint8_t> open_;
  // Per open list, whether nothing is in it yet: asked for every element, so
  // a byte each rather than a packed bit.
  std::vector<uint8_t> first_ = {1};
  uint8_t bits_ = 0; // the styles open
  bool inWord_ = false;
  bool inSpace_ = false;
};

class JsonBlocks : public BlockSink {
public:
  explicit JsonBlocks(OutputSink &out) : out_(out) {}

  void Begin(const DocumentInfo &info) override {
    std::string head = "{\"pandoc-api-version\":";
    head += kPandocApiVersion;
    head += ",\"meta\":{";
    if (!info.title.empty()) {
      head += "\"pagetitle\":{\"t\":\"MetaString\",\"c\":";
      AppendJsonString(head, ValidUtf8(info.title));
      head += '}';
    }
    head += "},\"blocks\":[";
    out_.Write(head);
  }

  void Line(const std::vector<ProseChar> &chars, bool continued) override {
    if (!paraOpen_) {
      StartBlock("{\"t\":\"Para\",\"c\":[");
      inlines_.emplace(buffer_);
      paraOpen_ = true;
    } else if (!inLine_) {
      inlines_->Close();
      inlines_->Element("{\"t\":\"LineBreak\"}");
    }
    inlines_->Add(chars, !inLine_, !continued);
    inLine_ = continued;
    Flush();
  }

  void EndLines() override {
    inlines_->Close();
    buffer_ += "]}";
    paraOpen_ = false;
    inLine_ = false;
    Flush();
  }

  void Table(const BlockTable &table) override {
    StartBlock("{\"t\":\"Table\",\"c\":[");
    buffer_ += kNoAttr;
    buffer_ += ",[null,[]],[";
    for (size_t c = 0; c < table.aligns.size(); ++c) {
      buffer_ += c == 0 ? "[" : ",[";
      buffer_ += AlignOf(table.aligns[c]);
      buffer_ += ",{\"t\":\"ColWidthDefault\"}]";
    }
    buffer_ += "],[";
    buffer_ += kNoAttr;
    buffer_ += ",[";
    AppendRow(table, table.rows[0]);
    buffer_ += "]],[[";
    buffer_ += kNoAttr;
    buffer_ += ",0,[],[";
    for (size_t r = 1; r < table.rows.size(); ++r) {
      if (r > 1)
        buffer_ += ',';
      AppendRow(table, table.rows[r]);
    }
    buffer_ += "]]],[";
    buffer_ += kNoAttr;
    buffer_ += ",[]]]}";
    Flush();
  }

  void PageBreak() override {
    StartBlock(kPageBreak);
    Flush();
  }

  void End() override {
    buffer_ += "]}\n";
    Flush();
  }

private:
  void StartBlock(std::string_view start) {
    if (!firstBlock_)
      buffer_ += ',';
    firstBlock_ = false;
    buffer_ += start;
  }

  void AppendRow(const BlockTable &table, const BlockRow &row) {
    buffer_ += '[';
    buffer_ += kNoAttr;
    buffer_ += ",[";
    for (size_t c = table.firstColumn; c < row.cells.size(); ++c) {
      if (c > table.firstColumn)
        buffer_ += ',';
      buffer_ += '[';
      buffer_ += kNoAttr;
      buffer_ += ",{\"t\":\"AlignDefault\"},1,1,[";
      std::string cell;
      InlineList list(cell);
      list.Add(row.cells[c], true, true);
      list.Close();
      if (!cell.empty()) {
        buffer_ += "{\"t\":\"Plain\",\"c\":[";
        buffer_ += cell;
        buffer_ += "]}";
      }
      buffer_ += "]]";
    }
    buffer_ += "]]";
  }

  void Flush() {
    out_.Write(buffer_);
    buffer_.clear();
  }

  OutputSink &out_;
  std::string buffer_;
  std::optional<InlineList> inlines_; // of the paragraph being written
  bool firstBlock_ = true;
  bool paraOpen_ = false;
  bool inLine_ = false;
};

} // namespace

std::unique_ptr<Writer> MakeJsonWriter(OutputSink &out) {
  return MakeBlockWriter(std::make_unique<JsonBlocks>(out));
}

} // namespace ewphost
