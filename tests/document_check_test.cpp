// The converter's rule that tells a document from a file that is not one:
// every example, composed documents of every kind and documents cut short at
// every place are documents (whole, or broken off where they were cut);
// text, HTML, PDF, PNG, gzip, zip, ELF and random bytes are not. Every case
// is checked in memory and through a C stream, which is how ewpconv asks.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/seed_documents.h"
#include "host/document/composer.h"
#include "host/document/document_check.h"
#include "host/document/record_walk.h"
#include "support/convert_harness.h"
#include "support/scratch_file.h"

namespace {

using namespace ewphost;
using Bytes = std::vector<uint8_t>;
using Flaw = DocumentFlaw;
using Verdict = DocumentVerdict;

Bytes FromText(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes RandomBytes(uint32_t seed, size_t n) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (uint8_t &b : out)
    b = static_cast<uint8_t>(rng());
  return out;
}

// A file header putting the first record at `start`, zeros up to there.
Bytes FileHeader(uint16_t start) {
  Bytes out(start < 6 ? 6 : start, 0);
  out[3] = static_cast<uint8_t>(start & 0xFF);
  out[4] = static_cast<uint8_t>(start >> 8);
  return out;
}

const Bytes kEndOfText = {0x00, 0xFF, 0xFF, 0xFF};

// A document of hand-made records from byte 6 on, ended by the end-of-text mark.
Bytes Records(std::initializer_list<Bytes> records) {
  Bytes out = FileHeader(6);
  for (const Bytes &r : records)
    out.insert(out.end(), r.begin(), r.end());
  out.insert(out.end(), kEndOfText.begin(), kEndOfText.end());
  return out;
}

// A marked line record with flags 0x06 (no count byte): its text is its body.
Bytes Line(const Bytes &text) {
  Bytes out = {0x06, 0xFF, static_cast<uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

Bytes Prose(size_t bytes) {
  const std::string_view line = "Notes, taken on the quick brown fox and the lazy dog, again and again.\n";
  std::string out;
  while (out.size() < bytes)
    out += line;
  out.resize(bytes);
  return FromText(out);
}

// Text of one line, without a line end.
Bytes Words(size_t bytes) {
  Bytes out = Prose(bytes + bytes / 70 + 1);
  std::erase(out, '\n');
  out.resize(bytes);
  return out;
}

DocumentCheck CheckThroughStream(const Bytes &file) {
  std::FILE *f = ewptest::OpenScratchFile(file);
  EXPECT_NE(f, nullptr);
  if (!f)
    return {};
  const DocumentCheck c = CheckDocument(f);
  std::fclose(f);
  return c;
}

// The check in memory; the check through a stream must say the same.
DocumentCheck Check(const Bytes &file) {
  const DocumentCheck c = CheckDocument(file);
  const DocumentCheck s = CheckThroughStream(file);
  EXPECT_EQ(s.verdict, c.verdict);
  EXPECT_EQ(s.flaw, c.flaw);
  EXPECT_EQ(s.at, c.at);
  EXPECT_EQ(s.value, c.value);
  EXPECT_EQ(s.limit, c.limit);
  EXPECT_EQ(s.records, c.records);
  EXPECT_EQ(s.size, c.size);
  EXPECT_EQ(s.textItems, c.textItems);
  EXPECT_EQ(s.emptyItems, c.emptyItems);
  EXPECT_EQ(s.lineEnds, c.lineEnds);
  return c;
}

std::string Describe(const DocumentCheck &c) {
  return "verdict " + std::to_string(static_cast<int>(c.verdict)) + " flaw " +
         std::to_string(static_cast<int>(c.flaw)) + " at " + std::to_string(c.at) + ": " +
         WhyNotADocument(c) + WhereItBreaksOff(c);
}

std::filesystem::path ExamplesDir() {
  return std::filesystem::path(EWP_FUZZ_DIR).parent_path() / "examples";
}

// ---- Documents ----------------------------------------------------------------------

// Descriptions of every kind of composed document: each header option, every
// kind of block and inline item, the empty document, and random ones.
std::vector<std::string> ComposedKinds() {
  std::vector<std::string> kinds = {
      "",
      "document start=6\npara One line.\n",
      "document start=5000\npara Far from the header.\n",
      "document byte5=63\npara Header byte 5 at its highest.\n",
      "ruler left=4 right=60 justify=yes tabs=10,20:centre,30:decimal\n",
      "blank\nblank\nblank\n",
      "page\nmark begin 2\nmark end\npage\n",
      "document continuation=yes runs=no\nruler right=30\n"
      "para A paragraph long enough to be wrapped over several lines of a narrow ruler, "
      "with ---- and ==== kept as they are.\n",
      "ruler left=0 right=70 tabs=8,16:centre,40:decimal\n"
      "para {b}Bold{/b} {i}italic{/i} {u}under{/u} {s}struck{/s} {h}lit{/h}\n"
      "para Item\\t{run 12 .}\\t4.50{x01}{x1b}{xf4}{xf8}\n"
      "indent 4\npara {mark}Marked{/mark} then {page} a page break inside.\n"
      "indent 0\npara {indent 3}Indented inside.\n",
  };
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    kinds.push_back(ewptest::RandomDescription(seed));
    kinds.push_back("document continuation=yes start=6\n" + ewptest::RandomDescription(seed));
  }
  return kinds;
}

TEST(DocumentCheck, TakesEveryExampleForADocument) {
  const std::vector<ewpcheck::NamedDocument> examples =
      ewpcheck::ExampleDocuments(ExamplesDir().string());
  ASSERT_GE(examples.size(), 4u);
  for (const ewpcheck::NamedDocument &e : examples) {
    SCOPED_TRACE(e.name);
    const DocumentCheck c = Check(e.bytes);
    const bool damaged = e.name.find("damaged") != std::string::npos;
    EXPECT_EQ(c.verdict, damaged ? Verdict::BrokenOff : Verdict::Whole) << Describe(c);
    EXPECT_EQ(c.flaw, Flaw::None);
    EXPECT_GT(c.records, 0u);
  }
}

TEST(DocumentCheck, TakesComposedDocumentsOfEveryKindWhole) {
  for (const std::string &description : ComposedKinds()) {
    SCOPED_TRACE(description);
    const compose::Composed composed = ewptest::ComposeModel(description);
    const DocumentCheck c = Check(composed.bytes);
    EXPECT_EQ(c.verdict, Verdict::Whole) << Describe(c);
    EXPECT_EQ(c.records, composed.records.size() - 1); // the end-of-text mark is no record
    EXPECT_EQ(c.emptyItems, 0u);
  }
}

std::string ReadText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Cut at every byte, a document is refused only while no text is left:
// inside the file header, before or at the first record's first byte, and
// inside the first record before its first text byte. From there on it is a
// document that breaks off, in the record the cut falls in. The whole
// examples are among the documents cut, composed from their descriptions.
TEST(DocumentCheck, TakesADocumentCutAnywhereAfterItsFirstTextForOneBrokenOff) {
  constexpr size_t kStreamCutEvery = 16;
  std::vector<std::string> descriptions = {
      "ruler left=2 right=40 tabs=10:decimal\npara {b}Cut{/b} here\\tand 1.5\nmark begin\n"
      "para Inside a mark, with a {run 9 -} run.\nmark end\npage\nblank\npara The end.\n",
      "document start=6 continuation=yes\npara First paragraph, long enough to wrap over "
      "two lines at the default ruler's right margin of eighty columns.\npara Second.\n",
      ewptest::RandomDescription(7),
  };
  for (const char *example : {"letter.txt", "report.txt", "pricelist.txt"})
    descriptions.push_back(ReadText(ExamplesDir() / example));
  for (const std::string &description : descriptions) {
    SCOPED_TRACE(description);
    const compose::Composed composed = ewptest::ComposeModel(description);
    ASSERT_FALSE(composed.records.empty());
    const size_t first = composed.records.front().offset;
    ASSERT_GE(composed.records.size(), 3u);
    const size_t second = composed.records[1].offset;
    bool textSeen = false;
    for (size_t cut = 0; cut < composed.bytes.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      const Bytes part(composed.bytes.begin(), composed.bytes.begin() + cut);
      // Through a stream too at some cuts: a scratch file each is slow under Wine.
      const DocumentCheck c = cut % kStreamCutEvery == 0 ? Check(part) : CheckDocument(part);
      if (cut < 6) {
        EXPECT_EQ(c.flaw, Flaw::ShorterThanHeader);
      } else if (cut <= first) {
        EXPECT_EQ(c.flaw, Flaw::FirstRecordPastEnd);
      } else if (cut == first + 1) {
        EXPECT_EQ(c.flaw, Flaw::FirstHeaderCut);
      } else if (!textSeen && c.flaw == Flaw::BrokenOffBeforeText) {
        EXPECT_LT(cut, second) << "text is refused after the first record";
      } else {
        textSeen = true;
        ASSERT_EQ(c.verdict, Verdict::BrokenOff) << Describe(c);
        // The record the cut falls in, or the one that would begin there.
        size_t in = first;
        for (const compose::ComposedRecord &r : composed.records)
          if (r.offset <= cut)
            in = r.offset;
        EXPECT_EQ(c.at, in);
        EXPECT_EQ(c.size, cut);
        const std::string where = WhereItBreaksOff(c);
        EXPECT_NE(where.find("byte " + std::to_string(cut)), std::string::npos) << where;
      }
      if (c.verdict == Verdict::NotADocument) {
        EXPECT_FALSE(WhyNotADocument(c).empty());
      }
    }
    EXPECT_TRUE(textSeen);
  }
}

// ---- Files that are not documents --------------------------------------------------

struct Case {
  std::string name;
  Bytes bytes;
  Verdict verdict;
  Flaw flaw; // None: any flaw (random content decides which)
};

Bytes Png(size_t size) {
  const Bytes signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Bytes ihdr = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0,
                      0x5C, 0x72, 0xA8, 0x66};
  Bytes idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x78, 0x9C};
  const Bytes data = RandomBytes(11, size - signature.size() - ihdr.size() - idat.size());
  return Concat({signature, ihdr, idat, data});
}

// Byte 3 is the flags, bytes 4 to 7 the modification time.
Bytes Gzip(uint8_t flags, uint8_t timeLow, size_t size) {
  Bytes header = {0x1F, 0x8B, 0x08, flags, timeLow, 0x1C, 0x3A, 0x5F, 0x00, 0x03};
  if (flags & 0x08)
    header = Concat({header, FromText("report.txt"), Bytes{0}});
  return Concat({header, RandomBytes(12, size - header.size())});
}

Bytes Zip(size_t size) {
  Bytes local = {'P', 'K', 3, 4, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x21, 0x5C, 0x77, 0x4E};
  local.resize(30, 0x00);
  local[26] = 9; // the name's length
  return Concat({local, FromText("notes.txt"), RandomBytes(13, size - local.size() - 9)});
}

// A little-endian 64-bit ELF executable: its header and program headers,
// zero padding, then code-like bytes and a string table.
Bytes Elf(size_t size) {
  Bytes out = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  out.resize(64, 0);
  out[16] = 2;    // ET_EXEC
  out[18] = 0x3E; // x86-64
  out[32] = 64;   // program headers right after
  out[54] = 56;
  out[56] = 4;
  for (int ph = 0; ph < 4; ++ph) {
    Bytes p(56, 0);
    p[0] = ph == 0 ? 6 : 1;
    p[4] = 5;
    p[8] = static_cast<uint8_t>(ph * 0x10);
    out = Concat({out, p});
  }
  out.resize(0x1000, 0);
  const Bytes code = RandomBytes(14, (size - out.size()) / 2);
  const Bytes strings = FromText(std::string(".text\0.data\0.bss\0.rodata\0main\0", 30));
  out = Concat({out, code});
  while (out.size() < size)
    out = Concat({out, strings});
  out.resize(size);
  return out;
}

Bytes Pdf(size_t size) {
  const Bytes head = FromText("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Length 9000 /Filter "
                              "/FlateDecode >>\nstream\n");
  const Bytes tail = FromText("\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
  return Concat({head, RandomBytes(15, size - head.size() - tail.size()), tail});
}

// Text whose first record position (from bytes 3 and 4) lies inside it and
// holds the Latin-1 'ÿ' (0xFF) where a marked header has its marker.
Bytes TextWithMarkerByteAtItsFirstRecord() {
  Bytes text = Prose(40000);
  const size_t first = text[3] | text[4] << 8;
  text.at(first + 1) = 0xFF;
  return text;
}

// Random bytes behind a header that points at a marked header: the walk
// itself must tell them from a document.
Bytes RandomBehindAMarkedHeader(uint32_t seed) {
  Bytes out = RandomBytes(seed, 200 + seed * 97 % 20000);
  const uint16_t first = static_cast<uint16_t>(6 + seed % 100);
  out[3] = static_cast<uint8_t>(first & 0xFF);
  out[4] = static_cast<uint8_t>(first >> 8);
  out[5] = static_cast<uint8_t>(out[5] % 64);
  out[first + 1] = 0xFF;
  return out;
}

std::vector<Case> NotDocuments() {
  std::vector<Case> cases = {
      {"23-byte text", FromText("Hello, world!\nGoodbye!\n"), Verdict::NotADocument,
       Flaw::FirstRecordPastEnd},
      {"long text", Prose(64 * 1024), Verdict::NotADocument, Flaw::FirstRecordUnmarked},
      {"text with 0xFF at its first record", TextWithMarkerByteAtItsFirstRecord(),
       Verdict::NotADocument, Flaw::LineEndsInText},
      {"HTML page", FromText("<!DOCTYPE html>\n<html><body><p>Hi</p></body></html>\n"),
       Verdict::NotADocument, Flaw::HeaderByte5},
      {"HTML fragment", FromText("<html><body><p>Hello</p></body></html>\n"),
       Verdict::NotADocument, Flaw::FirstRecordPastEnd},
      {"long HTML", Concat({FromText("<html>"), Prose(40000)}), Verdict::NotADocument,
       Flaw::FirstRecordUnmarked},
      {"PDF", Pdf(30000), Verdict::NotADocument, Flaw::None},
      {"short PDF", Pdf(600), Verdict::NotADocument, Flaw::FirstRecordPastEnd},
      {"PNG", Png(12000), Verdict::NotADocument, Flaw::None},
      {"gzip", Gzip(0x00, 0x00, 9000), Verdict::NotADocument, Flaw::FirstRecordInHeader},
      {"gzip with a name", Gzip(0x08, 0x10, 9000), Verdict::NotADocument, Flaw::None},
      {"zip", Zip(9000), Verdict::NotADocument, Flaw::None},
      {"ELF executable", Elf(16384), Verdict::NotADocument, Flaw::FirstRecordUnmarked},
      {"empty file", Bytes{}, Verdict::NotADocument, Flaw::ShorterThanHeader},
      {"header only, records inside it", Bytes{0, 0, 0, 2, 0, 0, 0xFF, 0xFF},
       Verdict::NotADocument, Flaw::FirstRecordInHeader},
      // Plain headers may begin a document, as long as a marked one follows.
      {"plain headers first", Concat({FileHeader(6), Bytes{5, 'a', 'b', 'c', 'd', 'e', 0, 2, 'f',
                                                           'g'}, kEndOfText}),
       Verdict::Whole, Flaw::None},
      {"plain headers only", Concat({FileHeader(6), Bytes{5, 'a', 'b', 'c', 'd', 'e', 2, 'f', 'g'}}),
       Verdict::NotADocument, Flaw::FirstRecordUnmarked},
      // Records no document holds.
      {"negative length", Records({{0x09, 0xFF, 0x00, 0x80}}), Verdict::NotADocument,
       Flaw::NegativeLength},
      {"more text than body", Records({{0x80, 0xFF, 0x05, 0x09, 'a', 'b', 'c', 'd'}}),
       Verdict::NotADocument, Flaw::TextPastBody},
      {"skip records only, broken off", Concat({FileHeader(6), Bytes{0x01, 0xFF, 0x40}, Prose(20)}),
       Verdict::NotADocument, Flaw::BrokenOffBeforeText},
      {"binary text", Records({Line(Bytes(40, 0x00))}), Verdict::NotADocument,
       Flaw::EmptyCodesInText},
      // At the limit of empty codes: one in 32 items, and one more.
      {"1 empty code in 32", Records({Line(Concat({Bytes{0x00}, Prose(31)}))}), Verdict::Whole,
       Flaw::None},
      {"2 empty codes in 32", Records({Line(Concat({Bytes{0x00, 0x1D}, Prose(30)}))}),
       Verdict::NotADocument, Flaw::EmptyCodesInText},
      // Line ends: one in 256 items, and one more.
      {"1 line end in 256", Records({Line(Concat({Bytes{0x0D}, Words(127)})), Line(Words(128))}),
       Verdict::Whole, Flaw::None},
      {"2 line ends in 256",
       Records({Line(Concat({Bytes{0x0D, 0x0A}, Words(126)})), Line(Words(128))}),
       Verdict::NotADocument, Flaw::LineEndsInText},
      // Bytes that are not single text items do not count: run and attribute
      // operands, a ruler's first body byte, the body of a record passed over.
      {"operands", Records({Line({0xF4, 0x01, 0x05, 0xF8, 0x00, 0xF8, 0xF1, 0x00, 0x00, 0xF5, 0x00})}),
       Verdict::Whole, Flaw::None},
      {"ruler", Records({Concat({Bytes{0x08, 0xFF, 0x11, 0x05, 0x00, 'L', '.', '.', 'R'}, Bytes(11, 0)})}),
       Verdict::Whole, Flaw::None},
      {"passed over", Records({Concat({Bytes{0x50, 0xFF, 0x0A}, Bytes(10, 0x00)}), Line(Prose(3))}),
       Verdict::Whole, Flaw::None},
      {"bytes after the end-of-text mark", Concat({Records({Line(Prose(20))}), Bytes(100, 0x1A)}),
       Verdict::Whole, Flaw::None},
  };
  for (uint32_t seed = 1; seed <= 300; ++seed)
    cases.push_back({"random bytes " + std::to_string(seed),
                     RandomBytes(seed, seed * seed * 7 % 70000), Verdict::NotADocument,
                     Flaw::None});
  for (uint32_t seed = 1; seed <= 200; ++seed)
    cases.push_back({"random bytes behind a marked header " + std::to_string(seed),
                     RandomBehindAMarkedHeader(seed), Verdict::NotADocument, Flaw::None});
  return cases;
}

TEST(DocumentCheck, TellsFilesThatAreNotDocuments) {
  for (const Case &k : NotDocuments()) {
    SCOPED_TRACE(k.name);
    const DocumentCheck c = Check(k.bytes);
    EXPECT_EQ(c.verdict, k.verdict) << Describe(c);
    if (k.verdict != Verdict::NotADocument) {
      EXPECT_EQ(c.flaw, Flaw::None) << Describe(c);
      continue;
    }
    if (k.flaw != Flaw::None) {
      EXPECT_EQ(c.flaw, k.flaw) << Describe(c);
    }
    EXPECT_NE(c.flaw, Flaw::None);
    EXPECT_FALSE(WhyNotADocument(c).empty());
  }
}

// The counts behind the verdict, for one item of each kind at every place
// of a line and of a ruler's text of every length up to five words: the
// item's operands are no items, and the letters around it each one.
TEST(DocumentCheck, CountsEachItemOnceWhereverItLies) {
  struct Item {
    Bytes bytes;
    uint64_t items, empty, lineEnds;                 // in a line
    uint64_t rulerItems, rulerEmpty, rulerLineEnds; // in a ruler, which knows runs only
  };
  const Item items[] = {
      {{0x00}, 1, 1, 0, 1, 1, 0},
      {{0x0D}, 1, 1, 1, 1, 1, 1},
      {{0x0A}, 1, 1, 1, 1, 1, 1},
      {{0x1D}, 1, 1, 0, 1, 1, 0},
      {{0x09}, 1, 0, 0, 1, 0, 0},
      {{0x10}, 1, 0, 0, 1, 0, 0},
      {{0x1E}, 1, 0, 0, 1, 0, 0},
      {{0x1F}, 1, 0, 0, 1, 0, 0},
      {{0xF3}, 1, 0, 0, 1, 0, 0},
      {{0xF6}, 1, 0, 0, 1, 0, 0},
      {{0xFF}, 1, 0, 0, 1, 0, 0},
      {{0xF4, 0x00, 0x0A}, 1, 0, 0, 1, 0, 0},
      {{0xF5, 0x0D}, 1, 0, 0, 2, 1, 1},
      {{0xF8, 0x00}, 1, 0, 0, 2, 1, 0},
      {{0xF8, 0xF1, 0x0A, 0x0D}, 1, 0, 0, 4, 2, 2},
      // Tabs are taken with the letters: the bytes next to them are still seen.
      {{0x09, 0x08}, 2, 1, 0, 2, 1, 0},
      {{0x08, 0x09}, 2, 1, 0, 2, 1, 0},
      {{0x09, 0x09, 0x0D, 0x09}, 4, 1, 1, 4, 1, 1},
  };
  constexpr size_t kLongest = 40;
  for (const Item &item : items) {
    for (size_t letters = 0; letters <= kLongest; ++letters) {
      const Bytes words = Words(letters);
      {
        const DocumentCheck c = CheckDocument(Concat({FileHeader(6), Line(words), kEndOfText}));
        ASSERT_EQ(c.textItems, letters);
        ASSERT_EQ(c.emptyItems + c.lineEnds, 0u);
      }
      for (size_t at = 0; at <= letters; ++at) {
        SCOPED_TRACE(std::to_string(item.bytes[0]) + " after " + std::to_string(at) + " of " +
                     std::to_string(letters));
        const Bytes text = Concat({Bytes(words.begin(), words.begin() + at), item.bytes,
                                   Bytes(words.begin() + at, words.end())});
        const DocumentCheck line = CheckDocument(Concat({FileHeader(6), Line(text), kEndOfText}));
        EXPECT_EQ(line.textItems, letters + item.items);
        EXPECT_EQ(line.emptyItems, item.empty);
        EXPECT_EQ(line.lineEnds, item.lineEnds);
        // The ruler's first body byte is no part of its text.
        Bytes ruler = {0x08, 0xFF, static_cast<uint8_t>(text.size() + 2),
                       static_cast<uint8_t>(text.size() + 1), 0x00};
        ruler.insert(ruler.end(), text.begin(), text.end());
        const DocumentCheck r = CheckDocument(Concat({FileHeader(6), ruler, kEndOfText}));
        EXPECT_EQ(r.textItems, letters + item.rulerItems);
        EXPECT_EQ(r.emptyItems, item.rulerEmpty);
        EXPECT_EQ(r.lineEnds, item.rulerLineEnds);
      }
    }
  }
}

// The counts of a text item by item, a byte at a time, as a reader of the
// rule would take them: the oracle for the check's blocks.
struct Counts {
  uint64_t items = 0, empty = 0, lineEnds = 0;
};

Counts CountByteByByte(const Bytes &text, bool ruler) {
  const std::vector<uint8_t> skipCodes = {0xF1, 0xF4, 0xF5, 0xF8, 0xF9, 0xFC, 0xFD};
  Counts c;
  for (size_t i = ruler ? 1 : 0; i < text.size();) {
    const uint8_t b = text[i];
    ++c.items;
    c.empty += b <= 0x08 || (b >= 0x0A && b <= 0x0F) || (b >= 0x12 && b <= 0x1D);
    c.lineEnds += b == 0x0A || b == 0x0D;
    if (b == 0xF4)
      i += 3;
    else if (b == 0xF5 && !ruler)
      i += 2;
    else if (b == 0xF8 && !ruler)
      i += i + 1 < text.size() && std::ranges::count(skipCodes, text[i + 1]) ? 4 : 2;
    else
      i += 1;
  }
  return c;
}

// A ruler record whose line is `text`: its first body byte is no part of it.
Bytes Ruler(const Bytes &text) {
  Bytes out = {0x08, 0xFF, static_cast<uint8_t>(text.size() + 2),
               static_cast<uint8_t>(text.size() + 1), 0x00};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Letters and tabs with, here and there, a byte the check must look at,
// next to each other too, and some that lie at the edges of the range it
// passes over.
Bytes TextWithMarks(std::mt19937 &rng, size_t length) {
  const Bytes marks = {0x00, 0x08, 0x0A, 0x0D, 0x0F, 0x10, 0x11, 0x12, 0x1D, 0x1E, 0x1F,
                       0xF1, 0xF4, 0xF5, 0xF6, 0xF8, 0xF9, 0xFC, 0xFF};
  const Bytes edges = {0x09, 0x20, 0x7F, 0x80, 0xF3};
  const Bytes words = Words(length);
  const unsigned density = 1 + rng() % 24;
  Bytes out;
  for (size_t i = 0; i < length; ++i) {
    const unsigned r = rng() % 64;
    out.push_back(r < density ? marks[rng() % marks.size()]
                  : r < density + 4 ? edges[rng() % edges.size()]
                                    : words[i]);
  }
  return out;
}

// The check takes its texts a block at a time, and reads whole blocks past
// a text's end: a mark at every place of a block, several in one, an item
// whose operands cross a block's edge or run past the text's end, texts
// shorter than a block, in a line and in a ruler. Each text is the last
// record, which a file in memory gives from a copy of its last bytes, or is
// followed by a record passed over whose bytes would all count as control
// codes, where the blocks at the text's end read.
TEST(DocumentCheck, CountsAsAByteByByteReadingDoes) {
  constexpr size_t kLongestText = 254; // a line's; a ruler's is two bytes shorter
  constexpr int kTexts = 3000;
  constexpr int kStreamEvery = 50;
  const Bytes passedOver = Concat({Bytes{0x50, 0xFF, 40}, Bytes(40, 0x00)});
  std::mt19937 rng(1301);
  for (int t = 0; t < kTexts; ++t) {
    const size_t length = t % 4 == 0 ? rng() % (kLongestText + 1) : rng() % 72;
    const Bytes text = TextWithMarks(rng, length);
    for (const bool ruler : {false, true}) {
      if (ruler && length + 2 > kLongestText)
        continue;
      const Counts want = CountByteByByte(ruler ? Concat({Bytes{0x00}, text}) : text, ruler);
      for (const bool followed : {false, true}) {
        SCOPED_TRACE("text " + std::to_string(t) + (ruler ? " in a ruler" : " in a line") +
                     (followed ? ", followed" : ""));
        const Bytes doc = Concat({FileHeader(6), ruler ? Ruler(text) : Line(text),
                                  followed ? passedOver : Bytes{}, kEndOfText});
        const DocumentCheck c = t % kStreamEvery == 0 ? Check(doc) : CheckDocument(doc);
        ASSERT_EQ(c.textItems, want.items);
        ASSERT_EQ(c.emptyItems, want.empty);
        ASSERT_EQ(c.lineEnds, want.lineEnds);
      }
    }
  }
}

// Through a stream the walk reads the file in blocks of its own: a record
// whose header or text a block's end cuts, at every place of it, counts as
// it does in memory.
TEST(DocumentCheck, CountsARecordAcrossTheReadBlocksAsInMemory) {
  // Ends near the end of the walk's first block, which begins at the first record.
  constexpr size_t kFiller = kWalkReadBytes - 40;
  std::mt19937 rng(77);
  const Bytes text = TextWithMarks(rng, 60);
  Bytes filler;
  while (filler.size() < kFiller)
    filler = Concat({filler, Line(Words(200))});
  for (size_t shift = 0; shift < 80; ++shift) {
    SCOPED_TRACE("shifted by " + std::to_string(shift));
    const Bytes doc = Concat({FileHeader(6), filler, Line(Words(shift)), Line(text), Line(text), kEndOfText});
    const DocumentCheck c = Check(doc);
    EXPECT_EQ(c.verdict, Verdict::Whole) << Describe(c);
    const Counts one = CountByteByByte(text, false);
    const uint64_t fillerItems = filler.size() / 203 * 200;
    EXPECT_EQ(c.textItems, fillerItems + shift + 2 * one.items);
    EXPECT_EQ(c.emptyItems, 2 * one.empty);
  }
}

// Headers of every form, and records that stop the check, lying across a
// read block's end at every place of them, or cut there: the check reads a
// record that lies whole in a block without a test for the block's end, and
// must say what it says in memory, where the data's end cuts instead.
TEST(DocumentCheck, ReadsEveryHeaderFormAcrossTheReadBlocksAsInMemory) {
  const Bytes pad(254, 'p');
  const Bytes forms = Concat({
      {0x01, 0xFF, 3, 'a', 'b', 'c'},           // skip
      {2, 'x', 'y'},                            // its continuation
      {0x09, 0xFF, 5, 0, 1, 2, 3, 4, 5},        // skip with a high length byte
      {4, 0, 6, 7, 8, 9},                       // its continuation
      {0x10, 0xFF, 6, 3, 'a', 0x0D, 'c', 0, 0}, // counted line
      {6, 3, 'd', 0x01, 'f', 0, 0},             // its continuation
      {0x08, 0xFF, 4, 2, 0x01, 'y', 'z'},       // ruler
      {0x50, 0xFF, 4, 2, 0x0A, 0x0A, 0},        // passed over
      Concat({{0x02, 0xFF, 0xFF, 'q'}, pad}),   // 255 bytes of text
      Concat({{0x10, 0xFF, 0xFF, 10}, pad}),    // 254 counted
      {0x06, 0xFF, 0},                          // empty
  });
  const std::vector<Bytes> stops = {
      {},
      {0x09, 0xFF, 0x00, 0x80},     // a negative length
      {0x10, 0xFF, 3, 9, 'a', 'b'}, // text past the body
  };
  // Lines up to near the first block's end, which is at kWalkReadBytes in
  // the file, then a skip record whose body moves what follows along.
  Bytes filler;
  while (filler.size() + 1000 < kWalkReadBytes)
    filler = Concat({filler, Line(Words(200))});
  const size_t fillerEnd = FileHeader(6).size() + filler.size();
  const auto lead = [](size_t n) {
    Bytes out = {0x09, 0xFF, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
    out.resize(out.size() + n, 'l');
    return out;
  };
  constexpr size_t kLeadHeader = 4;
  constexpr size_t kAround = 8; // places before and after the block's end
  for (const Bytes &stop : stops) {
    const size_t span = forms.size() + stop.size() + kEndOfText.size();
    const size_t first = kWalkReadBytes - span - kAround - fillerEnd - kLeadHeader;
    for (size_t shift = 0; shift < span + 2 * kAround; ++shift) {
      SCOPED_TRACE("stop of " + std::to_string(stop.size()) + " bytes, shifted by " +
                   std::to_string(shift));
      const Bytes doc =
          Concat({FileHeader(6), filler, lead(first + shift), forms, stop, kEndOfText});
      const DocumentCheck c = Check(doc);
      EXPECT_EQ(c.flaw == Flaw::None, stop.empty()) << Describe(c);
    }
  }
  const Bytes whole = Concat({FileHeader(6), filler, forms, kEndOfText});
  for (size_t cut = whole.size() - forms.size() - kEndOfText.size(); cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const DocumentCheck c = Check(Bytes(whole.begin(), whole.begin() + cut));
    EXPECT_EQ(c.verdict, Verdict::BrokenOff) << Describe(c);
  }
}

// What a user is told names the numbers that decided.
TEST(DocumentCheck, SaysWhyInNumbers) {
  const DocumentCheck text = Check(FromText("Hello, world!\nGoodbye!\n"));
  EXPECT_EQ(WhyNotADocument(text),
            "its header puts the first record at byte 28524, past the end of the file, which "
            "is 23 bytes long");
  EXPECT_EQ(WhyNotADocument(Check(FromText("x"))),
            "it is 1 byte long, shorter than the 6-byte file header");
  EXPECT_EQ(WhyNotADocument(Check(FromText("xy"))),
            "it is 2 bytes long, shorter than the 6-byte file header");
  const DocumentCheck long_ = Check(Records({{0x80, 0xFF, 0x05, 0x09, 'a', 'b', 'c', 'd'}}));
  EXPECT_EQ(WhyNotADocument(long_), "the record at byte 6 claims 9 bytes of text in a body of 4");
  const DocumentCheck binary = Check(Records({Line(Concat({Bytes(3, 0x00), Prose(9)}))}));
  EXPECT_EQ(WhyNotADocument(binary),
            "3 of the 12 characters of its text are control codes no document holds");
  const DocumentCheck lines = Check(Records({Line(FromText("One\r\nTwo\r\nThree"))}));
  EXPECT_EQ(WhyNotADocument(lines), "4 of the 15 characters of its text are line ends (CR or LF), "
                                    "which a document does not hold: it keeps its lines as "
                                    "records");
  const Bytes whole = Records({Line(Prose(20))});
  const DocumentCheck cut = Check(Bytes(whole.begin(), whole.begin() + 15));
  EXPECT_EQ(WhereItBreaksOff(cut),
            "breaks off at byte 15, inside the record that begins at byte 6, without its "
            "end-of-text mark");
  EXPECT_EQ(WhyNotADocument(cut), "");
}

} // namespace
