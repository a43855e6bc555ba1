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
#include "host/convert/json_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "host/convert/block_writer.h"
#include "host/convert/copy_to_stops.h"
#include "host/convert/markdown_inline.h"
#include "host/convert/writer.h"
#include "host/core/byte_blocks.h"
#include "host/core/charset.h"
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

constexpr std::string_view kWordStart = "{\"t\":\"Str\",\"c\":\"";
constexpr std::string_view kWordEnd = "\"}";
constexpr std::string_view kSpace = "{\"t\":\"Space\"}";
// What a run of spaces between two words of a line is written as: the
// word before it ended, the space, the next word begun.
constexpr size_t kBetweenWordsBytes = kWordEnd.size() + 1 + kSpace.size() + 1 + kWordStart.size();
constexpr std::array<char, kBetweenWordsBytes> kBetweenWords = [] {
  std::array<char, kBetweenWordsBytes> a{};
  size_t at = 0;
  for (const std::string_view part :
       {kWordEnd, std::string_view(","), kSpace, std::string_view(","), kWordStart})
    for (const char c : part)
      a[at++] = c;
  return a;
}();

// The most an ASCII character takes in a JSON string: \u00XX.
constexpr size_t kMostPerAscii = 6;

// An ASCII character as a JSON string holds it, written at `p`.
char *PutJsonAscii(uint8_t c, char *p) {
  constexpr char kHex[] = "0123456789abcdef";
  if (c == '"' || c == '\\') {
    *p++ = '\\';
    *p++ = static_cast<char>(c);
  } else if (c < 0x20) {
    std::memcpy(p, "\\u00", 4);
    p[4] = kHex[c >> 4];
    p[5] = kHex[c & 0xF];
    p += kMostPerAscii;
  } else {
    *p++ = static_cast<char>(c);
  }
  return p;
}

void AppendJsonChar(std::string &out, char32_t c) {
  if (c >= 0x80) {
    AppendUtf8(out, c);
    return;
  }
  char put[kMostPerAscii];
  out.append(put, static_cast<size_t>(PutJsonAscii(static_cast<uint8_t>(c), put) - put));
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

// ---- A plain line from its UTF-8 -------------------------------------------------

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// Whether a space (IsSpace) begins at text[at]. A no-break space's bytes are
// that character wherever they stand: 0xC2 never continues a character.
bool SpaceAt(std::string_view text, size_t at) {
  return text[at] == ' ' ||
         (text[at] == kNoBreakSpace[0] && at + 1 < text.size() && text[at + 1] == kNoBreakSpace[1]);
}

// The line without the spaces at its ends, which InlineList::Add trims.
std::string_view TrimSpaces(std::string_view utf8) {
  size_t begin = 0;
  size_t end = utf8.size();
  while (begin < end && SpaceAt(utf8, begin))
    begin += utf8[begin] == ' ' ? 1 : kNoBreakSpace.size();
  while (end > begin && (utf8[end - 1] == ' ' || utf8.substr(0, end).ends_with(kNoBreakSpace)))
    end -= utf8[end - 1] == ' ' ? 1 : kNoBreakSpace.size();
  return utf8.substr(begin, end - begin);
}

// The bytes a plain line's UTF-8 is stopped at, to be written one character
// at a time: spaces (a no-break space begins with 0xC2), the quote and the
// backslash, control bytes, and the bytes of characters that are not ASCII,
// which are written as they are only where they are well-formed.
constexpr ByteStops kWordStops = [] {
  ByteStops set{};
  for (size_t b = 0; b < set.size(); ++b)
    set[b] = b == ' ' || b == '"' || b == '\\' || b < 0x20 || b >= 0x80;
  return set;
}();

// The bytes of the block that kWordStops has, a bit each, but for those of
// two-byte characters (TwoByteLeads) other than the no-break space.
uint32_t WordStops(const Bytes16 &v) {
  // As signed lanes, the bytes from 0x80 up are below 0x20 too.
  const Lanes16 &lanes = reinterpret_cast<const Lanes16 &>(v);
  const uint32_t stops = LaneBits((v == ' ') | (v == '"') | (v == '\\') | (lanes < 0x20));
  const uint32_t high = LaneBits(lanes < 0);
  if ((stops & high) == 0)
    return stops;
  const uint32_t noBreak = LaneBits(v == static_cast<uint8_t>(kNoBreakSpace[0])) &
                           (LaneBits(v == static_cast<uint8_t>(kNoBreakSpace[1])) >> 1);
  const uint32_t pairs = TwoByteLeads(v) & ~noBreak;
  return stops & ~(pairs | pairs << 1);
}

// What begins at line[at], whose first byte kWordStops has, written inside
// the word being written as InlineList::Add writes it. A run of spaces ends
// the word and begins the next (a trimmed line has one after it).
[[gnu::noinline]] StopEnd PutWordStop(std::string_view line, size_t at, char *p) {
  if (SpaceAt(line, at)) {
    do
      at += line[at] == ' ' ? 1 : kNoBreakSpace.size();
    while (at < line.size() && SpaceAt(line, at));
    std::memcpy(p, kBetweenWords.data(), kBetweenWords.size());
    return {at, p + kBetweenWords.size()};
  }
  const auto byte = static_cast<uint8_t>(line[at]);
  if (byte >= 0x80)
    return PutUtf8At(line, at, p);
  return {at + 1, PutJsonAscii(byte, p)};
}

// PutWordStop, but in line for the stop nearly every one is: a space alone
// between two words (a trimmed line has a word after every space).
StopEnd PutWordStopFast(std::string_view line, size_t at, char *p) {
  if (line[at] != ' ' || line[at + 1] == ' ' || line[at + 1] == kNoBreakSpace[0])
    return PutWordStop(line, at, p);
  std::memcpy(p, kBetweenWords.data(), kBetweenWords.size());
  return {at + 1, p + kBetweenWords.size()};
}

// The most a plain line's byte becomes: a space, as the end of a word and
// the start of the next (any other byte takes kMostPerAscii at most, or
// U+FFFD's three bytes).
constexpr size_t kMostPerPlainByte = kBetweenWords.size();
static_assert(kMostPerPlainByte >= kMostPerAscii && kMostPerPlainByte >= kMaxUtf8Bytes);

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
          Element(kSpace);
          inSpace_ = true;
        }
        ++i;
        continue;
      }
      OpenWord();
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

  // Begins a word unless one is being written: its characters follow.
  void OpenWord() {
    if (inWord_)
      return;
    Element(kWordStart);
    inWord_ = true;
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
      out_ += kWordEnd;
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
    StartLine();
    inlines_->Add(chars, !inLine_, !continued);
    inLine_ = continued;
    Flush();
  }

  bool TakesPlainLines() const override { return true; }

  // As Line writes the line's characters, but from its UTF-8 straight into
  // the output's room: the words and the spaces between them found and
  // escaped sixteen bytes at a time. The last word is left open, as Add
  // leaves it.
  void PlainLine(std::string_view utf8) override {
    StartLine();
    const std::string_view line = TrimSpaces(utf8);
    inLine_ = false;
    if (line.empty())
      return; // nothing but spaces: no word, as Add writes none
    inlines_->OpenWord();
    Flush();
    // The last block stored may reach past the most the line takes.
    char *const start = out_.Room(line.size() * kMostPerPlainByte + kBlockBytes);
    const char *const end =
        CopyToStops(line, 0, line.size(), start, kWordStops, WordStops, PutWordStopFast);
    out_.Wrote(static_cast<size_t>(end - start));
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
  // A line of the block begun, or one that goes on: the paragraph begun with
  // the first, a line break before each other.
  void StartLine() {
    if (!paraOpen_) {
      StartBlock("{\"t\":\"Para\",\"c\":[");
      inlines_.emplace(buffer_);
      paraOpen_ = true;
    } else if (!inLine_) {
      inlines_->Close();
      inlines_->Element("{\"t\":\"LineBreak\"}");
    }
  }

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

std::unique_ptr<BlockSink> MakeJsonBlocks(OutputSink &out) {
  return std::make_unique<JsonBlocks>(out);
}

std::unique_ptr<Writer> MakeJsonWriter(OutputSink &out) {
  return MakeBlockWriter(MakeJsonBlocks(out));
}

} // namespace ewphost
