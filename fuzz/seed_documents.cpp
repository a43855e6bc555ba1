/*
 * Builds the seed documents in memory and loads the example documents from disk, both as lists of
 * names and bytes. Most seeds are put together record by record with the Bytes builder, so they
 * can hold lengths and endings that do not fit their content; the last ones are composed from text
 * descriptions. The order of the seeds matters to the corpus maker, which picks the format and
 * character set of a conversion seed by its index, and the names matter because they become file
 * names.
 */
#include "fuzz/seed_documents.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "host/core/host_file.h"
#include "host/document/description.h"
#include "host/document/doc_bytes.h"

namespace ewpcheck {
namespace {

using ewphost::Bytes;
namespace doc = ewphost;
namespace compose = ewphost::compose;

// Takes the characters up to the terminating zero, so a zero byte in a line has to go in through
// Raw or Byte.
Bytes Text(const char *s) { return Bytes().Chars(s); }

// Documents as the composer's description format gives them: valid
// documents of the kind a word processor writes.
struct Described {
  const char *name;
  const char *text;
};
// Adjacent literals join into one string, so each directive needs its own line end or it would run
// into the next. The first description is about rulers, indents and character attributes, the
// second about marks and page breaks, both between paragraphs and inside one.
constexpr Described kDescribed[] = {
    {"composed-tabs", "ruler left=2 right=70 tabs=10,30:centre,50:decimal\n"
                      "para Item\tmiddle\t12.50\n"
                      "ruler left=5 right=60 justify=yes tabs=20\n"
                      "indent 3\n"
                      "para Justified {b}bold {i}and italic{/i}{/b} text\tafter a tab.\n"
                      "indent 0\n"
                      "para {u}under{/u} {s}struck{/s} {h}high{/h} {run 12 -}\n"},
    {"composed-marks", "document continuation=yes start=6\n"
                       "para Before.\n"
                       "mark begin\n"
                       "para Inside the mark, a break does not stop a read.\n"
                       "mark end\n"
                       "page\n"
                       "para After the page, {mark 2}marked{/mark} words and a {page}page inside.\n"
                       "blank\n"
                       "para The end.\n"},
};

} // namespace

// Throws when one of the descriptions does not compose, so a caller gets the full list or none.
std::vector<NamedDocument> SeedDocuments() {
  std::vector<NamedDocument> d;
  // The builder comes in by value, so that a chained temporary and a named builder that is moved
  // in both fit.
  auto add = [&d](std::string name, Bytes b) { d.push_back({std::move(name), b.Take()}); };

  add("empty-text", Bytes().FileHeader(6).EndOfText());
  // The same record under different flag bytes, with two bits at once (0x42), an empty body, and
  // one record that carries a second piece of text.
  add("lines", Bytes()
                   .FileHeader(6)
                   .Line(doc::kLineContinues, Text("Hello, "))
                   .Line(doc::kEndsParagraph, Text("world."))
                   .Line(0x00, Text("flags zero"))
                   .Line(0x00, {})
                   .Line(0x04, Text("ends"))
                   .Line(0x10, Text("zero-indent break"))
                   .Line(0x20, Text("no count"))
                   .Line(0x42, Text("both bits"))
                   .Line(0x80, Text("counted"), Text("tail"))
                   .EndOfText(0x10));
  // Each count matches the characters after it: 5 for Plain, 0 for nothing at all, 3 for abc and 4
  // for cont. Change a text and its count together, or the next header no longer stands where the
  // count says.
  add("plain-headers", Bytes()
                           .FileHeader(6)
                           .PlainHeader(5)
                           .Chars("Plain")
                           .PlainHeader(0)
                           .PlainHeader(3)
                           .Chars("abc")
                           .Line(0x00, Text("marked"))
                           .ContinuationHeader(4)
                           .Chars("cont")
                           .EndOfText());
  // Lines in several pieces. The last number of the first two headers matches the piece right
  // after them, 3 for abc and 2 for de, and xy and z follow as a second piece. A skip stands
  // between two continuations, so the line has to be carried on across it.
  add("continuations", Bytes()
                           .FileHeader(6)
                           .MarkedHeader(0x80, 6, 3)
                           .Chars("abc")
                           .Chars("xy")
                           .ContinuationHeader(4, 2)
                           .Chars("de")
                           .Chars("z")
                           .SkipHeader(0x09, 0x0003)
                           .Fill(3)
                           .ContinuationHeader(2)
                           .Byte(0)
                           .Fill(2)
                           .Line(0x02, Text("after"))
                           .EndOfText());
  // Skipped stretches of different sizes, among them 300, which does not fit in one byte. The one
  // text line stands behind most of them, so a skip of the wrong length would lose or garble it.
  add("skips", Bytes()
                   .FileHeader(6)
                   .SkipRecord(5)
                   .SkipRecord(300)
                   .SkipHeader(0x03, 2)
                   .Fill(2)
                   .Raw({0x50, 0xFF, 0x04, 0x01})
                   .Fill(3, 'x')
                   .Line(doc::kEndsParagraph, Text("kept"))
                   .Raw({0x01, 0xFF, 0xFF})
                   .Fill(255)
                   .EndOfText());
  // Pieces at the largest value a byte can hold. The first has 255 letters; the second also comes
  // to 255 bytes after its FF FF, made up of the 05, five letters and 249 more. Changing one of
  // these numbers means changing the others.
  add("long-lines", Bytes()
                        .FileHeader(6)
                        .Raw({0x02, 0xFF, 0xFF})
                        .Fill(255, 'a')
                        .Raw({0x00, 0xFF, 0xFF, 0x05})
                        .Chars("bcdef")
                        .Fill(249, 'c')
                        .Line(0x06, Text("end"))
                        .EndOfText());
  // Each ruler with a paragraph under it, so that a read stops with it in
  // force and a return there rescans it.
  Bytes rulers;
  rulers.FileHeader(6);
  for (const char *line : {"L.T\xF4\x03^NR", "..L...J..", "\xF4\x03TA", "LTRT", "\xF4\x02TLXXR",
                           "L..N..^..X..A..I..a..i..T", ""}) {
    rulers.Ruler(line).Line(doc::kEndsParagraph, Bytes().Chars("a").Tab().Chars("b"));
  }
  rulers.Ruler("....R", 1).Line(doc::kEndsParagraph, Text("under a ruler not applied")).EndOfText();
  add("rulers", std::move(rulers));
  // The literals are split before each A because a hex escape takes in every hex digit that
  // follows: \x04A would be one character, not a 4 and a letter. The later rulers sit at and
  // beyond a limit of 160 stops: A0 is 160, while FF and 10 together make 271.
  add("ruler-runs", Bytes()
                        .FileHeader(6)
                        .Ruler("..........\xF4\x04"
                               "A\xF4\x04N\xF4\x04X\xF4\x04^\xF4\x00"
                               "A")
                        .Line(doc::kEndsParagraph, Text("runs"))
                        .Ruler("\xF4\xA0T")
                        .Line(doc::kEndsParagraph, Text("160 stops"))
                        .Ruler("\xF4\xFFT.\xF4\x10T")
                        .Line(doc::kEndsParagraph, Text("more than 160"))
                        .EndOfText());
  // The last Special(1) has no Special(2) after it, so the text ends while what it began is still
  // open.
  add("mark-records", Bytes()
                          .FileHeader(6)
                          .Line(doc::kEndsParagraph, Text("before"))
                          .Special(doc::kSpecialMark1)
                          .Line(doc::kEndsParagraph, Text("inside a mark"))
                          .Special(2)
                          .Special(doc::kSpecialMark2, Text("never sent"))
                          .Special(1)
                          .Special(16, {}, 3)
                          .Line(doc::kEndsParagraph, Text("marks"))
                          .Special(doc::kSpecialPageBreak)
                          .Special(doc::kSpecialNothing)
                          .Special(14, Text("decoded"))
                          .Special(1)
                          .Line(doc::kEndsParagraph, Text("left open"))
                          .EndOfText());
  // Runs of length 0 and 255, runs of control bytes, and the same attribute three times in a row.
  // The last line ends on a bare F4, the byte that starts a run in the ruler lines above, with
  // nothing of its line left to follow it.
  add("text-items", Bytes()
                        .FileHeader(6)
                        .Line(doc::kEndsParagraph, Bytes()
                                                       .Raw({0x10, 0x11, 0x1D, 0x1E, 0x00, 0x05})
                                                       .Tab()
                                                       .Run(3, 'A')
                                                       .Run(2, 0x09)
                                                       .Run(0, 'B')
                                                       .Run(2, 0x05)
                                                       .Run(255, 'C'))
                        .Ruler("L..")
                        .Line(doc::kEndsParagraph, Bytes().Indent(3).Chars("indented").Indent(0))
                        .Line(doc::kEndsParagraph, Bytes()
                                                       .Attr(0x84)
                                                       .Chars("b")
                                                       .Attr(0x08)
                                                       .Attr(0x00)
                                                       .Attr(0xD3)
                                                       .Attr(0xD3)
                                                       .Attr(0xD3)
                                                       .Attr(0x84)
                                                       .Attr(0xCF)
                                                       .Raw({0xF8, 0xF1, 1, 2})
                                                       .Attr(0xF2)
                                                       .Attr(0x40))
                        .Line(0x80, Bytes().Chars("x").Byte(0xF4))
                        .EndOfText());
  // The start offset is 262, or 0x106, so its low byte alone is 6, where the other seeds begin. A
  // reader that dropped the high byte would land in the EE padding instead of the text. The header
  // and PadTo must name the same offset.
  add("offset-262", Bytes().FileHeader(262).PadTo(262, 0xEE).Line(0x06, Text("far")).EndOfText());
  add("refused", Bytes().FileHeader(6, 64).Line(0x06, Text("never")).EndOfText());
  // The start offset, 16384, lies far past the end of this file of a few bytes.
  add("start-beyond", Bytes().FileHeader(0x4000).Line(0x06, Text("x")));
  // Four bytes, fewer than the six that come before the text in the ordinary seeds.
  add("short-file", Bytes().Raw({0, 0, 0, 6}));
  // The last header announces 40 and the file stops right there, with no end of text.
  add("no-end",
      Bytes().FileHeader(6).Line(doc::kEndsParagraph, Text("runs out")).MarkedHeader(0x06, 40));

  // Several buffers' worth: fills, seeks across buffer ends, rulers and
  // special records that straddle them.
  Bytes big;
  big.FileHeader(6);
  // The two rulers alternate, so every round changes the ruler in force.
  for (int i = 0; i < 40; ++i) {
    big.Ruler(i % 2 ? "L...T...T...R" : "..\xF4\x05T..N..J");
    big.Line(doc::kLineContinues, Text("The quick brown fox jumps over the lazy dog, "));
    big.Line(doc::kEndsParagraph, Bytes().Chars("again ").Attr(0x04).Chars("and").Attr(0x00));
    // True for i = 3, 10, 17, 24, 31 and 38. As 7 is odd, the marks fall under each of the two
    // rulers in turn.
    if (i % 7 == 3)
      big.Special(doc::kSpecialMark1).Line(doc::kEndsParagraph, Text("marked")).Special(2);
  }
  big.EndOfText();
  add("several-buffers", std::move(big));

  for (const Described &s : kDescribed) {
    std::vector<uint8_t> bytes;
    std::string error;
    // The descriptions are constants of this program, so a failure here is a mistake in the table
    // and not bad input; hence a logic_error that names the seed.
    if (!compose::ComposeDescription(s.text, &bytes, &error))
      throw std::logic_error(std::string("seed ") + s.name + ": " + error);
    d.push_back({s.name, std::move(bytes)});
  }
  return d;
}

// A file that cannot be read is left out and its message dropped, so the list may be shorter than
// the directory. The extension is compared exactly, in lower case.
std::vector<NamedDocument> ExampleDocuments(const std::string &examplesDir) {
  namespace fs = std::filesystem;
  std::vector<NamedDocument> out;
  std::error_code ec;
  // With an error code a directory that does not exist gives false here instead of an exception.
  if (!fs::is_directory(examplesDir, ec))
    return out;
  std::vector<fs::path> files;
  for (const fs::directory_entry &e : fs::directory_iterator(examplesDir, ec))
    if (e.is_regular_file() && e.path().extension() == ".ewp")
      files.push_back(e.path());
  // Directory iteration has no fixed order; sorting keeps names and results the same from run to
  // run.
  std::sort(files.begin(), files.end());
  for (const fs::path &f : files) {
    NamedDocument d{f.stem().string(), {}};
    std::string error;
    if (ewphost::ReadFileBytes(f.string(), &d.bytes, &error))
      out.push_back(std::move(d));
  }
  return out;
}

} // namespace ewpcheck
