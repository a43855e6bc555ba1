// Ruler records: the ruler line's letters and runs, the tab stops, margins
// and alignment they set, what the host is told, where the input stands
// afterwards, and rulers whose type byte says they are not applied.
#include "decode/record_header.h"

#include "support/decode_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ewphost::Bytes;
using ewphost::CallFault;
using ewphost::Event;
using ewphost::FileCall;
using ewptest::Lines;
using ewptest::Restatement;
using ewptest::StreamBench;
namespace ev = ewphost::ev;

constexpr int kUnits = EWP_UNITS_PER_COLUMN;

// TabStopOut as the host receives it, by TabStopRecord type.
Event Stop(std::uint32_t type, int column) {
  return ev::TabStopOut(type, type == EWP_TAB_DECIMAL ? '.' : 0, 0, column * kUnits);
}
Event Left(int column) { return Stop(EWP_TAB_LEFT, column); }
Event Centre(int column) { return Stop(EWP_TAB_CENTRE, column); }
Event Decimal(int column) { return Stop(EWP_TAB_DECIMAL, column); }

// What an applied ruler sends: its indent, its stops, and the alignment when
// it changes.
std::vector<Event> Applied(int leftMargin, const std::vector<Event> &stops) {
  std::vector<Event> e = {ev::Indents(leftMargin * kUnits), ev::TabsBegin()};
  e.insert(e.end(), stops.begin(), stops.end());
  e.push_back(ev::TabsEnd());
  return e;
}
std::vector<Event> Then(std::vector<Event> a, const std::vector<Event> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Chars(const std::string &s) {
  std::vector<Event> events;
  for (unsigned char c : s)
    events.push_back(ev::CharOut(c));
  return Lines(events);
}
const std::string kEnd = Lines({ev::BreakOut(2)});

// A line after the rulers, to show that decoding goes on at the right place.
Bytes &Probe(Bytes &records) { return records.Line(ewphost::kLineContinues, Bytes().Chars("ok")); }

// The calls of one read of `records` followed by the probe line, between the
// restatement and the end; the same at every host read size.
std::string Sent(Bytes records) {
  Probe(records).EndOfText();
  const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records));
  EXPECT_EQ(r.calls.size(), 1u);
  const std::string prefix = Restatement();
  const std::string suffix = Chars("ok") + kEnd;
  const std::string &call = r.calls.front();
  if (call.compare(0, prefix.size(), prefix) != 0 || call.size() < prefix.size() + suffix.size() ||
      call.compare(call.size() - suffix.size(), suffix.size(), suffix) != 0)
    return "unexpected frame:\n" + call;
  return call.substr(prefix.size(), call.size() - prefix.size() - suffix.size());
}

// The state a read of `records` leaves, once the document has ended.
struct RulerState {
  std::int32_t rulerPos;
  std::uint8_t leftMargin, rightMargin, justified;
  std::vector<ewp::TabEntry> tabs;
};
RulerState StateAfter(Bytes records) {
  records.EndOfText();
  StreamBench bench(ewptest::Document(records));
  EXPECT_EQ(bench.Open(), 0);
  bench.Read();
  const FilterProc *p = bench.proc();
  return {p->rulerPos, p->leftMargin, p->rightMargin, p->justified,
          std::vector<ewp::TabEntry>(p->tabs, p->tabs + p->tabCount)};
}

// The ruler of the worked example: 08 FF 15 09, body 00, the ruler line
// L . T F4 03 ^ N R, ten bytes, the type byte.
Bytes WorkedRuler(std::uint8_t type) {
  return Bytes()
      .Raw({0x08, 0xFF, 0x15, 0x09})
      .Byte(0x00)
      .Chars("L.T")
      .Run(3, '^')
      .Chars("NR")
      .Fill(10, 0x00)
      .Byte(type);
}

TEST(Ruler, WorkedExampleSendsIndentStopsAndNoAlignWhenUnchanged) {
  EXPECT_EQ(Sent(WorkedRuler(0)), Lines(Applied(0, {Left(2), Centre(4), Decimal(6)})));
  EXPECT_EQ(Lines({ev::TabStopOut(1, 0, 0, 288), ev::TabStopOut(3, 0, 0, 576),
                   ev::TabStopOut(4, 0x2E, 0, 864)}),
            Lines({Left(2), Centre(4), Decimal(6)}));

  const RulerState s = StateAfter(WorkedRuler(0));
  EXPECT_EQ(s.rulerPos, ewptest::kRecordsAt + 3) << "the header's text-length byte";
  EXPECT_EQ(s.leftMargin, 0);
  EXPECT_EQ(s.rightMargin, 7);
  EXPECT_EQ(s.justified, 0);
  ASSERT_EQ(s.tabs.size(), 3u);
  const std::int16_t expected[3][2] = {{2, 0}, {4, 2}, {6, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.tabs[i].column, expected[i][0]);
    EXPECT_EQ(s.tabs[i].type, expected[i][1]);
  }
}

TEST(Ruler, WorkedExampleAfterAJustifiedRulerSendsAlignPlain) {
  const Bytes records = Bytes().Ruler("J").Append(WorkedRuler(0));
  EXPECT_EQ(Sent(records),
            Lines(Then(Then(Applied(0, {}), {ev::Align(true)}),
                       Then(Applied(0, {Left(2), Centre(4), Decimal(6)}), {ev::Align(false)}))));
  EXPECT_EQ(StateAfter(records).justified, 0);
}

TEST(Ruler, StopsAndAlignmentAreRestatedByTheNextRead) {
  Bytes records = Bytes().Ruler("..L.T.N.J").Append(WorkedRuler(1));
  Probe(records).EndOfText();
  ewptest::ReadOptions options;
  options.callsAfterEnd = 1;
  const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records), options);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1], Restatement(2, true, {}, {Left(4), Decimal(6)}) + kEnd);
}

TEST(Ruler, RulerNotAppliedChangesNothingAndEndsWhereAnAppliedOneWould) {
  for (const bool endOfDataAsType : {false, true}) {
    SCOPED_TRACE(endOfDataAsType ? "type byte past the end of the data" : "type byte 01");
    // Without the type byte the ruler stands last in the file: its type byte
    // is read at the end of the data.
    const std::vector<std::uint8_t> ruler =
        endOfDataAsType ? WorkedRuler(0).Prefix(WorkedRuler(0).size() - 1) : WorkedRuler(1).Take();
    StreamBench bench(ewptest::Document(Bytes().Raw(ruler)));
    ASSERT_EQ(bench.Open(), 0);
    FilterProc *p = bench.proc();
    ewp::ReadRecordHeader(bench.input(), p);
    ASSERT_EQ(bench.Offset(), 4);
    // The state of an earlier ruler, and a table filled past its valid entries.
    for (ewp::TabEntry &e : p->tabs)
      e = {0x1234, 0x5678};
    p->tabCount = 2;
    p->leftMargin = 3;
    p->rightMargin = 9;
    p->justified = 1;
    p->rulerPos = 77;
    unsigned char before[EWP_SAVE_DATA_SIZE];
    std::memcpy(before, p, sizeof before);

    ewp::ParseRuler(bench.input(), p);

    EXPECT_EQ(std::memcmp(before, p, sizeof before), 0);
    EXPECT_EQ(p->tabCount, 2);
    EXPECT_EQ(bench.host().Trace(), "");
    EXPECT_EQ(bench.Offset(), static_cast<std::int64_t>(WorkedRuler(1).size()));
  }
}

TEST(Ruler, RulerNotAppliedThroughAReadSendsNothing) {
  EXPECT_EQ(Sent(Bytes().Ruler("..T").Append(WorkedRuler(1))), Lines(Applied(0, {Left(2)})));
  EXPECT_EQ(Sent(Bytes().Ruler("T.N", 0xFF)), "");
}

// Every single byte of a ruler line, at column 5.
TEST(RulerLine, SingleBytes) {
  for (int b = 0; b <= 0xFF; ++b) {
    if (b == ewphost::kRunByte)
      continue;
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << b);
    std::vector<Event> expected;
    switch (b) {
    case 'A':
    case 'I':
    case 'T':
    case 'X':
    case '^': // a single '^' is a left stop
    case 'a':
    case 'i':
      expected = Applied(0, {Left(5)});
      break;
    case 'N':
      expected = Applied(0, {Decimal(5)});
      break;
    case 'L':
      expected = Applied(5, {});
      break;
    case 'J':
      expected = Then(Applied(0, {}), {ev::Align(true)});
      break;
    default: // 'R' included: right margin only, and the alignment was plain
      expected = Applied(0, {});
    }
    std::string line = ".....";
    line += static_cast<char>(b);
    EXPECT_EQ(Sent(Bytes().Ruler(line)), Lines(expected));
  }
}

TEST(RulerLine, RunsAtColumnTen) {
  struct Case {
    std::uint8_t count;
    char letter;
    std::vector<Event> stops; // then the 'A' after the run, at 10 + count
  };
  const Case cases[] = {
      {4, 'A', {Left(13)}},
      {4, 'I', {Left(13)}},
      {4, 'a', {Left(13)}},
      {4, 'i', {Left(13)}},
      {4, 'N', {Decimal(13)}},
      {4, 'X', {Left(10)}},
      {4, '^', {Centre(11)}},
      {4, 'T', {Left(10), Left(11), Left(12), Left(13)}},
      {1, 'T', {Left(10)}},
      {0, 'T', {}},
      {0, 'A', {Left(9)}},
      {0, 'N', {Decimal(9)}},
      {0, 'X', {Left(10)}},
      {0, '^', {Centre(10)}},
      {1, '^', {Centre(10)}},
      {2, '^', {Centre(10)}},
      {3, '^', {Centre(11)}},
      {5, '^', {Centre(12)}},
      {6, '^', {Centre(12)}},
      {4, 'J', {}},
      {4, 'R', {}},
      {4, 'L', {}},
      {4, 'B', {}},
      {4, '.', {}},
      {200, 'A', {Left(209)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "F4 " << int(c.count) << " '" << c.letter << "'");
    std::string line = "..........";
    line += static_cast<char>(ewphost::kRunByte);
    line += static_cast<char>(c.count);
    line += c.letter;
    line += 'A';
    EXPECT_EQ(Sent(Bytes().Ruler(line)), Lines(Applied(0, Then(c.stops, {Left(10 + c.count)}))));
  }
}

TEST(RulerLine, RunOfJSetsNeitherRightMarginNorJustification) {
  const Bytes records = Bytes().Ruler("..\xF4\x03J");
  EXPECT_EQ(Sent(records), Lines(Applied(0, {})));
  EXPECT_EQ(StateAfter(records).rightMargin, 80);
}

TEST(RulerLine, LastOfJAndRDecidesTheJustification) {
  const Bytes records = Bytes().Ruler("R..J").Ruler("J").Ruler("J..R");
  EXPECT_EQ(Sent(records), Lines(Then(Then(Then(Applied(0, {}), {ev::Align(true)}), Applied(0, {})),
                                      Then(Applied(0, {}), {ev::Align(false)}))));
  const RulerState s = StateAfter(records);
  EXPECT_EQ(s.rightMargin, 3);
  EXPECT_EQ(s.justified, 0);
}

TEST(RulerLine, MarginsKeepTheirValuesWhereTheLineHasNoLetterForThem) {
  const Bytes records = Bytes().Ruler("..L...J").Ruler("T");
  EXPECT_EQ(Sent(records),
            Lines(Then(Then(Applied(2, {}), {ev::Align(true)}), Applied(2, {Left(0)}))));
  const RulerState s = StateAfter(records);
  EXPECT_EQ(s.leftMargin, 2);
  EXPECT_EQ(s.rightMargin, 6);
  EXPECT_EQ(s.justified, 1);
}

TEST(RulerLine, LeftMarginAbove255KeepsItsLowByte) {
  const Bytes records = Bytes().Ruler("\xF4\xFF.\xF4\x0A.L");
  EXPECT_EQ(Sent(records), Lines(Applied(9, {})));
  EXPECT_EQ(StateAfter(records).leftMargin, 9);
}

TEST(RulerLine, TextLengthOneHasNoLineAndLeavesNoStops) {
  Bytes records = Bytes().Ruler("..T.N").Ruler("");
  EXPECT_EQ(Sent(records), Lines(Then(Applied(0, {Left(2), Decimal(4)}), Applied(0, {}))));
  EXPECT_TRUE(StateAfter(records).tabs.empty());
}

TEST(RulerLine, OnlyTheFirst160StopsAreKept) {
  std::vector<Event> first160;
  for (int c = 0; c < 160; ++c)
    first160.push_back(Left(c));
  EXPECT_EQ(Sent(Bytes().Ruler("\xF4\xFFT")), Lines(Applied(0, first160)));

  // 159 from the run, the 'A' is the 160th, the 'N' is dropped; the letters
  // after it still count.
  const Bytes records = Bytes().Ruler("\xF4\x9FTANLJ");
  EXPECT_EQ(Sent(records), Lines(Then(Applied(161, first160), {ev::Align(true)})));
  const RulerState s = StateAfter(records);
  EXPECT_EQ(s.tabs.size(), 160u);
  EXPECT_EQ(s.leftMargin, 161);
  EXPECT_EQ(s.rightMargin, 162);
}

TEST(RulerRecord, AnyFlagsWithBit3AndNotBit0AreARuler) {
  Bytes text;
  text.Byte(0).Chars("..T");
  const Bytes tail = Bytes().Fill(10).Byte(ewphost::kRulerApplied);
  for (const std::uint8_t flags : {0x08, 0x18, 0x48, 0x58, 0x88, 0xD8}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << int(flags));
    EXPECT_EQ(Sent(Bytes().Line(flags, text, tail)), Lines(Applied(0, {Left(2)})));
  }
}

TEST(RulerRecord, TextLengthZeroEndsAtTheEndOfItsBody) {
  for (const std::size_t extra : {0u, 3u}) {
    SCOPED_TRACE(extra);
    // 08 FF L 00: no text; the type byte is body byte 10.
    const Bytes ruler = Bytes()
                            .MarkedHeader(0x08, static_cast<std::uint8_t>(12 + extra), 0)
                            .Fill(10)
                            .Byte(ewphost::kRulerApplied)
                            .Fill(extra, 'T');
    EXPECT_EQ(Sent(ruler), Lines(Applied(0, {})));
    EXPECT_EQ(StateAfter(ruler).rulerPos, ewptest::kRecordsAt + 3);
  }
}

TEST(RulerRecord, CountByteOfEndOfDataStillSeeksPastBodyByteZero) {
  // 08 FF 05 and a count byte that yields the end-of-data value: textLen -1,
  // recordLen 4. Only a text length of 0 has no body byte 0 to pass over, so
  // the ruler ends at its first body byte + 1 + recordLen - textLen.
  struct Case {
    const char *name;
    std::vector<std::uint8_t> file;
    std::uint32_t countAt;                // where the count byte stands
    bool readFails;                       // the host Read that brings it fails
    std::vector<std::uint32_t> readSizes; // those at which a Read begins there
  };
  const std::vector<std::uint32_t> all(std::begin(ewphost::kReadSizes),
                                       std::end(ewphost::kReadSizes));
  const Bytes records = Bytes()
                            .MarkedHeader(0x08, 5, 3)
                            .Byte(0)
                            .Chars("TT.")
                            .Line(0x00, Bytes().Chars("ok"))
                            .EndOfText();
  const Case cases[] = {
      {"past the end of the data",
       {0x45, 0x57, 0x50, 0x06, 0x00, 0x00, 0x08, 0xFF, 0x05},
       9,
       false,
       all},
      {"its Read fails",
       ewptest::Document(records),
       ewptest::kRecordsAt + 3,
       true,
       {1, 2048, 2049, 0}},
  };
  for (const Case &c : cases) {
    for (const std::uint32_t size : c.readSizes) {
      SCOPED_TRACE(std::string(c.name) + ", " + ewphost::ReadSizeName(size));
      StreamBench bench(c.file, size);
      if (c.readFails) {
        // The number of the Read that begins at the count byte in a clean reading.
        StreamBench probe(c.file, size);
        ASSERT_EQ(probe.Open(), 0);
        ewp::ReadRecordHeader(probe.input(), probe.proc());
        std::uint32_t reads = 0, failing = 0;
        for (const FileCall &call : probe.file().log()) {
          if (call.kind != FileCall::Read)
            continue;
          ++reads;
          if (call.position == c.countAt)
            failing = reads;
        }
        ASSERT_NE(failing, 0u);
        bench.file().options().readFault = CallFault::Once(failing);
      }
      ASSERT_EQ(bench.Open(), 0);
      FilterProc *p = bench.proc();
      ewp::ReadRecordHeader(bench.input(), p);
      ASSERT_EQ(p->textLen, -1);
      ASSERT_EQ(p->recordLen, 4);
      const std::uint32_t bodyStart = bench.Position();
      EXPECT_EQ(bodyStart, c.countAt + 1);

      ewp::ParseRuler(bench.input(), p);
      EXPECT_EQ(bench.Position(), bodyStart + 1 + 4 + 1);
    }
  }
}

TEST(RulerRecord, TypeByteIsReadPastAShortBody) {
  // recordLen = textLen = 3: the type byte stands ten bytes after the text,
  // inside the line that follows; the ruler still ends at its own body's end.
  const Bytes ruler = Bytes().MarkedHeader(0x08, 4, 3).Byte(0).Chars("TT");
  struct Case {
    Bytes next;
    std::vector<Event> sent;
  };
  const Case cases[] = {
      // 02 FF 0B a b c d e f g 00 ...: byte 10 is the 00.
      {Bytes().Line(0x02, Bytes().Chars("abcdefg").Byte(0).Chars("xyz")),
       Applied(0, {Left(0), Left(1)})},
      {Bytes().Line(0x02, Bytes().Chars("abcdefghijk")), {}},
  };
  for (const Case &c : cases) {
    Bytes records = Bytes().Append(ruler).Append(c.next).EndOfText();
    const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records));
    std::string text;
    for (std::uint8_t b : c.next.bytes())
      if (b >= 'a' && b <= 'z')
        text += static_cast<char>(b);
    EXPECT_EQ(r.Joined(), "== read 1\n" + Restatement() + Lines(c.sent) + Chars(text) + kEnd);
  }
}

TEST(RulerRecord, RunInTheLastBytesOfTheLineReadsOnPastTheText) {
  // The line is 'A' F4 (textLen 3) or 'A' F4 03 (textLen 4); either way the
  // run reads 03 'T' and the scan ends at body byte 5, so the skip of
  // recordLen - textLen (11) ends 2 or 1 bytes past the body.
  for (const std::uint8_t textLen : {3, 4}) {
    SCOPED_TRACE(int(textLen));
    const std::uint8_t recordLen = textLen + 11;
    Bytes body;
    body.Byte(0).Chars("A").Run(3, 'T').PadTo(textLen + 10).Byte(ewphost::kRulerApplied);
    ASSERT_EQ(body.size(), recordLen);
    const std::size_t overrun = 5u - textLen;
    Bytes records =
        Bytes().MarkedHeader(0x08, recordLen + 1, textLen).Append(body).Fill(overrun, 'Z');
    EXPECT_EQ(Sent(records), Lines(Applied(0, {Left(0), Left(1), Left(2), Left(3)})));
  }
}

TEST(SendTabStops, MapsEveryEntryTypeAndScalesSignedColumns) {
  StreamBench bench(ewptest::Document(Bytes().EndOfText()));
  ASSERT_EQ(bench.Open(), 0);
  FilterProc *p = bench.proc();
  const ewp::TabEntry entries[] = {{0, 0}, {1, 1}, {-3, 2}, {32767, 3}, {5, 7}, {6, -1}};
  std::copy(std::begin(entries), std::end(entries), p->tabs);
  p->tabCount = 6;
  ewp::SendTabStops(p);
  EXPECT_EQ(bench.host().Trace(),
            Lines({ev::TabsBegin(), ev::TabStopOut(1, 0, 0, 0), ev::TabStopOut(2, 0, 0, 144),
                   ev::TabStopOut(3, 0, 0, -432), ev::TabStopOut(4, '.', 0, 32767 * 144),
                   ev::TabStopOut(1, 0, 0, 720), ev::TabStopOut(1, 0, 0, 864), ev::TabsEnd()}));

  for (const std::int16_t none : {0, -1}) {
    bench.host().Clear();
    p->tabCount = none;
    ewp::SendTabStops(p);
    EXPECT_EQ(bench.host().Trace(), Lines({ev::TabsBegin(), ev::TabsEnd()}));
  }
}

} // namespace
