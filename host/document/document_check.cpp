#include "host/document/document_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "host/core/stream_position.h"
#include "host/document/item_scan.h"
#include "host/document/record_layout.h"
#include "host/document/record_walker.h"

namespace ewphost {
namespace {

// Single bytes the filter drops: they carry nothing, and a word processor
// has no reason to store them. Binary data is full of them.
struct ByteRange {
  uint8_t first, last;
};
constexpr ByteRange kEmptyCodes[] = {{0x00, 0x08}, {0x0A, 0x0F}, {0x12, 0x1D}};

constexpr bool IsEmptyCode(uint8_t b) {
  for (const ByteRange &r : kEmptyCodes)
    if (b >= r.first && b <= r.last)
      return true;
  return false;
}

constexpr uint8_t kLineEnds[] = {0x0A, 0x0D};

constexpr bool IsLineEnd(uint8_t b) {
  for (uint8_t e : kLineEnds)
    if (b == e)
      return true;
  return false;
}

// What the walk counts of the first byte of a text item, as one word a
// byte: the walk adds the word of each item it looks at one by one to a sum
// that holds the three counts of one record's text side by side.
constexpr int kCountBits = 21; // more than a record's text can hold
constexpr uint64_t kCountMask = (uint64_t{1} << kCountBits) - 1;
constexpr int kEmptyShift = kCountBits;
constexpr int kLineEndShift = 2 * kCountBits;
static_assert(3 * kCountBits <= 64);
static_assert(kCountMask > INT16_MAX, "a record's text is counted without overflow");
constexpr std::array<uint64_t, 256> kItemStarts = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    t[b] =
        1 | uint64_t{IsEmptyCode(byte)} << kEmptyShift | uint64_t{IsLineEnd(byte)} << kLineEndShift;
  }
  return t;
}();

// The length of a text item by its first byte, in a line and in a ruler,
// which knows runs only; kAttrLength stands for an attribute code, whose
// length its next byte decides.
constexpr uint8_t kAttrLength = 0;
struct ItemLengths {
  std::array<uint8_t, 256> line{}, ruler{};
};
constexpr ItemLengths kItemLengths = [] {
  ItemLengths t;
  t.line.fill(1);
  t.ruler.fill(1);
  t.line[kRunByte] = t.ruler[kRunByte] = kRunItemSize;
  t.line[kIndentByte] = kIndentItemSize;
  t.line[kAttrByte] = kAttrLength;
  return t;
}();

static_assert(
    [] {
      for (int b = 0; b < 256; ++b)
        if (item_scan::IsOrdinary(static_cast<uint8_t>(b)) &&
            (kItemStarts[b] != 1 || kItemLengths.line[b] != 1 || kItemLengths.ruler[b] != 1))
          return false;
      return true;
    }(),
    "every byte a block passes over is an item of one byte that the sums count as an item only");

// Whether an attribute code makes an item of kAttrSkipItemSize bytes.
constexpr std::array<bool, 256> kAttrSkips = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[b] = IsAttrSkipCode(static_cast<uint8_t>(b));
  return t;
}();

// The length of the text item at `at`, `length` its first byte's in
// kItemLengths, up to `end`.
inline size_t ItemLength(uint8_t length, const uint8_t *at, const uint8_t *end) {
  if (length != kAttrLength)
    return length;
  return at + 1 < end && kAttrSkips[at[1]] ? kAttrSkipItemSize : kAttrItemSize;
}

// The counts of the items of a text that CountItems looked at.
struct ItemCounts {
  uint64_t items = 0, empty = 0, lineEnds = 0;
};

// Counts the items of the text from `at` to `end`, `at` the first byte of
// one that a test marks. A block at a test from there: each item that
// begins at a byte the test marks is looked at in turn and its operands are
// passed over, and the bytes between are counted at the end as items of
// one byte. Apart from the common case, whose registers it would otherwise
// take, and a function of its arguments alone, so that the inspector's
// counts can stay in registers around the call.
[[gnu::noinline]] ItemCounts CountItems(const uint8_t *at, const uint8_t *end, bool ruler) {
  using Blocks = item_scan::WideBlocks;
  const std::array<uint8_t, 256> &lengths = ruler ? kItemLengths.ruler : kItemLengths.line;
  constexpr size_t kBlock = Blocks::kBytes;
  const uint8_t *const from = at;
  uint64_t sums = 0;
  size_t single = 0; // the bytes of the items in the sums
  size_t skip = 0;   // the block's first bytes, the operands of an item before it
  for (const uint8_t *block = at;; block += kBlock) {
    const auto left = static_cast<size_t>(end - block);
    Blocks::Marks marks = Blocks::MarksAt(block);
    if (left < kBlock)
      marks = item_scan::OfFirst<Blocks>(marks, left);
    marks = item_scan::From<Blocks>(marks, skip);
    size_t past = skip; // in the block, the byte after the last item looked at
    while (marks) {
      const size_t i = item_scan::Lowest<Blocks>(marks);
      const uint8_t *const item = block + i;
      sums += kItemStarts[*item];
      // An item may run past the text's end: what lies in the text counts.
      const size_t length =
          std::min(ItemLength(lengths[*item], item, end), static_cast<size_t>(end - item));
      single += length;
      past = i + length;
      if (past >= kBlock)
        break;
      marks = item_scan::From<Blocks>(marks, past);
    }
    if (left <= kBlock)
      break;
    skip = past >= kBlock ? past - kBlock : 0;
  }
  const uint64_t ordinary = static_cast<uint64_t>(end - from) - single;
  return {(sums & kCountMask) + ordinary, sums >> kEmptyShift & kCountMask,
          sums >> kLineEndShift & kCountMask};
}

// Looks at every record of the walk; stops at the first one no document
// holds. What every record changes, it keeps by value, and the rest in the
// check: the walk takes a copy of it through each chunk, whose counts then
// stay in registers.
class Inspector final {
public:
  explicit Inspector(DocumentCheck *check)
      : check_(check), textItems_(check->textItems), markedSeen_(check->markedSeen) {}

  // Puts the counts kept here into the check.
  void Report() const {
    check_->textItems = textItems_;
    check_->markedSeen = markedSeen_;
  }

  bool Record(const RecordHeader &h) {
    if (h.length < 0)
      return Flaw(DocumentFlaw::NegativeLength, h.offset, static_cast<uint16_t>(h.length), 0);
    if (h.textLength > h.length)
      return Flaw(DocumentFlaw::TextPastBody, h.offset, h.textLength, h.length);
    markedSeen_ |= h.form == RecordHeader::Form::Marked;
    return true;
  }

  bool Text(const RecordHeader &h, std::span<const uint8_t> text) {
    // Nothing to count when the text is not examined, or is a ruler's first
    // byte alone.
    const size_t start = h.skip ? kNotExamined : kTextFrom[h.flags];
    if (start >= text.size())
      return true;
    const uint8_t *const end = text.data() + text.size();
    const uint8_t *const from = text.data() + start;
    // Most texts have nothing but items of one byte that count as items only.
    const uint8_t *const at = item_scan::FirstMarked<item_scan::WideBlocks>(from, end);
    textItems_ += static_cast<uint64_t>(at - from);
    if (at != end) {
      const ItemCounts counts = CountItems(at, end, start == kRulerTextFrom);
      textItems_ += counts.items;
      check_->emptyItems += counts.empty;
      check_->lineEnds += counts.lineEnds;
    }
    return true;
  }

private:
  bool Flaw(DocumentFlaw flaw, uint64_t at, int64_t value, int64_t limit) {
    check_->flaw = flaw;
    check_->at = at;
    check_->value = value;
    check_->limit = limit;
    return false;
  }

  // Where the check's count of a record's text begins, by the flags of a
  // record not skipped: a ruler's first body byte is not part of its line,
  // and a record passed over is not examined.
  static constexpr size_t kNotExamined = SIZE_MAX; // past any text's end
  static constexpr size_t kRulerTextFrom = 1;
  static constexpr std::array<size_t, 256> kTextFrom = [] {
    std::array<size_t, 256> t{};
    for (size_t f = 0; f < t.size(); ++f)
      t[f] = f == kPassOverFlags               ? kNotExamined
             : (f & kRulerMask) == kRulerFlags ? kRulerTextFrom
                                               : 0;
    return t;
  }();

  DocumentCheck *check_;
  uint64_t textItems_;
  bool markedSeen_;
};
static_assert(std::is_trivially_copyable_v<Inspector>,
              "the walk takes a copy of it through a chunk");

// The file header and the first record's first two bytes decide before any
// walk; false with the flaw set.
bool HeaderHolds(DocumentCheck *c, std::span<const uint8_t> header,
                 std::span<const uint8_t> firstTwo) {
  auto flaw = [c](DocumentFlaw f, uint64_t at, int64_t value) {
    c->flaw = f;
    c->at = at;
    c->value = value;
    return false;
  };
  if (c->size < kFileHeaderSize)
    return flaw(DocumentFlaw::ShorterThanHeader, 0, 0);
  if (header[kByte5At] > kMaxByte5)
    return flaw(DocumentFlaw::HeaderByte5, kByte5At, header[kByte5At]);
  c->firstRecord = header[kStartOffsetAt] | header[kStartOffsetAt + 1] << 8;
  if (c->firstRecord < kFileHeaderSize)
    return flaw(DocumentFlaw::FirstRecordInHeader, c->firstRecord, 0);
  if (c->firstRecord >= c->size)
    return flaw(DocumentFlaw::FirstRecordPastEnd, c->firstRecord, 0);
  if (firstTwo.size() < 2)
    return flaw(DocumentFlaw::FirstHeaderCut, c->firstRecord, 0);
  c->markedSeen = firstTwo[1] == kMarker;
  return true;
}

// The verdict once the header holds: the walk's end and what it met.
void Judge(DocumentCheck *c, const RecordWalk &walk) {
  c->records = walk.records;
  if (c->flaw != DocumentFlaw::None)
    return;
  // Plain headers may stand before the first marked one, but a file of
  // plain headers only is any file at all: text walks as one.
  if (!c->markedSeen && !walk.endOfText) {
    c->flaw = DocumentFlaw::FirstRecordUnmarked;
    c->at = c->firstRecord;
    return;
  }
  // Line ends first: of the empty codes they are the ones that name a text file.
  if (c->lineEnds * kMaxLineEndShare > c->textItems) {
    c->flaw = DocumentFlaw::LineEndsInText;
    c->value = static_cast<int64_t>(c->lineEnds);
    c->limit = static_cast<int64_t>(c->textItems);
    return;
  }
  if (c->emptyItems * kMaxEmptyItemShare > c->textItems) {
    c->flaw = DocumentFlaw::EmptyCodesInText;
    c->value = static_cast<int64_t>(c->emptyItems);
    c->limit = static_cast<int64_t>(c->textItems);
    return;
  }
  if (walk.endOfText) {
    c->verdict = DocumentVerdict::Whole;
    return;
  }
  c->at = walk.lastRecord;
  if (c->textItems == 0) {
    c->flaw = DocumentFlaw::BrokenOffBeforeText;
    return;
  }
  c->verdict = DocumentVerdict::BrokenOff;
}

// Reads up to into.size() bytes at `at`; how many there were.
size_t ReadAt(std::FILE *stream, uint64_t at, std::span<uint8_t> into) {
  if (SeekStream(stream, static_cast<int64_t>(at), SEEK_SET) != 0)
    return 0;
  return std::fread(into.data(), 1, into.size(), stream);
}

} // namespace

DocumentCheck CheckDocument(std::FILE *stream) {
  DocumentCheck check;
  if (SeekStream(stream, 0, SEEK_END) == 0) {
    const int64_t size = TellStream(stream);
    check.size = size > 0 ? static_cast<uint64_t>(size) : 0;
  }
  std::array<uint8_t, kFileHeaderSize> header{};
  std::array<uint8_t, 2> firstTwo{};
  const size_t got = ReadAt(stream, 0, header);
  if (got < header.size())
    check.size = got;
  size_t firstGot = 0;
  if (check.size >= kFileHeaderSize) {
    const uint32_t first = header[kStartOffsetAt] | header[kStartOffsetAt + 1] << 8;
    firstGot = ReadAt(stream, first, firstTwo);
  }
  if (!HeaderHolds(&check, header, std::span(firstTwo).first(firstGot)))
    return check;
  Inspector inspector(&check);
  const RecordWalk walk = record_walk::Walk(stream, check.firstRecord, &inspector);
  inspector.Report();
  Judge(&check, walk);
  return check;
}

DocumentCheck CheckDocument(std::span<const uint8_t> file) {
  DocumentCheck check;
  check.size = file.size();
  const std::span<const uint8_t> header = file.first(std::min(file.size(), kFileHeaderSize));
  std::span<const uint8_t> firstTwo;
  if (file.size() >= kFileHeaderSize) {
    const uint32_t first = header[kStartOffsetAt] | header[kStartOffsetAt + 1] << 8;
    if (first < file.size())
      firstTwo = file.subspan(first, std::min<size_t>(2, file.size() - first));
  }
  if (!HeaderHolds(&check, header, firstTwo))
    return check;
  Inspector inspector(&check);
  const RecordWalk walk = record_walk::Walk(file, check.firstRecord, &inspector);
  inspector.Report();
  Judge(&check, walk);
  return check;
}

std::string WhyNotADocument(const DocumentCheck &c) {
  const std::string at = std::to_string(c.at);
  const std::string value = std::to_string(c.value);
  const std::string size = std::to_string(c.size);
  switch (c.flaw) {
  case DocumentFlaw::None:
    return {};
  case DocumentFlaw::ShorterThanHeader:
    return "it is " + size + (c.size == 1 ? " byte" : " bytes") + " long, shorter than the " +
           std::to_string(kFileHeaderSize) + "-byte file header";
  case DocumentFlaw::HeaderByte5:
    return "its header byte 5 is " + value + "; a document's is below " +
           std::to_string(kMaxByte5 + 1);
  case DocumentFlaw::FirstRecordInHeader:
    return "its header puts the first record at byte " + at + ", inside the file header";
  case DocumentFlaw::FirstRecordPastEnd:
    return "its header puts the first record at byte " + at + ", past the end of the file, " +
           "which is " + size + " bytes long";
  case DocumentFlaw::FirstHeaderCut:
    return "it ends at byte " + size + ", inside the header of its first record";
  case DocumentFlaw::FirstRecordUnmarked:
    return "no marked record header (a flag byte, then 0xFF) follows from byte " + at +
           ", where its header puts the first record, to the end of the file";
  case DocumentFlaw::NegativeLength:
    return "the record at byte " + at + " gives a length of " + value +
           " bytes, which no "
           "record has";
  case DocumentFlaw::TextPastBody:
    return "the record at byte " + at + " claims " + value + " bytes of text in a body of " +
           std::to_string(c.limit);
  case DocumentFlaw::BrokenOffBeforeText:
    return "it breaks off at byte " + size + " before any text";
  case DocumentFlaw::EmptyCodesInText:
    return value + " of the " + std::to_string(c.limit) +
           " characters of its text are control codes no document holds";
  case DocumentFlaw::LineEndsInText:
    return value + " of the " + std::to_string(c.limit) +
           " characters of its text are line ends (CR or LF), which a document does not "
           "hold: it keeps its lines as records";
  }
  return {};
}

std::string WhereItBreaksOff(const DocumentCheck &c) {
  if (c.verdict != DocumentVerdict::BrokenOff)
    return {};
  std::string where = "breaks off at byte " + std::to_string(c.size);
  if (c.at < c.size)
    where += ", inside the record that begins at byte " + std::to_string(c.at);
  return where + ", without its end-of-text mark";
}

} // namespace ewphost
