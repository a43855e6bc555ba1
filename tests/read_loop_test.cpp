// The read call: the restatement it begins with, the text items and
// attribute codes it decodes, the line end that decides paragraph breaks,
// where it stops, and how it ends a document, also one that breaks off.
#include "boundary/filter_proc.h"

#include "support/decode_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ewphost::Bytes;
using ewphost::Event;
using ewptest::Chars;
using ewptest::Lines;
using ewptest::ReadOptions;
using ewptest::Restatement;
using ewptest::StreamBench;
namespace ev = ewphost::ev;

constexpr int kUnits = EWP_UNITS_PER_COLUMN;
constexpr std::uint8_t kContinues = ewphost::kLineContinues; // 0x02
constexpr std::uint8_t kEnds = ewphost::kEndsParagraph;      // 0x06

const std::string kBreak = Lines({ev::BreakOut(1)});
const std::string kEnd = Lines({ev::BreakOut(2)});

// The one read call of a document that the host never stops, without its
// restatement; the same at every host read size.
std::string Body(Bytes records) {
  records.EndOfText();
  const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records));
  EXPECT_EQ(r.calls.size(), 1u);
  const std::string start = Restatement();
  if (r.calls.empty() || r.calls[0].compare(0, start.size(), start) != 0)
    return "unexpected start:\n" + r.Joined();
  return r.calls[0].substr(start.size());
}

// ---- The start of a call ---------------------------------------------------

TEST(ReadCall, BeginsByRestatingIndentAlignAttributesTabsAndHeight) {
  const ewptest::Reading fresh = ewptest::ReadAtAllSizes(ewptest::Document(Bytes().EndOfText()));
  ASSERT_EQ(fresh.calls.size(), 1u);
  EXPECT_EQ(
      fresh.calls[0],
      Lines({ev::FormatOut(EWP_FMT_INDENTS, 0, 0, 0), ev::FormatOut(EWP_FMT_ALIGN, 1, 0, 0),
             ev::FormatOut(EWP_FMT_ATTR, 2, 0, 0), ev::FormatOut(EWP_FMT_ATTR, 3, 0, 0),
             ev::FormatOut(EWP_FMT_ATTR, 4, 0, 0), ev::FormatOut(EWP_FMT_ATTR, 11, 0, 0),
             ev::FormatOut(EWP_FMT_ATTR, 10, 0, 0), ev::FormatOut(EWP_FMT_TABS_BEGIN, 0, 0, 0),
             ev::FormatOut(EWP_FMT_TABS_END, 0, 0, 0), ev::CharHeightOut(24), ev::BreakOut(2)}));

  // The state a stop leaves is what the next call restates: the ruler's
  // margin (not the indent item), its alignment and stops, the attributes.
  const Bytes records = Bytes()
                            .Ruler("...L..T.J")
                            .Line(kEnds, Bytes().Attr(0x84).Attr(0xD0).Indent(4).Chars("x"))
                            .EndOfText();
  ReadOptions stop;
  stop.breakAnswers = {1};
  const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records), stop);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1],
            Lines({ev::Indents(3 * kUnits), ev::Align(true), ev::Attr(2, true), ev::Attr(3, false),
                   ev::Attr(4, false), ev::Attr(11, true), ev::Attr(10, true), ev::TabsBegin(),
                   ev::TabStopOut(EWP_TAB_LEFT, 0, 0, 6 * kUnits), ev::TabsEnd(),
                   ev::CharHeightOut(24), ev::BreakOut(2)}));
}

TEST(ReadCall, SendsTheCharacterHeightInForce) {
  StreamBench bench(ewptest::Document(Bytes().EndOfText()));
  ASSERT_EQ(bench.Open(), 0);
  bench.proc()->charHeight = 0xBEEF;
  const std::string trace = bench.Read();
  EXPECT_NE(trace.find(Lines({ev::CharHeightOut(0xBEEF)})), std::string::npos) << trace;
}

// ---- Text items -------------------------------------------------------------

// Every single byte as the whole text of a line with flags 0: the line ends
// its paragraph unless the byte was sent as a counted character.
TEST(TextBytes, EverySingleByte) {
  for (int b = 0; b <= 0xFF; ++b) {
    if (b == ewphost::kRunByte || b == ewphost::kIndentByte || b == ewphost::kAttrByte)
      continue;
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << b);
    std::string expected;
    if (b == 0x09)
      expected = Lines({ev::SpecialOut(EWP_SPECIAL_TAB)}) + kBreak;
    else if (b == 0x10 || b == 0x11 || b >= 0x1E)
      expected = Lines({ev::CharOut(b)});
    else
      expected = kBreak;
    EXPECT_EQ(Body(Bytes().Line(0x00, Bytes().Byte(static_cast<std::uint8_t>(b)))),
              expected + kEnd);
  }
}

TEST(TextBytes, RunsSendTheirCharacterAsItIsAndAreNotCounted) {
  struct Case {
    std::uint8_t count, c;
    std::vector<Event> sent;
  };
  const Case cases[] = {
      {3, 'A', {ev::CharOut('A'), ev::CharOut('A'), ev::CharOut('A')}},
      {2, 0x09, {ev::SpecialOut(EWP_SPECIAL_TAB), ev::SpecialOut(EWP_SPECIAL_TAB)}},
      {0, 'A', {}},
      {2, 0x05, {ev::CharOut(0x05), ev::CharOut(0x05)}},
      {2, 0x00, {ev::CharOut(0x00), ev::CharOut(0x00)}},
      {1, 0xF4, {ev::CharOut(0xF4)}},
      {1, 0xF8, {ev::CharOut(0xF8)}},
      {255, 'z', std::vector<Event>(255, ev::CharOut('z'))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "F4 " << int(c.count) << " " << int(c.c));
    // Under flags 0 an uncounted line ends its paragraph.
    EXPECT_EQ(Body(Bytes().Line(0x00, Bytes().Run(c.count, c.c))), Lines(c.sent) + kBreak + kEnd);
  }
}

TEST(TextBytes, IndentItemsArePastTheLeftMargin) {
  EXPECT_EQ(
      Body(Bytes().Ruler("..L").Line(kContinues, Bytes().Indent(3).Chars("a").Indent(0))),
      Lines({ev::Indents(2 * kUnits), ev::TabsBegin(), ev::TabsEnd(), ev::Indents(5 * kUnits)}) +
          Chars("a") + Lines({ev::Indents(2 * kUnits)}) + kEnd);
  EXPECT_EQ(Body(Bytes().Line(kContinues, Bytes().Indent(255))),
            Lines({ev::Indents(255 * kUnits)}) + kEnd);
}

TEST(TextBytes, AttributeByteWithACodeOfTheSkipSetDropsFourBytes) {
  for (const std::uint8_t a : {0xF1, 0xF4, 0xF5, 0xF8, 0xF9, 0xFC, 0xFD}) {
    SCOPED_TRACE(int(a));
    EXPECT_EQ(Body(Bytes().Line(kContinues, Bytes().Attr(a).Chars("pqr"))), Chars("r") + kEnd);
  }
  // 0xF2 is a two-byte code (attribute 10 off, which is off already).
  EXPECT_EQ(Body(Bytes().Line(kContinues, Bytes().Attr(0xF2).Chars("pqr"))), Chars("pqr") + kEnd);
}

// ---- Attribute codes --------------------------------------------------------

TEST(AttributeCodes, SequencesAndTheStateTheyLeave) {
  struct Case {
    std::vector<std::uint8_t> codes;
    std::vector<Event> sent;
    std::array<bool, 5> after; // attributes 2, 3, 4, 11, 10 as the next call restates them
  };
  const auto on = [](std::uint32_t n) { return ev::Attr(n, true); };
  const auto off = [](std::uint32_t n) { return ev::Attr(n, false); };
  const Case cases[] = {
      {{0xD3, 0xD3, 0xD3}, {on(10), off(10), on(10)}, {0, 0, 0, 0, 1}},
      {{0x84, 0x08, 0x00}, {on(2), on(11), on(3), off(2), off(3), off(11)}, {0, 0, 0, 0, 0}},
      {{0xD0, 0x84}, {on(10), off(10), on(2), on(11)}, {1, 0, 0, 1, 0}},
      {{0xD0, 0xCF}, {on(10), off(10)}, {0, 0, 0, 0, 0}},
      {{0xCF, 0x00}, {}, {0, 0, 0, 0, 0}},
      {{0xC0}, {on(4), on(11)}, {0, 0, 1, 1, 0}},
      {{0xCE}, {on(2), on(3), on(4), on(11)}, {1, 1, 1, 1, 0}},
      {{0x04, 0x44}, {on(2), on(4)}, {1, 0, 1, 0, 0}},
      {{0x44, 0x33}, {on(2), on(4), off(2), off(4)}, {0, 0, 0, 0, 0}},
      {{0x04, 0xD5, 0x08}, {on(2), on(10), off(10), on(3)}, {1, 1, 0, 0, 0}},
      {{0xDF, 0xD0}, {on(10), off(10)}, {0, 0, 0, 0, 0}},
      {{0x80, 0xD1, 0x31}, {on(11), on(10), off(10), off(11)}, {0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.codes.begin(), c.codes.end())));
    Bytes text;
    for (std::uint8_t code : c.codes)
      text.Attr(code);
    Bytes records = Bytes().Line(kContinues, text).EndOfText();
    ReadOptions options;
    options.callsAfterEnd = 1;
    const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records), options);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0], Restatement() + Lines(c.sent) + kEnd);
    EXPECT_EQ(r.calls[1], Restatement(0, false, c.after) + kEnd);
  }
}

// The effect of one code, from a state with attribute 2 on or off and
// attribute 10 on or off, as the code table lays it down.
std::vector<Event> CodeEffect(std::uint8_t a, bool on2, bool on10) {
  if (a >= 0xD0 && a <= 0xDF)
    return {ev::Attr(10, !on10)};
  std::vector<Event> e;
  if (on10)
    e.push_back(ev::Attr(10, false));
  if (a >= 0xCF)
    return e;
  struct Bit {
    std::uint8_t bit;
    std::uint32_t number;
  };
  constexpr Bit kBits[] = {{0x04, 2}, {0x08, 3}, {0x40, 4}, {0x80, 11}};
  if ((a & (0x04 | 0x08 | 0x40 | 0x80)) == 0) {
    if (on2)
      e.push_back(ev::Attr(2, false));
    return e;
  }
  for (const Bit b : kBits)
    if ((a & b.bit) && !(b.number == 2 && on2))
      e.push_back(ev::Attr(b.number, true));
  return e;
}

TEST(AttributeCodes, EveryCodeFromFourStartingStates) {
  const std::vector<std::uint8_t> skipSet = {0xF1, 0xF4, 0xF5, 0xF8, 0xF9, 0xFC, 0xFD};
  for (int a = 0; a <= 0xFF; ++a) {
    if (std::count(skipSet.begin(), skipSet.end(), a))
      continue;
    for (const bool on2 : {false, true}) {
      for (const bool on10 : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << a << (on2 ? " 2 on" : "")
                                          << (on10 ? " 10 on" : ""));
        Bytes text;
        std::vector<Event> sent;
        if (on2) {
          text.Attr(0x04);
          sent.push_back(ev::Attr(2, true));
        }
        if (on10) {
          text.Attr(0xD0);
          sent.push_back(ev::Attr(10, true));
        }
        text.Attr(static_cast<std::uint8_t>(a)).Chars("!");
        const std::vector<Event> effect = CodeEffect(static_cast<std::uint8_t>(a), on2, on10);
        sent.insert(sent.end(), effect.begin(), effect.end());
        sent.push_back(ev::CharOut('!'));
        // One host read size is enough here: the reading sizes are covered
        // by the sequences above.
        StreamBench bench(ewptest::Document(Bytes().Line(kContinues, text).EndOfText()));
        ASSERT_EQ(bench.Open(), 0);
        EXPECT_EQ(bench.Read(), Restatement() + Lines(sent) + kEnd);
      }
    }
  }
}

// The coded attributes in the order a code sends them: their bit in
// attrBits, the code bit that names them, the number the host gets.
struct CodedAttribute {
  std::uint8_t stateBit;
  std::uint8_t codeBit;
  std::uint32_t number;
};
constexpr CodedAttribute kCodedAttributes[] = {
    {0x01, 0x04, 2}, {0x04, 0x08, 3}, {0x02, 0x40, 4}, {0x08, 0x80, 11}};
constexpr std::uint8_t kAttr10Bit = 0x10;

// The effect of code a (not of the skip set) from attrBits `*bits`, which
// it leaves as the code leaves them: the code table's rules, one by one.
std::vector<Event> CodeEffectFrom(std::uint8_t a, std::uint8_t *bits) {
  std::vector<Event> e;
  if (a >= 0xD0 && a <= 0xDF) {
    *bits ^= kAttr10Bit;
    e.push_back(ev::Attr(10, (*bits & kAttr10Bit) != 0));
    return e;
  }
  if (*bits & kAttr10Bit) {
    *bits &= static_cast<std::uint8_t>(~kAttr10Bit);
    e.push_back(ev::Attr(10, false));
  }
  if (a >= 0xCF)
    return e;
  const bool namesNone = std::none_of(std::begin(kCodedAttributes), std::end(kCodedAttributes),
                                      [a](const CodedAttribute &c) { return a & c.codeBit; });
  for (const CodedAttribute &c : kCodedAttributes) {
    if (namesNone && (*bits & c.stateBit)) {
      e.push_back(ev::Attr(c.number, false));
    } else if ((a & c.codeBit) && !(*bits & c.stateBit)) {
      *bits |= c.stateBit;
      e.push_back(ev::Attr(c.number, true));
    }
  }
  if (namesNone)
    *bits = 0;
  return e;
}

// The attributes that attrBits holds on, as a restatement sends them (2, 3,
// 4, 11, 10).
std::array<bool, 5> Restated(std::uint8_t bits) {
  return {(bits & 0x01) != 0, (bits & 0x04) != 0, (bits & 0x02) != 0, (bits & 0x08) != 0,
          (bits & kAttr10Bit) != 0};
}

TEST(AttributeCodes, EveryCodeFromEveryStateOfTheAttributes) {
  const std::vector<std::uint8_t> skipSet = {0xF1, 0xF4, 0xF5, 0xF8, 0xF9, 0xFC, 0xFD};
  for (int a = 0; a <= 0xFF; ++a) {
    if (std::count(skipSet.begin(), skipSet.end(), a))
      continue;
    // Every state of the five attributes, and each also with the bits that
    // no attribute has, which a code keeps unless it clears them all.
    for (int state = 0; state < 0x40; ++state) {
      const std::uint8_t start = static_cast<std::uint8_t>(state < 0x20 ? state : state ^ 0xC0);
      SCOPED_TRACE(::testing::Message()
                   << "code 0x" << std::hex << a << " from attrBits 0x" << int(start));
      std::uint8_t bits = start;
      std::vector<Event> sent = CodeEffectFrom(static_cast<std::uint8_t>(a), &bits);
      sent.push_back(ev::CharOut('!'));
      // Where a run of a short text and one of a long text meet the code,
      // and read a byte at a time, where the code is an item of its own.
      struct Way {
        const char *before;
        std::uint32_t readSize;
      };
      for (const Way way : {Way{"ab", 0}, Way{"a long text before it", 0}, Way{"", 1}}) {
        const Bytes text = Bytes().Chars(way.before).Attr(static_cast<std::uint8_t>(a)).Chars("!");
        StreamBench bench(ewptest::Document(Bytes().Line(kContinues, text).EndOfText()),
                          way.readSize);
        ASSERT_EQ(bench.Open(), 0);
        bench.proc()->attrBits = start;
        EXPECT_EQ(bench.Read(),
                  Restatement(0, false, Restated(start)) + Chars(way.before) + Lines(sent) + kEnd);
        EXPECT_EQ(int(bench.proc()->attrBits), int(bits));
      }
    }
  }
}

// A host whose FormatOut routine, at the first attribute a code sends, puts
// a save area in place with other attributes on: the code's later
// attributes follow the attributes now in force.
struct SaveSwitcher {
  ewphost::Stream *stream = nullptr;
  int attrCalls = 0;        // FmtAttr calls so far, the restatement's five first
  std::uint8_t putBits = 0; // attrBits of the save area put in place
  std::vector<Event> sent;  // FmtAttr calls after the restatement
};

std::int32_t EWP_CALL SwitchSaveArea(std::uint32_t code, std::int32_t a, std::int32_t b,
                                     std::int32_t c, std::uintptr_t user1, std::uintptr_t) {
  SaveSwitcher &s = *reinterpret_cast<SaveSwitcher *>(user1);
  if (code != EWP_FMT_ATTR || ++s.attrCalls <= 5)
    return 0;
  s.sent.push_back(ev::FormatOut(code, a, b, c));
  if (s.attrCalls == 6) {
    ewphost::SaveArea save;
    s.stream->getData(save);
    save[offsetof(FilterProc, attrBits)] = s.putBits;
    s.stream->setData(save);
  }
  return 0;
}

TEST(AttributeCodes, ACodeFollowsASaveAreaPutInPlaceByItsFirstCall) {
  struct Case {
    const char *name;
    std::uint8_t startBits; // attrBits before the read
    std::uint8_t code;
    std::uint8_t putBits;
    std::vector<Event> sent;
  };
  const auto on = [](std::uint32_t n) { return ev::Attr(n, true); };
  const auto off = [](std::uint32_t n) { return ev::Attr(n, false); };
  const Case cases[] = {
      // 0xCC names 2, 3, 4 and 11; after 2 on, 4 is on already.
      {"4 put on while 2 goes on", 0x00, 0xCC, 0x01 | 0x02, {on(2), on(3), on(11)}},
      // 0x00 takes all four off; after 2 off, 4 is off already.
      {"4 put off while 2 goes off", 0x0F, 0x00, 0x0C, {off(2), off(3), off(11)}},
      // With 2 alone on, 11 put on while 2 goes off goes off too.
      {"11 put on while 2 goes off", 0x01, 0x00, 0x08, {off(2), off(11)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> document =
        ewptest::Document(Bytes().Line(kContinues, Bytes().Attr(c.code).Chars("!")).EndOfText());
    ewphost::MemoryFile file(document);
    ewphost::Stream stream(ewptest::LinkedApi(), file.host());
    ASSERT_TRUE(stream.ok());
    SaveSwitcher s;
    s.stream = &stream;
    s.putBits = c.putBits;
    const ewphost::FilterApi &api = ewptest::LinkedApi();
    api.setSoRtn(EWP_SLOT_FORMAT_OUT, reinterpret_cast<SoRoutine>(&SwitchSaveArea), stream.proc());
    api.setUser(reinterpret_cast<std::uintptr_t>(&s), 0, stream.proc());
    ASSERT_EQ(stream.open(nullptr), 0);
    stream.section();
    ewphost::SaveArea save;
    stream.getData(save);
    save[offsetof(FilterProc, attrBits)] = c.startBits;
    stream.setData(save);
    stream.read();
    EXPECT_EQ(ewphost::FormatTrace(s.sent), ewphost::FormatTrace(c.sent));
  }
}

// ---- Items that run past the counted text -----------------------------------

TEST(TextItems, OperandsAreReadPastTheTextAndTheRestIsSkippedFromThere) {
  struct Case {
    const char *name;
    Bytes text, tail;
    std::size_t overrun; // bytes past the body that the skip reaches
    std::vector<Event> sent;
  };
  const Case cases[] = {
      {"run at the last byte",
       Bytes{0xF4},
       Bytes{3, 'A', 'x', 'y'},
       2,
       {ev::CharOut('A'), ev::CharOut('A'), ev::CharOut('A')}},
      {"run at the last but one",
       Bytes{0xF4, 3},
       Bytes{'A', 'x'},
       1,
       {ev::CharOut('A'), ev::CharOut('A'), ev::CharOut('A')}},
      {"indent at the last byte", Bytes{0xF5}, Bytes{3, 'x'}, 1, {ev::Indents(3 * kUnits)}},
      {"four-byte item at the last byte", Bytes{0xF8}, Bytes{0xF1, 'p', 'q', 'x'}, 3, {}},
      {"attribute code at the last byte",
       Bytes{'a', 0xF8},
       Bytes{0x84},
       1,
       {ev::CharOut('a'), ev::Attr(2, true), ev::Attr(11, true)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Flags 0x40: a count byte, so the text is shorter than the body.
    Bytes records = Bytes().Line(0x40, c.text, c.tail).Fill(c.overrun, 'Z');
    records.Line(kContinues, Bytes().Chars("ok"));
    EXPECT_EQ(Body(records), Lines(c.sent) + Chars("ok") + kEnd);
  }
}

TEST(TextItems, RecordWithoutTextStillSkipsItsRestAndEndsItsLine) {
  Bytes records;
  records
      .Line(0x40, Bytes(), Bytes().Chars("ZZ")) // textLen 0, two bytes skipped
      .Line(kContinues, Bytes().Chars("ok"))
      .Line(0x04, Bytes())  // no text, and the line ends its paragraph
      .Line(0x00, Bytes()); // an empty line
  EXPECT_EQ(Body(records), Chars("ok") + kBreak + kBreak + kEnd);
}

// ---- The line end -----------------------------------------------------------

// Lines of continuing text that send n characters in all.
Bytes ContinuingText(std::size_t n) {
  Bytes records;
  for (std::size_t left = n; left > 0;) {
    const std::size_t line = left < 250 ? left : 250;
    records.Line(kContinues, Bytes().Chars(std::string(line, 'a')));
    left -= line;
  }
  return records;
}

TEST(LineEnd, FlagsZeroEndAParagraphOnlyWhenNoCharacterWasCounted) {
  struct Case {
    const char *name;
    Bytes records;
    std::string sent;
  };
  const std::string tab = Lines({ev::SpecialOut(EWP_SPECIAL_TAB)});
  const Case cases[] = {
      {"characters", Bytes().Line(0x00, Bytes().Chars("ab")), Chars("ab")},
      {"a tab only", Bytes().Line(0x00, Bytes().Tab()), tab + kBreak},
      {"the count carries over lines without a break",
       Bytes().Line(0x00, Bytes().Chars("ab")).Line(0x00, Bytes().Tab()), Chars("ab") + tab},
      {"a break sets the count back",
       Bytes().Line(kEnds, Bytes().Chars("a")).Line(0x00, Bytes().Tab()),
       Chars("a") + kBreak + tab + kBreak},
      {"a left margin counts as a character", Bytes().Ruler("..L").Line(0x00, Bytes().Tab()),
       Lines({ev::Indents(2 * kUnits), ev::TabsBegin(), ev::TabsEnd()}) + tab},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(c.records), c.sent + kEnd);
  }
}

TEST(LineEnd, TheCountOfCharactersIsSixteenBitsWide) {
  // 65536 characters count as none: the line of flags 0 after them ends
  // the paragraph, after one fewer it does not.
  const std::string tab = Lines({ev::SpecialOut(EWP_SPECIAL_TAB)});
  for (const std::size_t n : {std::size_t{65535}, std::size_t{65536}}) {
    SCOPED_TRACE(n);
    const std::string body = Body(ContinuingText(n).Line(0x00, Bytes().Tab()));
    const std::string expected =
        Chars(std::string(n, 'a')) + tab + (n == 65536 ? kBreak : std::string()) + kEnd;
    // Compared whole, shown by its end: a diff of such texts is too large.
    EXPECT_TRUE(body == expected) << "the body ends: "
                                  << body.substr(body.size() > 200 ? body.size() - 200 : 0);
  }
}

TEST(LineEnd, ZeroIndentBreakIsBracketedByIndents) {
  // 0x14 and 0x24 end the paragraph and want the break at zero indent; 0x04
  // ends it plainly; 0x10 wants zero indent but does not end it.
  const std::string ruler = Lines({ev::Indents(3 * kUnits), ev::TabsBegin(), ev::TabsEnd()});
  const std::string bracketed = Lines({ev::Indents(0), ev::BreakOut(1), ev::Indents(3 * kUnits)});
  EXPECT_EQ(Body(Bytes()
                     .Ruler("...L")
                     .Line(0x14, Bytes().Chars("a"))
                     .Line(0x24, Bytes().Chars("b"))
                     .Line(0x04, Bytes().Chars("c"))
                     .Line(0x10, Bytes().Chars("d"))
                     .Line(0x42, Bytes().Chars("e"))),
            ruler + Chars("a") + bracketed + Chars("b") + bracketed + Chars("c") + kBreak +
                Chars("d") + Chars("e") + bracketed + kEnd);
}

// ---- Stopping ---------------------------------------------------------------

Bytes ThreeParagraphs() {
  return Bytes()
      .Line(kContinues, Bytes().Chars("one"))
      .Line(kEnds, Bytes().Chars("two"))
      .Line(kEnds, Bytes().Chars("three"))
      .Line(kEnds, Bytes().Chars("four"));
}

TEST(Stopping, AnswerOneStopsTheCallAtTheNextRecordHeader) {
  Bytes records = ThreeParagraphs().EndOfText();
  ReadOptions options;
  options.breakAnswers = {1};
  const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records), options);
  ASSERT_EQ(r.calls.size(), 4u);
  EXPECT_EQ(r.calls[0], Restatement() + Chars("onetwo") + kBreak);
  EXPECT_EQ(r.calls[1], Restatement() + Chars("three") + kBreak);
  EXPECT_EQ(r.calls[2], Restatement() + Chars("four") + kBreak);
  EXPECT_EQ(r.calls[3], Restatement() + kEnd);
  // Each line record is F FF L and its text.
  const std::uint32_t at = ewptest::kRecordsAt;
  EXPECT_EQ(r.positions[0], at + 6 + 6);
  EXPECT_EQ(r.positions[1], at + 6 + 6 + 8);
  EXPECT_EQ(r.positions[2], at + 6 + 6 + 8 + 7);
}

TEST(Stopping, OnlyTheLow16BitsOfTheAnswerCount) {
  struct Case {
    std::int32_t answer;
    bool stops;
  };
  const Case cases[] = {
      {1, true},   {0x10001, true}, {static_cast<std::int32_t>(0xFFFF0001u), true},
      {0, false},  {2, false},      {0x10000, false},
      {-1, false}, {0x101, false},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::Message() << "answer 0x" << std::hex << c.answer);
    ReadOptions options;
    options.breakAnswers = {c.answer};
    const ewptest::Reading r =
        ewptest::ReadAtAllSizes(ewptest::Document(ThreeParagraphs().EndOfText()), options);
    EXPECT_EQ(r.calls.size(), c.stops ? 4u : 1u);
    EXPECT_EQ(r.endedAtCall, r.calls.size());
  }
}

TEST(Stopping, AnOpenMarkOfEitherKindHoldsTheStopOff) {
  for (const std::uint8_t kind : {1, 3}) {
    SCOPED_TRACE(int(kind));
    Bytes records;
    records
        .Special(kind) // 15 bytes: the position after its type byte is 15
        .Line(kEnds, Bytes().Chars("a"))
        .Line(kEnds, Bytes().Chars("b"))
        .Special(kind)
        .Line(kEnds, Bytes().Chars("c"))
        .Line(kEnds, Bytes().Chars("d"))
        .EndOfText();
    ReadOptions options;
    options.breakAnswers = {1};
    const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records), options);
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[0], Restatement() + Lines({ev::MarkBegin(ewptest::kRecordsAt + 15)}) +
                              Chars("a") + kBreak + Chars("b") + kBreak + Lines({ev::MarkEnd()}) +
                              Chars("c") + kBreak);
    EXPECT_EQ(r.calls[1], Restatement() + Chars("d") + kBreak);
    EXPECT_EQ(r.calls[2], Restatement() + kEnd);
  }
}

// ---- The end ----------------------------------------------------------------

// After the end every call restates and reports the end again, and reads
// nothing more from the file.
void ExpectEndRepeats(const std::vector<std::uint8_t> &document, const std::string &restated) {
  for (const std::uint32_t size : ewphost::kReadSizes) {
    SCOPED_TRACE(ewphost::ReadSizeName(size));
    StreamBench bench(document, size);
    ASSERT_EQ(bench.Open(), 0);
    std::string trace;
    for (int i = 0; i < 100 && bench.host().endBreaks() == 0; ++i)
      trace = bench.Read();
    ASSERT_EQ(bench.host().endBreaks(), 1u) << trace;
    const std::uint32_t reads = bench.file().reads();
    const std::uint32_t position = bench.Position();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(bench.Read(), restated + kEnd);
    EXPECT_EQ(bench.file().reads(), reads);
    EXPECT_EQ(bench.Position(), position);
  }
}

TEST(End, EndOfTextIsReportedOnEveryLaterCall) {
  const Bytes records = Bytes()
                            .Ruler(".L.T..J")
                            .Line(kContinues, Bytes().Attr(0x08).Chars("x"))
                            .EndOfText()
                            .Chars("after the end");
  ExpectEndRepeats(ewptest::Document(records),
                   Restatement(1, true, {0, 1, 0, 0, 0}, {ev::TabStopOut(1, 0, 0, 3 * kUnits)}));
}

TEST(End, DataEndingWhereAHeaderShouldBeginEndsTheDocument) {
  const Bytes records = Bytes().Line(kEnds, Bytes().Chars("ab"));
  EXPECT_EQ(ewptest::ReadAtAllSizes(ewptest::Document(records)).Joined(),
            "== read 1\n" + Restatement() + Chars("ab") + kBreak + kEnd);
  ExpectEndRepeats(ewptest::Document(records), Restatement());
  // Also with nothing after the file header at all.
  ExpectEndRepeats(ewptest::Document(Bytes()), Restatement());
}

TEST(End, OperandsPastTheEndOfTheDataSendNothing) {
  struct Case {
    Bytes text;
    std::vector<Event> sent;
  };
  const Case cases[] = {
      {Bytes{0xF4}, {}},
      {Bytes{0xF4, 3}, {}},
      {Bytes{0xF5}, {}},
      {Bytes{0xF8}, {}},
      {Bytes{0xF8, 0xF1}, {}},
      {Bytes{0xF8, 0xF1, 'p'}, {}},
      // The same items whole, for contrast.
      {Bytes{0xF4, 3, 'A'}, {ev::CharOut('A'), ev::CharOut('A'), ev::CharOut('A')}},
      {Bytes{0xF5, 0}, {ev::Indents(0)}},
      {Bytes{0xF8, 0x84}, {ev::Attr(2, true), ev::Attr(11, true)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text.bytes()));
    // The header promises three text bytes; the file ends inside them.
    const Bytes records = Bytes().MarkedHeader(kContinues, 3).Append(c.text);
    EXPECT_EQ(ewptest::ReadAtAllSizes(ewptest::Document(records)).Joined(),
              "== read 1\n" + Restatement() + Lines(c.sent) + kEnd);
  }
}

TEST(End, DocumentCutAnywhereEndsAndKeepsEnding) {
  Bytes records;
  records.Ruler("..L..T..N..J")
      .Line(kContinues, Bytes().Attr(0x84).Chars("Hello").Run(3, '!').Tab())
      .Special(1, Bytes().Chars("mark"))
      .Line(kEnds, Bytes().Indent(2).Chars("world").Attr(0x00))
      .SkipRecord(12)
      .Special(10)
      .Line(0x00, Bytes())
      .Line(0x40, Bytes().Chars("tail"), Bytes().Fill(12, 0x0E))
      .Special(1)
      .Line(kEnds, Bytes().Chars("end"))
      .EndOfText();
  const std::vector<std::uint8_t> whole = ewptest::Document(records);
  for (std::size_t cut = ewptest::kRecordsAt; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(::testing::Message()
                 << "cut after " << cut - ewptest::kRecordsAt << " bytes of records");
    const std::vector<std::uint8_t> doc(whole.begin(), whole.begin() + cut);
    ReadOptions options;
    options.breakAnswers = {1};
    options.callsAfterEnd = 1;
    options.maxReads = 200;
    const ewptest::Reading r = ewptest::ReadAtAllSizes(doc, options);
    ASSERT_NE(r.endedAtCall, 0u) << r.Joined();
    ASSERT_EQ(r.calls.size(), r.endedAtCall + 1);
    // One end per call from the end on, each the last thing its call sends.
    for (std::size_t i = 0; i < r.calls.size(); ++i) {
      const std::string &call = r.calls[i];
      const bool ended = i + 1 >= r.endedAtCall;
      EXPECT_EQ(call.find('!'), std::string::npos) << call;
      const std::size_t at = call.find(kEnd);
      EXPECT_EQ(at != std::string::npos, ended) << call;
      if (ended) {
        EXPECT_EQ(at + kEnd.size(), call.size()) << call;
      }
    }
    // The call after the end sends the restatement and the end only.
    std::string line;
    for (std::istringstream lines(r.calls.back()); std::getline(lines, line);) {
      const bool restated = line.rfind("FormatOut ", 0) == 0 || line.rfind("TabStopOut ", 0) == 0 ||
                            line.rfind("CharHeightOut ", 0) == 0 || line == "BreakOut 2";
      EXPECT_TRUE(restated) << line;
    }
  }
}

TEST(SkipRecords, NegativeLengthSkipsNothingAndTheBodyIsReadAsHeaders) {
  // 09 FF 00 80: length -32768. The skip pass skips nothing and breaks.
  const Bytes records = Bytes().SkipHeader(0x09, 0x8000).Line(kContinues, Bytes().Chars("ok"));
  EXPECT_EQ(Body(records), kBreak + Chars("ok") + kEnd);
}

} // namespace
