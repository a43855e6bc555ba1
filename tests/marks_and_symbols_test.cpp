// Marks and symbols: the typed tail after a record's text that opens or closes
// a mark, stands for a special character, or is consumed silently; and the
// records that only look like one.
#include "decode/record_header.h"

#include "support/decode_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using ewphost::Bytes;
using ewphost::Event;
using ewptest::Chars;
using ewptest::Lines;
using ewptest::Restatement;
using ewptest::StreamBench;
namespace ev = ewphost::ev;

const std::string kEnd = Lines({ev::BreakOut(2)});

// The types as the record layout defines them.
const std::set<int> kFirstMark = {1, 2};
const std::set<int> kSecondMark = {3, 16};
const std::set<int> kSilent = {0, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24};
constexpr int kSpecialChar = 10;

TEST(SpecialRecord, EveryTypeByte) {
  // 10 FF 0F 03, "abc", ten bytes, the type: the position after the type byte
  // is 4 + 3 + 11 bytes into the document's records.
  constexpr std::uint32_t kAfterType = ewptest::kRecordsAt + 18;
  for (int type = 0; type <= 0xFF; ++type) {
    SCOPED_TRACE(type);
    Bytes records;
    records.Special(static_cast<std::uint8_t>(type), Bytes().Chars("abc"))
        .Line(ewphost::kLineContinues, Bytes().Chars("z"))
        .EndOfText();
    std::string sent;
    if (kFirstMark.count(type) || kSecondMark.count(type))
      sent = Lines({ev::MarkBegin(kAfterType)});
    else if (type == kSpecialChar)
      sent = Lines({ev::SpecialOut(EWP_SPECIAL_CHAR)});
    else if (!kSilent.count(type))
      sent = Chars("abc"); // not a special record: its text is decoded, the rest skipped
    const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records));
    EXPECT_EQ(r.Joined(), "== read 1\n" + Restatement() + sent + Chars("z") + kEnd);
  }
}

TEST(SpecialRecord, MarkTransitions) {
  struct Case {
    std::vector<std::uint8_t> types;
    std::vector<bool> begins; // MarkBegin (true) or MarkEnd for each record
    std::vector<std::uint8_t> states;
  };
  const Case cases[] = {
      // From no mark open.
      {{1}, {true}, {1}},
      {{2}, {true}, {1}},
      {{3}, {true}, {2}},
      {{16}, {true}, {2}},
      // From the first kind open: its own types close it, the other kind
      // opens over it.
      {{1, 2}, {true, false}, {1, 0}},
      {{2, 1}, {true, false}, {1, 0}},
      {{1, 3}, {true, true}, {1, 2}},
      {{1, 16}, {true, true}, {1, 2}},
      // From the second kind open.
      {{3, 16}, {true, false}, {2, 0}},
      {{16, 3}, {true, false}, {2, 0}},
      {{3, 1}, {true, true}, {2, 1}},
      {{3, 2}, {true, true}, {2, 1}},
      // Only the newer kind is tracked.
      {{3, 1, 2}, {true, true, false}, {2, 1, 0}},
      {{1, 3, 1}, {true, true, true}, {1, 2, 1}},
  };
  // Each record is 10 FF 0C 00 and eleven body bytes: 15 bytes.
  constexpr std::uint32_t kRecordSize = 15;
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.types.begin(), c.types.end())));
    Bytes records;
    std::vector<Event> expected;
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      records.Special(c.types[i]);
      const std::uint32_t afterType = ewptest::kRecordsAt + kRecordSize * (i + 1);
      expected.push_back(c.begins[i] ? ev::MarkBegin(afterType) : ev::MarkEnd());
    }
    records.EndOfText();
    const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records));
    EXPECT_EQ(r.Joined(), "== read 1\n" + Restatement() + Lines(expected) + kEnd);

    // The state after each record, one record at a time.
    StreamBench bench(ewptest::Document(records));
    ASSERT_EQ(bench.Open(), 0);
    FilterProc *p = bench.proc();
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      ewp::ReadRecordHeader(bench.input(), p);
      std::uint8_t lineClass = 0;
      ewp::ClassifyLine(bench.input(), p, &lineClass);
      ASSERT_EQ(p->readState, 2);
      EXPECT_EQ(ewp::TrySpecialRecord(bench.input(), p), 1);
      EXPECT_EQ(p->markState, c.states[i]) << "after record " << i;
    }
  }
}

TEST(SpecialRecord, OpenMarkCarriesOverToTheNextReadCall) {
  Bytes records;
  records.Special(3)
      .Line(ewphost::kEndsParagraph, Bytes().Chars("a"))
      .Special(16)
      .Line(ewphost::kEndsParagraph, Bytes().Chars("b"))
      .EndOfText();
  ewptest::ReadOptions options;
  options.breakAnswers = {1};
  const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records), options);
  // The mark stays open over the first break, so the first read runs on; the
  // second break stops it.
  const std::string brk = Lines({ev::BreakOut(1)});
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0], Restatement() + Lines({ev::MarkBegin(ewptest::kRecordsAt + 15)}) +
                            Chars("a") + brk + Lines({ev::MarkEnd()}) + Chars("b") + brk);
  EXPECT_EQ(r.calls[1], Restatement() + kEnd);
}

TEST(SpecialRecord, TypeByteOnEitherSideOfTheBufferEnd) {
  // 10 FF 0F 03, "abc", ten bytes, the type: the type byte 17 bytes into the
  // record, put from 6 bytes before the second buffer's end to 6 past it,
  // behind lines of continuing text; a mark and a type that is none.
  constexpr std::uint32_t kBufferEnd = 2 * 2048;
  for (std::uint32_t typeAt = kBufferEnd - 6; typeAt <= kBufferEnd + 6; ++typeAt) {
    for (const std::uint8_t type : {std::uint8_t{1}, std::uint8_t{14}}) {
      SCOPED_TRACE(::testing::Message() << "type " << int(type) << " at " << typeAt);
      Bytes records;
      std::string sent;
      for (std::uint32_t left = typeAt - 17 - ewptest::kRecordsAt; left > 0;) {
        // Never fewer than three bytes left over for the next line.
        std::uint32_t text = left - 3 > 200 ? 200 : left - 3;
        if (left - 3 - text != 0 && left - 3 - text < 3)
          text -= 3;
        records.Line(ewphost::kLineContinues, Bytes().Fill(text, 'x'));
        sent += Chars(std::string(text, 'x'));
        left -= 3 + text;
      }
      records.Special(type, Bytes().Chars("abc"))
          .Line(ewphost::kLineContinues, Bytes().Chars("z"))
          .EndOfText();
      sent += type == 1 ? Lines({ev::MarkBegin(typeAt + 1)}) : Chars("abc");
      const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records));
      EXPECT_EQ(r.Joined(), "== read 1\n" + Restatement() + sent + Chars("z") + kEnd);
    }
  }
}

// TrySpecialRecord on a record body laid out as `body`, the input at its start.
struct Probe {
  std::int16_t answer;
  std::int64_t offset; // where the input stands afterwards
  std::string sent;
};
Probe Try(const Bytes &body, std::int16_t recordLen, std::int16_t textLen) {
  StreamBench bench(ewptest::Document(body), 7);
  EXPECT_EQ(bench.Open(), 0);
  FilterProc *p = bench.proc();
  p->recordLen = recordLen;
  p->textLen = textLen;
  const std::int16_t answer = ewp::TrySpecialRecord(bench.input(), p);
  return {answer, bench.Offset(), bench.host().Trace()};
}

TEST(TrySpecialRecord, NeedsElevenBytesAfterTheText) {
  // Byte 12 holds type 10 in every body; only a tail of 11 or more reads it.
  const Bytes body = Bytes().Chars("ab").Fill(10).Byte(kSpecialChar).Chars("xyz");
  const std::string special = Lines({ev::SpecialOut(EWP_SPECIAL_CHAR)});
  struct Case {
    std::int16_t recordLen, textLen;
    Probe expected;
  };
  const Case cases[] = {
      {12, 2, {0, 0, ""}},       // tail of 10: nothing read
      {2, 2, {0, 0, ""}},        // no tail
      {1, 2, {0, 0, ""}},        // text longer than the record
      {13, 2, {1, 13, special}}, // exactly 11: nothing skipped after the type
      {16, 2, {1, 16, special}}, // three bytes skipped after the type
      {-5, 0, {0, 0, ""}},       // a negative length
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.recordLen << " / " << c.textLen);
    const Probe got = Try(body, c.recordLen, c.textLen);
    EXPECT_EQ(got.answer, c.expected.answer);
    EXPECT_EQ(got.offset, c.expected.offset);
    EXPECT_EQ(got.sent, c.expected.sent);
  }
}

TEST(TrySpecialRecord, NotASpecialRecordPutsTheInputBackAtTheText) {
  for (const int type : {14, 15, 19, 23, 25, 0xFF}) {
    SCOPED_TRACE(type);
    const Bytes body = Bytes().Chars("abc").Fill(10).Byte(static_cast<std::uint8_t>(type));
    const Probe got = Try(body, 14, 3);
    EXPECT_EQ(got.answer, 0);
    EXPECT_EQ(got.offset, 0);
    EXPECT_EQ(got.sent, "");
  }
  // The type byte past the end of the data.
  const Probe got = Try(Bytes().Chars("abc").Fill(9), 14, 3);
  EXPECT_EQ(got.answer, 0);
  EXPECT_EQ(got.offset, 0);
  EXPECT_EQ(got.sent, "");
}

TEST(TrySpecialRecord, MarkBeginGetsThePositionAfterTheTypeByte) {
  const Bytes body = Bytes().Chars("hello").Fill(10).Byte(1).Fill(4);
  const Probe got = Try(body, 20, 5);
  EXPECT_EQ(got.answer, 1);
  EXPECT_EQ(got.offset, 20);
  EXPECT_EQ(got.sent, Lines({ev::MarkBegin(ewptest::kRecordsAt + 16)}));
}

} // namespace
