/*
 * Builds benchmark input from pseudo-random choices with a fixed seed. MakeDocument picks a
 * Generator for the kind, fills a model with an opening ruler and enough units for one block, and
 * has it composed to bytes once. It then copies the block's bytes as often as the requested size
 * needs and multiplies the expected counts by the same number. This works because a block decodes
 * alike wherever it stands: it either keeps to the opening ruler or begins with a ruler of its
 * own. MakePlainText draws on the same words but skips the composer.
 */
#include "bench/documents.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>

#include "host/document/composer.h"
#include "host/document/expected_calls.h"

namespace ewpbench {
namespace {

using ewphost::Attribute;
using ewphost::compose::Block;
using ewphost::compose::Inline;
using ewphost::compose::Paragraph;
using ewphost::compose::RulerSpec;
using ewphost::compose::TabKind;

// Blocks of about this size are composed and repeated.
constexpr std::size_t kBlockTarget = 96 * 1024;

// Words of English with a few code page 437 letters (0x82 e acute, 0x8A e
// grave, 0x87 c cedilla, 0xA4 n tilde), so that the converter has bytes
// above 0x7F to translate.
constexpr const char *kWords[] = {
    "the",      "of",        "and",      "a",       "to",           "in",        "is",
    "that",     "for",       "it",       "as",      "was",          "with",      "be",
    "by",       "on",        "not",      "this",    "which",        "document",  "paragraph",
    "ruler",    "margin",    "tab",      "line",    "record",       "filter",    "viewer",
    "host",     "character", "text",     "caf\x82", "r\x82sum\x82", "fa\207ade", "se\xa4or",
    "cr\x8ame", "proc\x8as", "ordinary", "between", "position",     "written",   "remembered",
};
// In "fa\207ade" the octal escape is needed: after \x the letters a, d and e would be read as
// further hex digits. Adding, removing or moving a word changes the generated documents, since
// words are picked by index.
constexpr std::size_t kWordCount = std::size(kWords);

// A deterministic source of choices: the same documents on every machine.
class Choices {
public:
  // n must be above 0, as it is the divisor; the result lies in 0 to n - 1.
  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  // Both ends are included: Between(8, 12) is 8 + Below(5), so 8 to 12.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool OneIn(int n) { return Below(n) == 0; }
  const char *Word() { return kWords[Below(static_cast<int>(kWordCount))]; }

private:
  // Each Choices starts from this seed, so documents of one kind but different sizes repeat the
  // same block. One more or one fewer draw in a generator shifts every choice after it.
  std::minstd_rand rng_{20240611u};
};

std::string Words(Choices &c, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      s += ' ';
    s += c.Word();
  }
  return s;
}

Paragraph TextParagraph(std::string text) {
  Paragraph p;
  p.items.push_back(Inline::Chars(std::move(text)));
  return p;
}

RulerSpec PlainRuler() {
  RulerSpec r;
  r.left = 0;
  r.right = 72;
  for (int col = 8; col < r.right; col += 8)
    r.tabs.push_back({col, TabKind::Left});
  return r;
}

// The stops fall at 12, 22, 32, 42, 52 and 62, one for each of the six cells AddTableRow writes.
// The remainder test makes 22, 42 and 62 decimal and leaves 12, 32 and 52 left-aligned.
RulerSpec TableRuler() {
  RulerSpec r;
  r.left = 0;
  r.right = 78;
  for (int col = 12; col < 72; col += 10)
    r.tabs.push_back({col, col % 20 == 2 ? TabKind::Decimal : TabKind::Left});
  return r;
}

// A ruler of the many-rulers kind: margins, justification and 8 to 12 stops
// that change from one ruler to the next.
RulerSpec VaryingRuler(Choices &c) {
  RulerSpec r;
  r.left = c.Between(0, 4);
  r.right = c.Between(60, 78);
  r.justify = c.OneIn(2);
  const int stops = c.Between(8, 12);
  // Rounding down keeps the stops inside the margins. With left 4, right 60 and 12 stops, the step
  // is 52 / 12 = 4 and the stops run from 6 to 50. The tightest choice of margins and stops still
  // gives a step of 4, so no two stops coincide.
  const int step = (r.right - r.left - 4) / stops;
  static constexpr TabKind kKinds[] = {TabKind::Left, TabKind::Centre, TabKind::Decimal};
  for (int i = 0; i < stops; ++i)
    r.tabs.push_back({r.left + 2 + i * step, kKinds[c.Below(3)]});
  return r;
}

void AddProse(Choices &c, std::vector<Block> *blocks) {
  blocks->push_back(TextParagraph(Words(c, c.Between(40, 120))));
}

void AddTableRow(Choices &c, std::vector<Block> *blocks) {
  Paragraph row;
  row.items.push_back(Inline::Chars("Item " + std::to_string(c.Between(1, 9999))));
  // Each cell is preceded by its tab, so the item name stands at the left margin and six cells use
  // six stops. Change this count together with the stops of TableRuler.
  for (int cell = 0; cell < 6; ++cell) {
    row.items.push_back(Inline::TabItem());
    row.items.push_back(
        Inline::Chars(std::to_string(c.Between(0, 999)) + "." + std::to_string(c.Between(10, 99))));
  }
  blocks->push_back(std::move(row));
}

// Words, a third of them under an attribute; now and then an indent, a
// ruled line made of a run, or a marked word.
void AddAttributeParagraph(Choices &c, std::vector<Block> *blocks) {
  static constexpr Attribute kStyles[] = {Attribute::Bold, Attribute::Italic, Attribute::Underline,
                                          Attribute::Highlight};
  Paragraph p;
  if (c.OneIn(4))
    p.indent = c.Between(2, 6);
  const int words = c.Between(30, 80);
  for (int i = 0; i < words; ++i) {
    if (i > 0)
      p.items.push_back(Inline::Chars(" "));
    if (c.OneIn(3)) {
      const Attribute a = kStyles[c.Below(4)];
      p.items.push_back(Inline::On(a));
      p.items.push_back(Inline::Chars(c.Word()));
      // The attribute is switched off within the same word, so none stays on into the next word,
      // paragraph or repeat of the block.
      p.items.push_back(Inline::Off(a));
    } else if (c.OneIn(40)) {
      // This test is reached by the two thirds of words that got no attribute, so about one word
      // in 60 is marked.
      p.items.push_back(Inline::Mark());
      p.items.push_back(Inline::Chars(c.Word()));
      p.items.push_back(Inline::EndMark());
    } else {
      p.items.push_back(Inline::Chars(c.Word()));
    }
  }
  if (c.OneIn(8)) {
    p.items.push_back(Inline::Chars(" "));
    p.items.push_back(Inline::RunOf(c.Between(8, 30), '-'));
  }
  blocks->push_back(std::move(p));
}

void AddShortRecords(Choices &c, std::vector<Block> *blocks) {
  static constexpr const char *kShort[] = {"Yes", "No", "OK", "12", "A.", "Total", "Name:", "-"};
  for (int i = 0; i < 3; ++i) {
    std::string text = kShort[c.Below(static_cast<int>(std::size(kShort)))];
    if (c.OneIn(2))
      text += std::string(" ") + kShort[c.Below(static_cast<int>(std::size(kShort)))];
    blocks->push_back(TextParagraph(std::move(text)));
  }
  blocks->push_back(Paragraph{}); // a blank line
}

void AddRulerGroup(Choices &c, std::vector<Block> *blocks) {
  // The ruler comes first in the group, so a repeated block sets its own ruler before any text and
  // does not depend on the one that ended the copy before it.
  blocks->push_back(VaryingRuler(c));
  for (int i = 0; i < 2; ++i)
    blocks->push_back(TextParagraph(Words(c, c.Between(6, 20))));
}

// What sets one kind apart: the ruler that opens the document and the function that appends one
// unit of content. A wrong bytesPerUnit changes the size of the block and how closely a requested
// size can be met, not the validity of the document.
struct Generator {
  RulerSpec (*openingRuler)(Choices &);
  void (*addUnit)(Choices &, std::vector<Block> *);
  std::size_t bytesPerUnit; // rough, to size the block
};

Generator GeneratorFor(Kind kind) {
  switch (kind) {
  case Kind::Prose:
    return {[](Choices &) { return PlainRuler(); }, &AddProse, 480};
  case Kind::Tables:
    return {[](Choices &) { return TableRuler(); }, &AddTableRow, 50};
  case Kind::Attributes:
    return {[](Choices &) { return PlainRuler(); }, &AddAttributeParagraph, 420};
  case Kind::ShortRecords:
    return {[](Choices &) { return PlainRuler(); }, &AddShortRecords, 30};
  case Kind::Rulers:
    return {&VaryingRuler, &AddRulerGroup, 240};
  }
  // Reached just for a value that is no enumerator of Kind; it is then treated as prose.
  return {[](Choices &) { return PlainRuler(); }, &AddProse, 480};
}

// Adds to *out without clearing it, so the caller passes a zeroed Expected. Events of other slots,
// and breaks that do not end a paragraph, are left out.
void CountExpected(const ewphost::compose::Composed &composed, Expected *out) {
  for (const ewphost::Event &e : ewphost::compose::ExpectedEvents(composed, false)) {
    if (e.slot == EWP_SLOT_CHAR_OUT)
      ++out->chars;
    else if (e.slot == EWP_SLOT_SPECIAL_OUT)
      ++out->specials;
    else if (e.slot == EWP_SLOT_BREAK_OUT && e.args[0] == EWP_BREAK_PARAGRAPH)
      ++out->paragraphBreaks;
  }
}

} // namespace

const char *KindName(Kind kind) {
  for (const KindInfo &k : kKinds)
    if (k.kind == kind)
      return k.name;
  return "?";
}

// *kind is written on a match and left untouched otherwise, so callers must check the result
// before using it.
bool KindByName(std::string_view name, Kind *kind) {
  for (const KindInfo &k : kKinds) {
    if (name == k.name) {
      *kind = k.kind;
      return true;
    }
  }
  return false;
}

BenchDocument MakeDocument(Kind kind, std::size_t bytes) {
  Choices choices;
  const Generator gen = GeneratorFor(kind);

  // The unit count is rounded down: for prose 98304 / 480 gives 204 paragraphs.
  ewphost::compose::Document model;
  model.blocks.push_back(gen.openingRuler(choices));
  for (std::size_t i = 0; i < kBlockTarget / gen.bytesPerUnit; ++i)
    gen.addUnit(choices, &model.blocks);

  ewphost::compose::Composed composed;
  std::string error;
  if (!ewphost::compose::Compose(model, &composed, &error))
    throw std::runtime_error(std::string("composing ") + KindName(kind) + ": " + error);
  // records: the opening ruler, the block, the end of the text.
  if (composed.records.size() < 3 ||
      composed.records.back().kind != ewphost::compose::ComposedRecord::Kind::End)
    throw std::runtime_error(std::string("composing ") + KindName(kind) + ": unexpected records");

  // The check above ensures a record between the opening ruler and the end, so records[1] starts
  // the block and the block size used as divisor below is not taken from an empty stretch.
  const std::size_t blockStart = composed.records[1].offset;
  const std::size_t blockEnd = composed.records.back().offset;
  const std::size_t blockSize = blockEnd - blockStart;
  // The bytes that occur once: all before the block and all from the end record on. The test
  // against fixed + blockSize also keeps the unsigned subtraction below from wrapping. With fixed
  // 1000, a block of 100000 and 1048576 bytes wanted, (1047576 + 50000) / 100000 gives 10 repeats,
  // or 1001000 bytes. A request smaller than one block still gets a whole one.
  const std::size_t fixed = composed.bytes.size() - blockSize;
  // The nearest whole number of blocks, at least one.
  const std::size_t repeats =
      bytes <= fixed + blockSize ? 1 : (bytes - fixed + blockSize / 2) / blockSize;

  BenchDocument doc;
  doc.kind = kind;
  doc.blockRepeats = repeats;
  doc.bytes.reserve(fixed + repeats * blockSize);
  const auto begin = composed.bytes.begin();
  doc.bytes.insert(doc.bytes.end(), begin, begin + static_cast<std::ptrdiff_t>(blockStart));
  for (std::size_t i = 0; i < repeats; ++i)
    doc.bytes.insert(doc.bytes.end(), begin + static_cast<std::ptrdiff_t>(blockStart),
                     begin + static_cast<std::ptrdiff_t>(blockEnd));
  doc.bytes.insert(doc.bytes.end(), begin + static_cast<std::ptrdiff_t>(blockEnd),
                   composed.bytes.end());

  // The block decodes the same on every repeat; the opening ruler sends no
  // characters or breaks.
  Expected one;
  // Counted on the model with a single block, so the cost does not grow with the size of the
  // document.
  CountExpected(composed, &one);
  doc.expected = {one.chars * repeats, one.specials * repeats, one.paragraphBreaks * repeats};
  return doc;
}

std::vector<std::uint8_t> MakePlainText(std::size_t bytes) {
  Choices choices;
  std::vector<std::uint8_t> text;
  text.reserve(bytes + 128);
  while (text.size() < bytes) {
    const std::string line = Words(choices, choices.Between(8, 12));
    text.insert(text.end(), line.begin(), line.end());
    text.push_back('\n');
  }
  // The loop stops at or beyond the size, so this cuts the last line to fit; the text may end
  // inside a word and without a newline.
  text.resize(bytes);
  return text;
}

} // namespace ewpbench
