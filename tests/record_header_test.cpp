// Record headers (the marked, plain and continuation forms and the count
// rule), the classification of the line a header introduces, and the skip of
// a record's rest: first the decoding steps on a few bytes, state inspected,
// then what a host sees of them through whole read calls.
#include "decode/record_header.h"

#include "support/decode_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ewphost::Bytes;
using ewptest::Lines;
using ewptest::Restatement;
using ewptest::StreamBench;
namespace ev = ewphost::ev;

// What the decoder knew before a header: the kind and flags of the last
// marked header.
struct Before {
  std::uint8_t recordKind;
  std::uint8_t lineFlags;
};
constexpr Before kAtStart = {0, 1}; // as the open leaves it
constexpr Before AfterLine(std::uint8_t flags) { return {1, flags}; }
constexpr Before AfterSkip(std::uint8_t flags) { return {3, flags}; }

struct HeaderCase {
  const char *name;
  Before before;
  std::vector<std::uint8_t> bytes;
  // Fields after ReadRecordHeader.
  std::uint8_t lineFlags;
  std::uint8_t recordKind;
  std::uint8_t readState;
  std::int16_t recordLen;
  std::int16_t textLen;
  std::uint16_t atEnd;
  // Header bytes consumed: where the body begins.
  int consumed;
};

// Bytes are hexadecimal; lengths in the expectations decimal unless hex.
const HeaderCase kHeaderCases[] = {
    // Marked line records and the count rule.
    {"F0_no_count", kAtStart, {0x00, 0xFF, 0x05, 'a', 'b'}, 0x00, 1, 1, 5, 5, 0, 3},
    {"F0_empty", kAtStart, {0x00, 0xFF, 0x00}, 0x00, 1, 1, 0, 0, 0, 3},
    {"F80_count", kAtStart, {0x80, 0xFF, 0x06, 0x03}, 0x80, 1, 1, 5, 3, 0, 4},
    {"F80_zero_length_has_no_count", kAtStart, {0x80, 0xFF, 0x00, 0x07}, 0x80, 1, 1, 0, 0, 0, 3},
    {"F04_bit2_no_count", kAtStart, {0x04, 0xFF, 0x03, 0x07}, 0x04, 1, 1, 3, 3, 0, 3},
    {"F20_bit5_no_count", kAtStart, {0x20, 0xFF, 0x03, 0x07}, 0x20, 1, 1, 3, 3, 0, 3},
    {"F42_bit1_no_count", kAtStart, {0x42, 0xFF, 0x03, 0x07}, 0x42, 1, 1, 3, 3, 0, 3},
    {"F50_count", kAtStart, {0x50, 0xFF, 0x04, 0x01}, 0x50, 1, 1, 3, 1, 0, 4},
    {"F58_ruler_count", kAtStart, {0x58, 0xFF, 0x0A, 0x05}, 0x58, 1, 1, 9, 5, 0, 4},
    // Length byte 255: only bit 1 suppresses the count byte.
    {"L255_F02_first_body_byte_put_back",
     kAtStart,
     {0x02, 0xFF, 0xFF, 0x41},
     0x02,
     1,
     1,
     255,
     255,
     0,
     3},
    {"L255_F00_count", kAtStart, {0x00, 0xFF, 0xFF, 0x41}, 0x00, 1, 1, 254, 0x41, 0, 4},
    {"L255_F04_count", kAtStart, {0x04, 0xFF, 0xFF, 0x07}, 0x04, 1, 1, 254, 7, 0, 4},
    {"L255_F20_count", kAtStart, {0x20, 0xFF, 0xFF, 0x07}, 0x20, 1, 1, 254, 7, 0, 4},
    // The end of the text.
    {"end_of_text", kAtStart, {0x10, 0xFF, 0xFF, 0xFF}, 0x10, 1, 1, 0, 0, 1, 4},
    {"end_of_text_F00", AfterLine(0x80), {0x00, 0xFF, 0xFF, 0xFF}, 0x00, 1, 1, 0, 0, 1, 4},
    // Marked skip records.
    {"skip_one_byte_length", kAtStart, {0x01, 0xFF, 0x34}, 0x01, 3, 3, 0x34, 0, 0, 3},
    {"skip_two_byte_length", kAtStart, {0x09, 0xFF, 0x10, 0x02}, 0x09, 3, 3, 0x210, 0, 0, 4},
    {"skip_bit1", kAtStart, {0x03, 0xFF, 0x20}, 0x03, 3, 3, 0x20, 0, 0, 3},
    {"skip_FF_FF_FF_is_not_the_end", kAtStart, {0x01, 0xFF, 0xFF, 0xFF}, 0x01, 3, 3, 255, 0, 0, 3},
    {"skip_long_FF_FF", kAtStart, {0x09, 0xFF, 0xFF, 0xFF}, 0x09, 3, 3, -1, 0, 0, 4},
    {"skip_negative_length", kAtStart, {0x09, 0xFF, 0x00, 0x80}, 0x09, 3, 3, -32768, 0, 0, 4},
    // Plain headers, before the first marked one.
    {"plain", kAtStart, {0x05, 'a', 'b', 'c', 'd', 'e'}, 0x05, 0, 2, 5, 5, 0, 1},
    {"plain_zero", kAtStart, {0x00, 0x41}, 0x00, 0, 1, 0, 0, 0, 1},
    {"plain_FF_then_marker_is_marked",
     kAtStart,
     {0xFF, 0xFF, 0x05, 0x01},
     0xFF,
     3,
     3,
     0x105,
     0,
     0,
     4},
    // Continuation headers, after a marked one: flags and kind stay.
    {"continuation_F00", AfterLine(0x00), {0x05, 0x41}, 0x00, 1, 1, 5, 5, 0, 1},
    {"continuation_F80_count", AfterLine(0x80), {0x06, 0x03}, 0x80, 1, 1, 5, 3, 0, 2},
    {"continuation_F80_zero", AfterLine(0x80), {0x00, 0x03}, 0x80, 1, 1, 0, 0, 0, 1},
    {"continuation_F04_no_count", AfterLine(0x04), {0x06, 0x03}, 0x04, 1, 1, 6, 6, 0, 1},
    // A continuation header has no end-of-text check and no special 255.
    {"continuation_L255_count", AfterLine(0x80), {0xFF, 0x07}, 0x80, 1, 1, 254, 7, 0, 2},
    {"continuation_L255_F02", AfterLine(0x02), {0xFF, 0x07}, 0x02, 1, 1, 255, 255, 0, 1},
    {"continuation_skip_long", AfterSkip(0x09), {0x10, 0x02}, 0x09, 3, 1, 0x210, 0, 0, 2},
    {"continuation_skip_short", AfterSkip(0x01), {0x10, 0x02}, 0x01, 3, 1, 0x10, 0, 0, 1},
    {"marker_second_always_marks", AfterLine(0x00), {0x05, 0xFF, 0x07}, 0x05, 3, 3, 7, 0, 0, 3},
    {"marker_second_after_skip", AfterSkip(0x01), {0x00, 0xFF, 0x02}, 0x00, 1, 1, 2, 2, 0, 3},
    // The data ends where a header should begin: the end of the document.
    // (A byte read past the end moves the input position on by one.)
    {"end_of_data_at_start", kAtStart, {}, 0x01, 0, 1, 0, 0, 1, 1},
    {"end_of_data_after_marked", AfterLine(0x80), {}, 0x80, 1, 1, 0, 0, 1, 1},
};

class HeaderTable : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(HeaderTable, EachHeaderSetsTheRecordFieldsAndLeavesTheInputAtTheBody) {
  // Each header as the last bytes of the data and with bytes behind it, so
  // that it is read both ways: buffered, with all its bytes in the buffer,
  // and byte by byte where the buffer runs out (at every read size).
  for (const HeaderCase &c : kHeaderCases) {
    for (const bool padded : {false, true}) {
      if (padded && c.bytes.empty())
        continue; // the end of the data is the case
      SCOPED_TRACE(std::string(c.name) + (padded ? ", bytes behind it" : ""));
      Bytes records;
      records.Raw(c.bytes);
      if (padded)
        records.Raw({0x41, 0x41, 0x41, 0x41, 0x41});
      StreamBench bench(ewptest::Document(records), GetParam());
      ASSERT_EQ(bench.Open(), 0);
      FilterProc *p = bench.proc();
      p->recordKind = c.before.recordKind;
      p->lineFlags = c.before.lineFlags;
      p->recordLen = 0x5555; // cleared before the header is read
      p->textLen = 0x5555;

      ewp::ReadRecordHeader(bench.input(), p);

      EXPECT_EQ(p->lineFlags, c.lineFlags);
      EXPECT_EQ(p->recordKind, c.recordKind);
      EXPECT_EQ(p->readState, c.readState);
      EXPECT_EQ(p->recordLen, c.recordLen);
      EXPECT_EQ(p->textLen, c.textLen);
      EXPECT_EQ(p->atEnd, c.atEnd);
      EXPECT_EQ(bench.Offset(), c.consumed);
      EXPECT_EQ(bench.host().Trace(), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReadSizes, HeaderTable, ::testing::ValuesIn(ewphost::kReadSizes),
                         [](const auto &info) { return ewphost::ReadSizeName(info.param); });

// ClassifyLine by flag byte, for records without a body to consume.
struct ClassifyCase {
  std::uint8_t flags;
  std::uint8_t readStateBefore; // 1 after a marked line header, 3 after a skip header
  std::int16_t recordLen;
  std::uint8_t readState;
  std::uint8_t lineContinues;
  bool zeroIndentBreak; // the line's break comes at zero indent
};

const ClassifyCase kClassifyCases[] = {
    // Flags 0: text; an empty line when there is no body.
    {0x00, 1, 0, 2, 0, 0},
    {0x00, 1, 5, 2, 1, 0},
    {0x00, 1, -3, 2, 1, 0},
    // No text bits: readState stays as the header left it.
    {0x80, 1, 4, 1, 1, 0},
    {0x01, 3, 4, 3, 1, 0},
    {0x09, 3, 4, 3, 1, 0},
    {0x81, 3, 4, 3, 1, 0},
    {0x89, 3, 4, 3, 1, 0},
    // Text bits, each on its own.
    {0x02, 1, 4, 2, 1, 0},
    {0x04, 1, 4, 2, 0, 0},
    {0x10, 1, 4, 2, 1, 1},
    {0x20, 1, 4, 2, 1, 1},
    {0x40, 1, 4, 2, 1, 1},
    // Both bits 1 and 6 end a paragraph; either alone does not.
    {0x42, 1, 4, 2, 0, 1},
    {0x06, 1, 4, 2, 0, 0},
    {0x44, 1, 4, 2, 0, 1},
    {0x14, 1, 4, 2, 0, 1},
    // Near 0x50, which is passed over: these are text lines.
    {0x51, 3, 4, 2, 1, 1},
    {0x52, 1, 4, 2, 0, 1},
    {0x70, 1, 4, 2, 1, 1},
    // A skip header whose flags hold text bits is decoded, not skipped.
    {0x03, 3, 4, 2, 1, 0},
    {0x45, 3, 4, 2, 0, 1},
};

TEST(ClassifyLine, FlagBitsDecideTextParagraphEndAndZeroIndentBreak) {
  for (const ClassifyCase &c : kClassifyCases) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << int(c.flags) << std::dec
                                      << " recordLen " << c.recordLen);
    StreamBench bench(ewptest::Document(Bytes().Fill(8, 0x41)));
    ASSERT_EQ(bench.Open(), 0);
    FilterProc *p = bench.proc();
    p->lineFlags = c.flags;
    p->readState = c.readStateBefore;
    p->recordLen = c.recordLen;
    p->textLen = 0;
    p->lineContinues = 7;
    std::uint8_t lineClass = 0xFF;

    ewp::ClassifyLine(bench.input(), p, &lineClass);

    EXPECT_EQ(p->readState, c.readState);
    EXPECT_EQ(p->lineContinues, c.lineContinues);
    EXPECT_EQ(ewp::line::BreaksAtZeroIndent(lineClass), c.zeroIndentBreak);
    EXPECT_EQ(bench.Offset(), 0) << "a text line is not consumed by its classification";
    EXPECT_EQ(bench.host().Trace(), "");
  }
}

TEST(ClassifyLine, FlagsExactly50PassTheBodyOver) {
  struct Case {
    std::int16_t recordLen;
    int consumed;
  };
  for (const Case c : {Case{3, 3}, Case{0, 0}, Case{-2, 0}, Case{2050, 2050}}) {
    SCOPED_TRACE(c.recordLen);
    StreamBench bench(ewptest::Document(Bytes().Fill(2053, 0x41)), 7);
    ASSERT_EQ(bench.Open(), 0);
    FilterProc *p = bench.proc();
    p->lineFlags = 0x50;
    p->readState = 1;
    p->recordLen = c.recordLen;
    p->textLen = 1;
    std::uint8_t lineClass = 0xFF;

    ewp::ClassifyLine(bench.input(), p, &lineClass);

    EXPECT_EQ(p->readState, 1);
    EXPECT_EQ(p->lineContinues, 1);
    EXPECT_FALSE(ewp::line::BreaksAtZeroIndent(lineClass));
    EXPECT_EQ(bench.Offset(), c.consumed);
    EXPECT_EQ(bench.host().Trace(), "");
  }
}

TEST(SkipRecordRest, SkipsWhatFollowsTheTextOnlyWhenThatIsPositive) {
  struct Case {
    std::int16_t recordLen;
    std::int16_t textLen;
    int skipped;
  };
  const Case cases[] = {{9, 4, 5}, {4, 4, 0}, {3, 4, 0}, {-5, 0, 0}, {0x7FFF, -1, 0}, {20, -2, 22}};
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::Message() << c.recordLen << " - " << c.textLen);
    StreamBench bench(ewptest::Document(Bytes().Fill(40, 0x41)));
    ASSERT_EQ(bench.Open(), 0);
    FilterProc *p = bench.proc();
    p->recordLen = c.recordLen;
    p->textLen = c.textLen;
    ewp::SkipRecordRest(bench.input(), p);
    EXPECT_EQ(bench.Offset(), c.skipped);
    EXPECT_EQ(p->recordLen, c.recordLen);
    EXPECT_EQ(p->textLen, c.textLen);
  }
}

// ---- Through read calls ---------------------------------------------------

std::string Chars(const std::string &s) {
  std::vector<ewphost::Event> events;
  for (unsigned char c : s)
    events.push_back(ev::CharOut(c));
  return Lines(events);
}

std::string Break() { return Lines({ev::BreakOut(1)}); }
std::string End() { return Lines({ev::BreakOut(2)}); }

std::string ReadWhole(const Bytes &records) {
  return ewptest::ReadAtAllSizes(ewptest::Document(records)).Joined();
}

std::string OneCall(const std::string &trace) { return "== read 1\n" + Restatement() + trace; }

TEST(RecordHeaders, PlainHeadersAtTheStartAreDecodedUnclassified) {
  // A plain record is not classified, so it keeps the lineContinues the line
  // before it left: after the empty line (00) every plain line ends its
  // paragraph, whatever its flags.
  const Bytes records = Bytes()
                            .PlainHeader(3)
                            .Chars("abc")
                            .PlainHeader(0)
                            .PlainHeader(2)
                            .Chars("de")
                            .MarkedHeader(0x02, 1)
                            .Chars("f")
                            .EndOfText();
  EXPECT_EQ(ReadWhole(records),
            OneCall(Chars("abc") + Break() + Chars("de") + Break() + Chars("f") + End()));
}

TEST(RecordHeaders, ContinuationHeadersKeepTheLastMarkedFlags) {
  // Under 0x40, which has a count byte, 06 03 is five body bytes, three of
  // them text; under 0, 02 is two text bytes; under 0x04, which ends every
  // line's paragraph, 01 is one.
  const Bytes records = Bytes()
                            .MarkedHeader(0x82, 2)
                            .Chars("ab")
                            .MarkedHeader(0x40, 5, 2)
                            .Chars("cd")
                            .Chars("xx")
                            .ContinuationHeader(6, 3)
                            .Chars("efg")
                            .Chars("yy")
                            .MarkedHeader(0x00, 1)
                            .Chars("h")
                            .ContinuationHeader(2)
                            .Chars("ij")
                            .MarkedHeader(0x04, 1)
                            .Chars("k")
                            .ContinuationHeader(1)
                            .Chars("l")
                            .EndOfText();
  EXPECT_EQ(ReadWhole(records),
            OneCall(Chars("abcdefghijk") + Break() + Chars("l") + Break() + End()));
}

TEST(RecordHeaders, LineWithoutTextBitsIsReadThroughAsHeaders) {
  // Flags 0x80 leave readState at 1: the body is not skipped, and its first
  // byte is read as the next header.
  const Bytes inner = Bytes().MarkedHeader(0x00, 2).Chars("hi");
  const Bytes records = Bytes().MarkedHeader(0x80, 6, 3).Append(inner).EndOfText();
  EXPECT_EQ(ReadWhole(records), OneCall(Chars("hi") + End()));
}

TEST(RecordHeaders, SkipRecordsAreConsumedOnceAndEndTheirParagraph) {
  const Bytes records = Bytes()
                            .MarkedHeader(0x02, 2)
                            .Chars("ab")
                            .SkipRecord(5)
                            .MarkedHeader(0x02, 1)
                            .Chars("c")
                            .SkipRecord(300) // two-byte length
                            .EndOfText();
  EXPECT_EQ(ReadWhole(records), OneCall(Chars("ab") + Break() + Chars("c") + Break() + End()));
}

TEST(RecordHeaders, SkipHeaderWithTextBitsIsDecodedAsAnEmptyText) {
  // 03 FF 0C: bit 1 makes it a text record with textLen 0; its twelve body
  // bytes are skipped unsent (none is a special record type: 'A' is 65).
  const Bytes records =
      Bytes().SkipHeader(0x03, 12).Fill(12, 'A').MarkedHeader(0x02, 1).Chars("z").EndOfText();
  EXPECT_EQ(ReadWhole(records), OneCall(Chars("z") + End()));
}

TEST(RecordHeaders, ContinuationUnderLongSkipFlagsIsNotSkipped) {
  // After 09 FF: "10 02" has recordLen 0x210, but flags 0x09 leave readState
  // 1, so the next header is read right after it.
  const Bytes records = Bytes()
                            .SkipHeader(0x09, 1)
                            .Byte('Q')
                            .ContinuationHeader(0x10, 0x02)
                            .MarkedHeader(0x00, 2)
                            .Chars("hi")
                            .EndOfText();
  EXPECT_EQ(ReadWhole(records), OneCall(Break() + Chars("hi") + End()));
}

TEST(RecordHeaders, PassedOverRecordSendsNothing) {
  const Bytes records =
      Bytes().MarkedHeader(0x50, 5, 1).Chars("abcd").MarkedHeader(0x02, 1).Chars("e").EndOfText();
  EXPECT_EQ(ReadWhole(records), OneCall(Chars("e") + End()));
}

TEST(RecordHeaders, LengthByte255WithBit1HasItsFirstTextByteRightAfterTheLength) {
  Bytes text;
  text.Chars("A").Fill(254, 0x00);
  const Bytes records = Bytes().MarkedHeader(0x02, 0xFF).Append(text).EndOfText();
  EXPECT_EQ(ReadWhole(records), OneCall(Chars("A") + End()));
}

} // namespace
