// The document composer: its byte builder writes the headers the decoder
// reads, its documents decode to exactly the calls it promises (at every host
// read size, reading on or stopping at every paragraph), they return to every
// remembered place with the same formatting, and its description format
// parses into the documents it describes.
#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/document/composer.h"
#include "host/document/description.h"
#include "host/document/doc_bytes.h"
#include "host/document/expected_calls.h"
#include "host/document/inline_markup.h"
#include "host/testing/stream_driver.h"
#include "support/linked_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ewphost::Bytes;
using ewphost::ReadAll;
using ewphost::RunOptions;
namespace compose = ewphost::compose;
using compose::Composed;
using compose::Document;
using compose::Inline;
using compose::Para;
using compose::RulerSpec;
using compose::TabKind;

// Takes ints so that flags, counts and character literals can stand in one list without narrowing
// errors. The braces pick the vector's range constructor, because a pointer to int cannot become a
// uint8_t element. Each int is then converted on its own, and one above 255 would silently lose
// its high bits.
std::vector<uint8_t> Hex(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

// Returns a value, which rules out the ASSERT macros, as they need a void function. A document
// that does not compose is recorded as a failure with the composer's reason, and the caller goes
// on with whatever Compose left in c.
Composed MustCompose(const Document &d) {
  Composed c;
  std::string error;
  EXPECT_TRUE(compose::Compose(d, &c, &error)) << error;
  return c;
}

// Goes through both stages, text to model and model to bytes. Only d.document is passed on, so a
// truncate setting, which the parser keeps beside the document, has no effect on the result.
Composed FromDescription(const std::string &text) {
  compose::Description d;
  std::string error;
  EXPECT_TRUE(compose::ParseDescription(text, &d, &error)) << error;
  return MustCompose(d.document);
}

// Options for the second of the two kinds of reading. Traces read with these are compared with
// ExpectedTrace(c, true), traces read with the default options with ExpectedTrace(c, false).
RunOptions StopEveryBreak() {
  RunOptions o;
  o.breakAnswers = {EWP_BREAK_STOP};
  return o;
}

// ---- The byte builder --------------------------------------------------------

TEST(ComposerBytes, RecordCallsWriteTheHeaderTheirBodyNeeds) {
  struct Case {
    const char *what;
    Bytes built;
    std::vector<uint8_t> expected;
  };
  // In the line, special and ruler cases the third byte is the length of what follows it. For
  // flags 0x80 that is 4: the count byte, two characters of text and one byte after them. For the
  // ruler it is 0x10: the count byte, the four bytes it counts (a zero and L.R), ten more bytes
  // and the type. Two-byte numbers go low byte first, so 262, which is 0x0106, is written 0x06
  // 0x01.
  const Case cases[] = {
      {"continuing line: no count byte", Bytes().Line(0x02, Bytes().Chars("Hi")),
       Hex({0x02, 0xFF, 0x02, 'H', 'i'})},
      {"paragraph end, empty", Bytes().Line(0x06, Bytes()), Hex({0x06, 0xFF, 0x00})},
      {"flags 0x80 count the count byte",
       Bytes().Line(0x80, Bytes().Chars("ab"), Bytes().Chars("c")),
       Hex({0x80, 0xFF, 0x04, 0x02, 'a', 'b', 'c'})},
      {"special record: text count 0, type after ten bytes", Bytes().Special(10),
       Hex({0x10, 0xFF, 0x0C, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10})},
      {"ruler: byte 0, line, ten bytes, type", Bytes().Ruler("L.R", 1),
       Hex({0x08, 0xFF, 0x10, 0x04, 0x00, 'L', '.', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"text items", Bytes().Tab().Run(3, 'x').Indent(4).Attr(0x84),
       Hex({0x09, 0xF4, 3, 'x', 0xF5, 4, 0xF8, 0x84})},
      {"file header", Bytes().FileHeader(262, 5), Hex({0, 0, 0, 0x06, 0x01, 5})},
      {"long skip record", Bytes().Raw(Bytes().SkipRecord(0x120).Prefix(4)),
       Hex({0x09, 0xFF, 0x20, 0x01})},
      {"end of text", Bytes().EndOfText(0x10), Hex({0x10, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.built.bytes(), c.expected) << c.what;
}

TEST(ComposerBytes, RefusesBodiesNoHeaderCanDescribe) {
  EXPECT_THROW(Bytes().Line(0x02, Bytes().Chars("a"), Bytes().Chars("b")), std::invalid_argument)
      << "no count byte, so no room after the text";
  EXPECT_THROW(Bytes().Line(0x06, Bytes().Fill(255, 'a')), std::invalid_argument)
      << "a length byte of 255 reads a count";
  // 0x06 is the flags value of a paragraph end without a count byte. A special record needs that
  // byte: in the table above its 0x00 says that no text comes before the ten bytes and the type.
  EXPECT_THROW(Bytes().Special(10, {}, 0, 0x06), std::invalid_argument);
  EXPECT_THROW(Bytes().EndOfText(0x01), std::invalid_argument);
}

// ---- Round trips through the filter --------------------------------------------

struct Sample {
  // Becomes part of the test's name when the suite is instantiated, so two samples must not differ
  // in spaces or punctuation alone.
  const char *name;
  // Must end in a newline: the stream test removes the last character to get a description whose
  // last line is not ended.
  std::string description;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of a byte dump
// of the struct.
void PrintTo(const Sample &s, std::ostream *os) { *os << s.name; }

// Holds no newline, so after "para " it is still one line of a description. Its 252 characters are
// more than three times the widest ruler it is used with, 72 columns, so it has to wrap in every
// sample that contains it.
const std::string kLongText =
    "Every line of this paragraph is wrapped at a space so that no line record is wider than "
    "the ruler allows, and the paragraph as a whole still reaches the host as one run of "
    "characters ended by a single paragraph break, however many line records it took.";

// Shared by the round trip tests and the stream test, so an entry added here is both decoded at
// every read size and composed again from a stream.
std::vector<Sample> Samples() {
  return {
      {"no ruler", "para Hello, world.\npara Second paragraph.\n"},
      {"wrapped paragraph", "ruler left=0 right=40\npara " + kLongText + "\n"},
      {"rulers and tab stops", "ruler left=2 right=70 tabs=10,30:centre,50:decimal\n"
                               "para Item\tmiddle\t12.50\n"
                               "ruler left=5 right=60 justify=yes tabs=20\n"
                               "para Justified text and more\tafter a tab.\n"
                               "ruler left=0 right=79\n"
                               "para Back to plain.\n"
                               "ruler left=6 right=30 tabs=6,30:centre\n"
                               "para \tStops on both margins\tend\n"
                               "ruler left=6 right=30 tabs=6:centre,30\n"
                               "para \tand the other way round.\n"},
      {"attributes",
       "para {b}bold{/b} {i}italic {u}both{/u}{/i} {s}struck{/s} {h}high{/h}\n"
       "para {b}{h}bold highlight{/h} still bold{/b} plain {b}{i}{u}{s}all{/i} some{/b}{/u}{/s}\n"
       "para {h}{b}highlight then bold{/b}{/h}\n"
       "para {b}left on across\n"
       "para paragraphs{/b}\n"},
      {"indents", "ruler left=4 right=70\n"
                  "indent 6\n"
                  "para Indented paragraph.\n"
                  "indent 0\n"
                  "para Back at the margin, then {indent 3}an inline indent.\n"
                  "para Next one starts at 0 again.\n"},
      {"runs and odd characters",
       "para {run 30 -} and {run 3 x09} tabs {run 0 z}\n"
       "para dropped bytes {x05}{xF4}{xF5}{xF8}{x10}{x1D}, sixes 666666, é and ½\n"
       "para {run 300 =}\n"},
      {"marks and pages",
       "para Before.\n"
       "mark begin\n"
       "para Inside the mark, a break does not stop a read.\n"
       "para Still inside.\n"
       "mark end\n"
       "page\n"
       "para After the page, {mark 2}marked{/mark} words and a {page}page inside.\n"
       "mark begin 2\n"
       "mark end\n"},
      {"blank lines", "para One.\nblank\nblank\npara Two.\nblank\n"},
      {"continuation headers", "document continuation=yes start=6\n"
                               "ruler left=0 right=30\n"
                               "para " +
                                   kLongText + "\npara Short.\npara Short too.\nblank\n"},
      {"more than a buffer",
       [] {
         std::string d = "ruler left=0 right=72 tabs=8,16,24\n";
         // Sixty paragraphs of some 285 characters make about 17,000 characters of text, before
         // the record headers are counted.
         for (int i = 0; i < 60; ++i)
           d += "para Paragraph " + std::to_string(i) + "\twith a tab and {b}bold{/b} " +
                kLongText + "\n";
         return d;
       }()},
      // The composer hands its bytes on in chunks: records, marks and pages
      // on both sides of every chunk boundary keep their places.
      {"many output chunks",
       [] {
         std::string d = "ruler left=0 right=72 tabs=8,16:centre,40:decimal\n";
         // About 186,000 characters of text in all. Marks come after paragraphs 0, 37, 74 and so
         // on, pages after 0, 53, 106 and so on. The two steps are primes whose product is above
         // 700, so they meet at 0 alone and fall at ever different distances from a chunk's edge.
         // The page after paragraph 0 also brings the ruler that stays in force for the rest.
         for (int i = 0; i < 700; ++i) {
           d += "para " + std::to_string(i) + "\t{b}bold{/b}\t3.25 " + kLongText + "\n";
           if (i % 37 == 0)
             d += "mark begin\npara marked " + std::to_string(i) + "\nmark end\n";
           if (i % 53 == 0)
             d += "page\nruler left=2 right=70 tabs=10\n";
         }
         return d;
       }()},
  };
}

// Needs no state of its own. Its instantiated suite is called Samples/ComposerRoundTrip, so the
// plain TEST below that also uses the name ComposerRoundTrip belongs to a separate suite and does
// not clash with it.
class ComposerRoundTrip : public ::testing::TestWithParam<Sample> {};

TEST_P(ComposerRoundTrip, DecodesToTheExpectedCallsAtEveryReadSize) {
  const Composed c = FromDescription(GetParam().description);
  // Worked out from the Composed value alone, without the filter. One expectation for each kind of
  // reading serves all the read sizes, since the size of a host read must not show in the calls.
  const std::string readOn = compose::ExpectedTrace(c, false);
  const std::string stopping = compose::ExpectedTrace(c, true);
  for (uint32_t size : ewphost::kReadSizes) {
    EXPECT_EQ(ReadAll(ewptest::LinkedApi(), c.bytes, size), readOn) << "read size " << size;
    EXPECT_EQ(ReadAll(ewptest::LinkedApi(), c.bytes, size, StopEveryBreak()), stopping)
        << "read size " << size;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, ComposerRoundTrip, ::testing::ValuesIn(Samples()),
                         [](const auto &info) {
                           std::string n = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, so "no ruler" becomes no_ruler. The cast keeps
                           // isalnum away from negative char values, for which its behaviour is
                           // undefined.
                           for (char &ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

// The expectation itself, written out by hand for one small document, so that
// the composer's idea of the calls is anchored outside the composer.
TEST(ComposerRoundTrip, SmallDocumentGivesTheHandWrittenTrace) {
  const Composed c =
      FromDescription("ruler left=2 right=20 tabs=5,9:centre,12:decimal justify=yes\n"
                      "para A{b}B{/b}\tC\n"
                      "page\n");
  // Columns become distances at 144 units each: the left margin 2 gives 288, and the stops 5, 9
  // and 12 give 720, 1296 and 1728. The stop types are 1 for left, 3 for centre and 4 for decimal,
  // the last with its point character, 46. The calls up to CharHeightOut set the defaults; the
  // ruler's own settings follow. The tab arrives as SpecialOut 1, the page as SpecialOut 4, and
  // BreakOut 2 ends the document.
  const std::string expected = "SectionOut 0 0 0\n"
                               "FormatOut FmtIndents 0 0 0\n"
                               "FormatOut FmtAlign 1 0 0\n"
                               "FormatOut FmtAttr 2 0 0\n"
                               "FormatOut FmtAttr 3 0 0\n"
                               "FormatOut FmtAttr 4 0 0\n"
                               "FormatOut FmtAttr 11 0 0\n"
                               "FormatOut FmtAttr 10 0 0\n"
                               "FormatOut FmtTabsBegin 0 0 0\n"
                               "FormatOut FmtTabsEnd 0 0 0\n"
                               "CharHeightOut 24\n"
                               "FormatOut FmtIndents 288 0 288\n"
                               "FormatOut FmtTabsBegin 0 0 0\n"
                               "TabStopOut 1 0 0 720\n"
                               "TabStopOut 3 0 0 1296\n"
                               "TabStopOut 4 46 0 1728\n"
                               "FormatOut FmtTabsEnd 0 0 0\n"
                               "FormatOut FmtAlign 4 0 0\n"
                               "CharOut 0x41\n"
                               "FormatOut FmtAttr 2 1 0\n"
                               "CharOut 0x42\n"
                               "FormatOut FmtAttr 2 0 0\n"
                               "SpecialOut 1\n"
                               "CharOut 0x43\n"
                               "BreakOut 1\n"
                               "SpecialOut 4\n"
                               "BreakOut 2\n";
  // The same text is held against the composer's expectation and against the filter's calls, so a
  // mistake that both shared, which the round trips cannot see, would still fail here.
  EXPECT_EQ(compose::ExpectedTrace(c, false), expected);
  EXPECT_EQ(ReadAll(ewptest::LinkedApi(), c.bytes), expected);
}

// ---- Streaming -------------------------------------------------------------------

// What ComposeStream hands on, gathered: the bytes, the chunks they came in,
// and the calls of both kinds of reading.
struct Streamed {
  bool ok = false;
  std::string error;
  std::vector<uint8_t> bytes;
  // The largest single span passed to Bytes, kept because the joined bytes no longer show where
  // one chunk ended.
  size_t largestChunk = 0;
  std::vector<ewphost::Event> readOn, stopping;
  bool settingsFirst = true; // the settings arrived before any byte or record
};

// Runs ComposeStream with a sink that writes into the returned value. Each record goes to two
// ExpectedCalls objects, one that reads on and one that stops, so a single pass over the text
// yields both lists of events. A failure is reported through ok and error and not asserted,
// because the error tests expect it.
Streamed ComposeFromStream(const std::string &text) {
  class Sink : public compose::ComposeSink {
  public:
    // The callbacks capture the pointer out by value, so they stay valid after the constructor has
    // returned. They write to the Streamed object for as long as the sink is fed, which is why
    // that object has to outlive the sink.
    explicit Sink(Streamed *out)
        : out_(out), readOn_(false, [out](const ewphost::Event &e) { out->readOn.push_back(e); }),
          stopping_(true, [out](const ewphost::Event &e) { out->stopping.push_back(e); }) {}
    void Bytes(std::span<const uint8_t> bytes) override {
      // Once false, the flag stays false: a byte or record that came before the settings is not
      // forgotten when the settings arrive later.
      out_->settingsFirst = out_->settingsFirst && settings_;
      out_->bytes.insert(out_->bytes.end(), bytes.begin(), bytes.end());
      out_->largestChunk = std::max(out_->largestChunk, bytes.size());
    }
    void Record(const compose::ComposedRecord &record) override {
      out_->settingsFirst = out_->settingsFirst && settings_;
      readOn_.Record(record);
      stopping_.Record(record);
    }
    // Set from outside, by the callback that ComposeStream calls with the settings, and therefore
    // public.
    bool settings_ = false;

  private:
    Streamed *out_;
    compose::ExpectedCalls readOn_, stopping_;
  };
  // Declared before the sink that points to it, so it is destroyed after the sink.
  Streamed s;
  Sink sink(&s);
  std::istringstream in(text);
  s.ok = compose::ComposeStream(
      in, sink, [&sink](const compose::Description &) { sink.settings_ = true; }, &s.error);
  return s;
}

// Read line by line from a stream, every sample gives the bytes and the calls
// of the whole description composed in memory, in chunks of a bounded size.
TEST(ComposerStream, GivesWhatTheWholeDescriptionGives) {
  for (const Sample &sample : Samples()) {
    const Composed whole = FromDescription(sample.description);
    // The same description with CR LF line ends. The parser has to drop the CR: one left in a
    // paragraph would change the composed bytes.
    std::string crlf;
    for (char ch : sample.description)
      crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::string unended = sample.description.substr(0, sample.description.size() - 1);
    for (const std::string &text : {sample.description, crlf, unended}) {
      const Streamed s = ComposeFromStream(text);
      ASSERT_TRUE(s.ok) << sample.name << ": " << s.error;
      EXPECT_TRUE(s.settingsFirst) << sample.name;
      EXPECT_EQ(s.bytes, whole.bytes) << sample.name;
      EXPECT_EQ(ewphost::FormatTrace(s.readOn), compose::ExpectedTrace(whole, false)) << sample.name;
      EXPECT_EQ(ewphost::FormatTrace(s.stopping), compose::ExpectedTrace(whole, true))
          << sample.name;
      // The bound is 81,920 bytes. The sample of about 186,000 characters therefore has to arrive
      // in three chunks or more, so a composer that gathered everything and handed it on at once
      // would fail here.
      EXPECT_LE(s.largestChunk, 80u * 1024) << sample.name;
    }
  }
}

// ---- The shape of what is written ------------------------------------------------

TEST(ComposerShape, ParagraphsBecomeLineRecordsWithinTheRuler) {
  const Composed c = FromDescription("ruler left=10 right=60\npara " + kLongText + "\n");
  // Points into c.records, which stays put because c is const and outlives the list.
  std::vector<const compose::ComposedRecord *> lines;
  for (const auto &r : c.records)
    if (r.kind == compose::ComposedRecord::Kind::Line)
      lines.push_back(&r);
  ASSERT_GE(lines.size(), 3u) << "a long paragraph takes several line records";
  for (size_t i = 0; i < lines.size(); ++i) {
    // Margins at 10 and 60 leave 50 columns. A run item is one entry that stands for t.a
    // characters, so it is counted by its length; another item counts as one column. That would be
    // wrong for a tab, but this text has none.
    int columns = 0;
    for (const compose::TextItem &t : lines[i]->items)
      columns += t.kind == compose::TextItem::Kind::Run ? t.a : 1;
    EXPECT_LE(columns, 50) << "line " << i;
    EXPECT_EQ(lines[i]->endsParagraph, i + 1 == lines.size()) << "line " << i;
    // A record's offset is the position of its flags byte, so this reads the written file itself.
    // The model's endsParagraph and the byte must agree: the last line ends the paragraph, those
    // before it continue.
    EXPECT_EQ(c.bytes[lines[i]->offset],
              i + 1 == lines.size() ? ewphost::kEndsParagraph : ewphost::kLineContinues);
  }
  // The end-of-text record closes the file: flags 0 here, then three bytes of 0xFF.
  EXPECT_EQ(std::vector<uint8_t>(c.bytes.end() - 4, c.bytes.end()), Hex({0x00, 0xFF, 0xFF, 0xFF}));
}

TEST(ComposerShape, RejectsModelsNoDocumentCanHold) {
  const std::pair<const char *, std::string> cases[] = {
      {"decimal tab at the right margin", "ruler left=0 right=40 tabs=40:decimal\n"},
      {"tab right of the right margin", "ruler left=0 right=40 tabs=50\n"},
      {"decimal tab on the left margin", "ruler left=5 right=40 tabs=5:decimal\n"},
      {"two tabs at one column", "ruler left=0 right=40 tabs=8,8:decimal\n"},
      {"left margin not left of the right", "ruler left=40 right=40\n"},
      {"mark ended before it began", "mark end\n"},
      {"mark begun twice", "mark begin\nmark begin 2\n"},
      {"inline mark ended twice", "para {mark}a{/mark}{/mark}\n"},
      {"a ruler line longer than a record holds", [] {
         std::string tabs;
         // Stops at 2, 4 and so on up to 254, 127 of them, on a ruler 255 columns wide. The length
         // byte cannot describe that: it has to stay below 255 and also covers the count byte, the
         // zero before the line, ten bytes and the type.
         for (int column = 2; column < 255; column += 2)
           tabs += (tabs.empty() ? "" : ",") + std::to_string(column);
         return "ruler left=0 right=255 tabs=" + tabs + "\n";
       }()},
  };
  for (const auto &[what, text] : cases) {
    compose::Description d;
    std::string error;
    // Each case must be well-formed text. Were parsing to fail, the error would come from the
    // parser and the test would say nothing about the composer, so the test stops here.
    ASSERT_TRUE(compose::ParseDescription(text, &d, &error)) << what << ": " << error;
    Composed c;
    EXPECT_FALSE(compose::Compose(d.document, &c, &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
    // Streamed, the reason names the line of the block, the last in every case.
    const Streamed s = ComposeFromStream(text);
    EXPECT_FALSE(s.ok) << what;
    const auto lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(s.error, "line " + std::to_string(lines) + ": " + error) << "streamed: " << what;
  }
}

// A host that stops at every paragraph, remembers each place (position and
// save area) and later returns to it, must get the same calls from there as
// when it read on: the rulers rebuild the same tab stops.
TEST(ComposerShape, EveryRememberedPlaceResumesWithTheSameCalls) {
  const Composed c = FromDescription("ruler left=3 right=70 tabs=8,20:centre,33:decimal,50\n"
                                     "para First\tA\tB\tC\n"
                                     "para {b}Second{/b}\t1\t2\t3.25\n"
                                     "ruler left=1 right=40 justify=yes tabs=4:centre,30:decimal\n"
                                     "para Third\tx\t9.5\n"
                                     "mark begin\npara In a mark\nmark end\n"
                                     "para Last\t.\t1.0\n"
                                     "ruler left=4 right=40 tabs=4,12:decimal,40:centre\n"
                                     "para On\tthe\tmargins\n"
                                     "para and after.\n");
  ewphost::MemoryFile file(c.bytes);
  ewphost::RecordingHost host;
  host.SetBreakAnswers({EWP_BREAK_STOP});
  ewphost::Stream stream(ewptest::LinkedApi(), file.host());
  ASSERT_TRUE(stream.ok());
  host.Install(ewptest::LinkedApi().setSoRtn, ewptest::LinkedApi().setUser, stream.proc());
  ASSERT_EQ(stream.open(nullptr), 0);
  // The calls go open, section, then reads. The first place is remembered after this one, so
  // whatever open and section sent counts as before it and is not expected again on a return.
  stream.section();

  struct Place {
    ewphost::SaveArea save;
    size_t eventsBefore; // events sent before the read that follows the place
  };
  std::vector<Place> places;
  // One read per paragraph, because the host answers stop at each break. The limit of 100 keeps a
  // filter that never sends the end break from hanging the test; the assertion after the loop then
  // fails.
  for (int reads = 0; host.endBreaks() == 0 && reads < 100; ++reads) {
    Place p;
    // The position has to be put into the proc before getData copies the save area. A Place keeps
    // no other position, and seek below takes no argument, so it can come back only through
    // setData.
    stream.tellIntoProc();
    stream.getData(p.save);
    p.eventsBefore = host.events().size();
    places.push_back(p);
    stream.read();
  }
  ASSERT_EQ(host.endBreaks(), 1u);
  // A copy, taken before the loop below clears the host's own list.
  const std::vector<ewphost::Event> all = host.events();
  ASSERT_GT(places.size(), 4u);

  // Goes from the last place to the first. A pass reads on to the end break, so each return starts
  // from the end of the document and leaves the filter with state from there that the save area
  // must replace. The test compares i before decrementing it, so the unsigned index still reaches
  // 0.
  for (size_t i = places.size(); i-- > 0;) {
    host.Clear();
    stream.setData(places[i].save);
    stream.seek();
    // The count is compared with its value at this moment and not with 1, so the loop does not
    // depend on whether Clear resets it.
    const uint64_t ends = host.endBreaks();
    for (int reads = 0; host.endBreaks() == ends && reads < 100; ++reads)
      stream.read();
    // What was sent from this place on in the first pass. Events before it are left out, so
    // formatting set up earlier must not be sent again unless the first pass sent it there too.
    const std::vector<ewphost::Event> rest(
        all.begin() + static_cast<std::ptrdiff_t>(places[i].eventsBefore), all.end());
    EXPECT_EQ(ewphost::FormatTrace(host.events()), ewphost::FormatTrace(rest)) << "place " << i;
  }
  EXPECT_EQ(host.userWordErrors(), 0u);
}

// ---- The description format ------------------------------------------------------

TEST(ComposerDescription, ParsesIntoTheDocumentItDescribes) {
  const std::string text = "# a comment\n"
                           "document start=100 byte5=3\n"
                           "ruler left=2 right=60 justify=yes tabs=10:left,20:c,30:decimal\n"
                           "indent 4\n"
                           "para One {b}two{/b}\\tthree\n"
                           "   folded on\n"
                           "\n"
                           "indent 0\n"
                           "para {run 4 *}{x41}\\{\\}\\\\é\n"
                           "page\n"
                           "mark begin 2\n"
                           "blank\n"
                           "mark end\n";
  compose::Description d;
  std::string error;
  ASSERT_TRUE(compose::ParseDescription(text, &d, &error)) << error;

  Document built;
  built.options.startOffset = 100;
  built.options.byte5 = 3;
  built.blocks.push_back(
      RulerSpec{2, 60, true, {{10, TabKind::Left}, {20, TabKind::Centre}, {30, TabKind::Decimal}}});
  built.blocks.push_back(Para("One {b}two{/b}\\tthree folded on", 4));
  // Built item by item, without the markup parser: {x41} is the letter A, and é is byte 0x82 in
  // code page 437. The paragraph has no indent set, which matches "indent 0".
  compose::Paragraph p;
  p.items = {Inline::RunOf(4, '*'), Inline::Chars("A{}\\\x82")};
  built.blocks.push_back(p);
  built.blocks.push_back(compose::PageBreak{});
  built.blocks.push_back(compose::Mark{true, 2});
  built.blocks.push_back(compose::Paragraph{});
  built.blocks.push_back(compose::Mark{false, 1});
  // The documents are compared by the bytes they compose to, so a different split into items does
  // not matter as long as the file is the same.
  EXPECT_EQ(MustCompose(d.document).bytes, MustCompose(built).bytes);
  EXPECT_FALSE(d.truncate.has_value());
}

TEST(ComposerDescription, ReportsTheLineOfAnError) {
  const std::pair<std::string, std::string> cases[] = {
      {"para ok\nfrobnicate\n", "line 2: unknown directive"},
      {"ruler tabs=10:sideways\n", "line 1: unknown tab kind"},
      {"ruler left=x\n", "line 1: bad value for left"},
      {"para a\n\npara b } c\n", "line 3: unmatched '}'"},
      {"para ok\npara {b\n  more\npara x\n", "line 2: '{' without '}'"},
      {"para \xE2\x82\xAC sign\n", "line 1: character U+20AC is not in code page 437"},
      {"   indented first\n", "line 1: an indented line continues only a paragraph"},
      {"para a\ndocument start=6\n", "line 2: 'document' comes before everything else"},
      {"para {bogus}\n", "line 1: unknown tag '{bogus}'"},
      {"para {run 3 ab}\n", "line 1: a run repeats one character"},
      {"para \\q\n", "line 1: unknown escape"},
      {"document start=5\n", "line 1: bad value for start"},
  };
  for (const auto &[text, message] : cases) {
    compose::Description d;
    std::string error;
    EXPECT_FALSE(compose::ParseDescription(text, &d, &error)) << text;
    // A search backwards from position 0 can match only there, so this checks that the error
    // begins with the message; more detail may follow it.
    EXPECT_EQ(error.rfind(message, 0), 0u) << "got: " << error << "\nfor: " << text;
    const Streamed s = ComposeFromStream(text);
    EXPECT_FALSE(s.ok) << text;
    EXPECT_EQ(s.error, error) << "streamed, for: " << text;
  }
}

TEST(ComposerDescription, TruncateCutsTheWrittenDocument) {
  std::vector<uint8_t> whole, cut;
  std::string error;
  ASSERT_TRUE(compose::ComposeDescription("para Some text here.\n", &whole, &error)) << error;
  ASSERT_TRUE(
      compose::ComposeDescription("document truncate=270\npara Some text here.\n", &cut, &error))
      << error;
  // Stops the test before begin() + 270 could run past the end of a shorter document.
  ASSERT_GT(whole.size(), 270u);
  EXPECT_EQ(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + 270));
}

} // namespace
