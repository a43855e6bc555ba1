// Runs of characters and tabs: the text loop sends them straight from the
// buffer, stopping on a byte it puts past the run and takes away again. What
// a host receives must not show where the runs lay: runs that end at, just
// before or just past the end of the filter's buffer, the byte after a run
// being any byte of the document (or none), and a host routine that installs
// another routine or other user words in the middle of a run, or asks for
// the input position. Every case at every host read size, with the same
// result at each.
#include "support/decode_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ewphost::Bytes;
using ewphost::Event;
using ewptest::Lines;
namespace ev = ewphost::ev;

constexpr std::uint8_t kEnds = ewphost::kEndsParagraph; // 0x06: no count byte
constexpr std::uint8_t kCounted = 0x40;                 // a count byte; the line continues
constexpr std::uint32_t kBufferBytes = 2048;

// Text of n bytes: letters, a tab every 11th byte, and characters from both
// ends of the table (0x10, 0x11, 0x1E, 0xFF, bytes above 0x7F).
Bytes Text(std::size_t n, std::vector<Event> *sent) {
  static constexpr std::uint8_t kOthers[] = {0x10, 0x11, 0x1E, 0xFF, 0x80, 0xE1};
  Bytes text;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 11 == 10) {
      text.Tab();
      sent->push_back(ev::SpecialOut(EWP_SPECIAL_TAB));
      continue;
    }
    const std::uint8_t c =
        i % 7 == 6 ? kOthers[i / 7 % 6] : static_cast<std::uint8_t>('a' + i % 26);
    text.Byte(c);
    sent->push_back(ev::CharOut(c));
  }
  return text;
}

// Lines that make the next record begin at file position `at` (at least
// ewptest::kRecordsAt + 3), each ending its paragraph.
Bytes FillTo(std::uint32_t at, std::vector<Event> *sent) {
  Bytes records;
  std::uint32_t left = at - ewptest::kRecordsAt;
  while (left > 0) {
    // A header of three bytes, up to 250 text bytes, and never fewer than
    // three bytes left over for the next line.
    std::uint32_t text = left - 3 > 250 ? 250 : left - 3;
    if (left - 3 - text != 0 && left - 3 - text < 3)
      text -= 3;
    records.Line(kEnds, Text(text, sent));
    sent->push_back(ev::BreakOut(EWP_BREAK_PARAGRAPH));
    left -= 3 + text;
  }
  return records;
}

// The one read call of a document the host never stops, past its restatement.
std::string Body(const Bytes &records) {
  const ewptest::Reading r = ewptest::ReadAtAllSizes(ewptest::Document(records));
  EXPECT_EQ(r.calls.size(), 1u);
  const std::string start = ewptest::Restatement();
  if (r.calls.empty() || r.calls[0].compare(0, start.size(), start) != 0)
    return "unexpected start:\n" + r.Joined();
  return r.calls[0].substr(start.size());
}

TEST(TextRuns, EndingAtEveryPlaceAroundTheEndOfTheBuffer) {
  // A record's text of 40 bytes whose end lies from 6 bytes before the
  // second buffer's end to 6 bytes past it; its header of three bytes.
  for (std::uint32_t end = 2 * kBufferBytes - 6; end <= 2 * kBufferBytes + 6; ++end) {
    SCOPED_TRACE("text ends at " + std::to_string(end));
    std::vector<Event> sent;
    Bytes records = FillTo(end - 40 - 3, &sent);
    records.Line(kEnds, Text(40, &sent));
    sent.push_back(ev::BreakOut(EWP_BREAK_PARAGRAPH));
    records.Line(kEnds, Text(5, &sent)).EndOfText();
    sent.push_back(ev::BreakOut(EWP_BREAK_PARAGRAPH));
    sent.push_back(ev::BreakOut(EWP_BREAK_END));
    EXPECT_EQ(Body(records), Lines(sent));
  }
}

TEST(TextRuns, TextLongerThanTheBufferCrossesItsEndMidRun) {
  // Lines of 250 to 253 bytes over three buffers: every buffer end falls inside a run.
  std::vector<Event> sent;
  Bytes records;
  for (int i = 0; i < 26; ++i) {
    records.Line(kEnds, Text(250 + i % 4, &sent));
    sent.push_back(ev::BreakOut(EWP_BREAK_PARAGRAPH));
  }
  records.EndOfText();
  sent.push_back(ev::BreakOut(EWP_BREAK_END));
  EXPECT_EQ(Body(records), Lines(sent));
}

TEST(TextRuns, TheByteAfterARunIsTheDocumentsOwn) {
  // The byte after the text is the first of the record's rest (skipped), or
  // a text byte that ends the run itself; each case once well inside the
  // buffer and once with the text ending at the buffer's last byte and at
  // its end.
  struct Case {
    const char *name;
    Bytes tail;      // the rest of a record with a count byte, skipped
    Bytes textAfter; // bytes of the text after the 30 of Text()
    std::vector<Event> sentAfter;
  };
  const Case cases[] = {
      {"a letter in the rest", Bytes().Chars("Zq"), Bytes(), {}},
      {"a tab in the rest", Bytes().Tab().Chars("q"), Bytes(), {}},
      {"a zero byte in the rest", Bytes().Raw({0x00, 0x00}), Bytes(), {}},
      {"a run item in the rest", Bytes().Raw({0xF4, 3, 'R'}), Bytes(), {}},
      {"a zero byte in the text",
       Bytes(),
       Bytes().Raw({0x00}).Chars("yz"),
       {ev::CharOut('y'), ev::CharOut('z')}},
      {"a zero byte ends the text", Bytes().Chars("Z"), Bytes().Raw({0x00}), {}},
  };
  for (const Case &c : cases) {
    for (std::uint32_t textEnd : {3000u, 2 * kBufferBytes - 1, 2 * kBufferBytes}) {
      SCOPED_TRACE(std::string(c.name) + ", text ends at " + std::to_string(textEnd));
      std::vector<Event> sent;
      std::vector<Event> textSent;
      Bytes text = Text(30, &textSent);
      text.Append(c.textAfter);
      const std::uint32_t textBytes = 30 + static_cast<std::uint32_t>(c.textAfter.size());
      Bytes records = FillTo(textEnd - textBytes - 4, &sent);
      sent.insert(sent.end(), textSent.begin(), textSent.end());
      sent.insert(sent.end(), c.sentAfter.begin(), c.sentAfter.end());
      // Flags 0x40: the four-byte header carries the count; the line runs on
      // into the next, which ends the paragraph.
      records.Line(kCounted, text, c.tail);
      records.Line(kEnds, Bytes().Chars("ok"));
      sent.push_back(ev::CharOut('o'));
      sent.push_back(ev::CharOut('k'));
      sent.push_back(ev::BreakOut(EWP_BREAK_PARAGRAPH));
      records.EndOfText();
      sent.push_back(ev::BreakOut(EWP_BREAK_END));
      EXPECT_EQ(Body(records), Lines(sent));
    }
  }
}

// A host whose character or tab routine, at its n-th call, puts another
// character routine in the slot and other user words in place. Every call
// is logged as the routine that took it and the user words it got.
struct Switching {
  const ewphost::FilterApi *api = nullptr;
  FilterProc *proc = nullptr;
  std::uint64_t calls = 0; // calls of either routine so far
  std::uint64_t switchAt = 0;
  bool switchWords = false; // user words too, not only the routine
  std::string log;
};

Switching &Of(std::uintptr_t user1) { return *reinterpret_cast<Switching *>(user1); }

void Log(Switching &s, char routine, std::uint32_t value, std::uintptr_t user2) {
  s.log += routine;
  s.log += std::to_string(value) + "/" + std::to_string(user2) + " ";
}

void Switch(Switching &s, std::uintptr_t user1, std::uintptr_t user2);

std::int32_t EWP_CALL CharA(std::uint32_t ch, std::uintptr_t user1, std::uintptr_t user2) {
  Switching &s = Of(user1);
  Log(s, 'A', ch, user2);
  Switch(s, user1, user2);
  return 0;
}

std::int32_t EWP_CALL CharB(std::uint32_t ch, std::uintptr_t user1, std::uintptr_t user2) {
  Log(Of(user1), 'B', ch, user2);
  ++Of(user1).calls;
  return 0;
}

std::int32_t EWP_CALL Tab(std::uint32_t code, std::uintptr_t user1, std::uintptr_t user2) {
  Switching &s = Of(user1);
  Log(s, 'T', code, user2);
  Switch(s, user1, user2);
  return 0;
}

void Switch(Switching &s, std::uintptr_t user1, std::uintptr_t user2) {
  if (++s.calls != s.switchAt)
    return;
  s.api->setSoRtn(EWP_SLOT_CHAR_OUT, reinterpret_cast<SoRoutine>(&CharB), s.proc);
  if (s.switchWords)
    s.api->setUser(user1, user2 + 1, s.proc);
}

// What the switching host should log for `text` (characters and tabs only):
// the routine and user words in force at each call.
std::string Expected(const std::vector<Event> &sent, std::uint64_t switchAt, bool switchWords) {
  std::string log;
  std::uint64_t n = 0;
  for (const Event &e : sent) {
    ++n;
    const bool after = switchAt != 0 && n > switchAt;
    const bool tab = e == ev::SpecialOut(EWP_SPECIAL_TAB);
    log += tab ? 'T' : after ? 'B' : 'A';
    log += std::to_string(tab ? EWP_SPECIAL_TAB : e.args[0]);
    log += "/" + std::to_string(after && switchWords ? 8 : 7) + " ";
  }
  return log;
}

TEST(TextRuns, ARoutineThatChangesItsSlotOrTheUserWordsMidRunIsHeardAtOnce) {
  // One 200-byte line whose text crosses the first buffer end of the
  // document; switches at the first call, inside the run, at the last byte
  // before the buffer end, at a tab, and at the last call of the line.
  std::vector<Event> sent;
  const Bytes text = Text(200, &sent);
  Bytes records;
  records.Line(kEnds, text).EndOfText();
  const std::vector<std::uint8_t> document = ewptest::Document(records);
  const std::uint64_t beforeBufferEnd = 2048 - (ewptest::kRecordsAt + 3);
  for (std::uint64_t at : {std::uint64_t{1}, std::uint64_t{5}, beforeBufferEnd, std::uint64_t{11},
                           std::uint64_t{sent.size()}}) {
    for (bool words : {false, true}) {
      const std::string expected = Expected(sent, at, words);
      for (std::uint32_t size : ewphost::kReadSizes) {
        SCOPED_TRACE("switch at call " + std::to_string(at) + (words ? ", user words too" : "") +
                     ", read size " + std::to_string(size));
        auto file = std::make_unique<ewphost::FaultyFile>(
            document, ewphost::FaultyFileOptions::ReadingBy(size));
        ewphost::Stream stream(ewptest::LinkedApi(), file->host());
        ASSERT_TRUE(stream.ok());
        Switching s;
        s.api = &ewptest::LinkedApi();
        s.proc = stream.proc();
        s.switchAt = at;
        s.switchWords = words;
        s.api->setSoRtn(EWP_SLOT_CHAR_OUT, reinterpret_cast<SoRoutine>(&CharA), s.proc);
        s.api->setSoRtn(EWP_SLOT_SPECIAL_OUT, reinterpret_cast<SoRoutine>(&Tab), s.proc);
        s.api->setUser(reinterpret_cast<std::uintptr_t>(&s), 7, s.proc);
        ASSERT_EQ(stream.open(nullptr), 0);
        stream.section();
        stream.read();
        EXPECT_EQ(s.log, expected);
      }
    }
  }
}

// One read call over `document`, read by the host `size` bytes at a time,
// with `routines` in their slots and the host's record `h` as the first user
// word; h->stream is the stream while it lasts.
template <class Host>
void ReadWatched(const std::vector<std::uint8_t> &document, std::uint32_t size, Host *h,
                 std::initializer_list<std::pair<std::int32_t, SoRoutine>> routines) {
  auto file =
      std::make_unique<ewphost::FaultyFile>(document, ewphost::FaultyFileOptions::ReadingBy(size));
  ewphost::Stream stream(ewptest::LinkedApi(), file->host());
  ASSERT_TRUE(stream.ok());
  h->stream = &stream;
  const ewphost::FilterApi &api = ewptest::LinkedApi();
  for (const auto &[slot, routine] : routines)
    api.setSoRtn(slot, routine, stream.proc());
  api.setUser(reinterpret_cast<std::uintptr_t>(h), 0, stream.proc());
  ASSERT_EQ(stream.open(nullptr), 0);
  stream.section();
  stream.read();
  h->stream = nullptr;
}

// A host that keeps the stream and asks for the input position from inside
// its character and tab routines: just past the byte that each call stands
// for, wherever the run that sends it began or ended.
struct Watching {
  ewphost::Stream *stream = nullptr;
  std::vector<std::uint32_t> positions;
};

std::int32_t EWP_CALL NotePosition(std::uint32_t, std::uintptr_t user1, std::uintptr_t) {
  Watching &w = *reinterpret_cast<Watching *>(user1);
  w.positions.push_back(w.stream->tell());
  return 0;
}

TEST(TextRuns, ARoutineAskingForThePositionGetsTheOneJustPastItsByte) {
  // Lines of 250 to 253 text bytes behind three-byte headers, over three
  // buffers: runs end at buffer ends, before them and after fills.
  std::vector<Event> sent;
  std::vector<std::uint32_t> expected;
  Bytes records;
  std::uint32_t at = ewptest::kRecordsAt;
  for (int i = 0; i < 26; ++i) {
    const std::size_t n = 250 + i % 4;
    records.Line(kEnds, Text(n, &sent));
    for (std::size_t j = 0; j < n; ++j)
      expected.push_back(at + 3 + static_cast<std::uint32_t>(j) + 1);
    at += 3 + static_cast<std::uint32_t>(n);
  }
  records.EndOfText();
  const std::vector<std::uint8_t> document = ewptest::Document(records);
  for (std::uint32_t size : ewphost::kReadSizes) {
    SCOPED_TRACE("read size " + std::to_string(size));
    Watching w;
    ReadWatched(document, size, &w,
                {{EWP_SLOT_CHAR_OUT, reinterpret_cast<SoRoutine>(&NotePosition)},
                 {EWP_SLOT_SPECIAL_OUT, reinterpret_cast<SoRoutine>(&NotePosition)}});
    EXPECT_EQ(w.positions, expected);
  }
}

// A host that logs characters and the attributes after the read's
// restatement, with the position it asks for from inside each routine.
struct Noting {
  ewphost::Stream *stream = nullptr;
  std::vector<std::uint32_t> positions;
  std::string log;
  bool restated = false; // a character came: the restatement's attributes are over
};

std::int32_t EWP_CALL NoteChar(std::uint32_t ch, std::uintptr_t user1, std::uintptr_t) {
  Noting &h = *reinterpret_cast<Noting *>(user1);
  h.restated = true;
  h.positions.push_back(h.stream->tell());
  h.log += std::string(1, static_cast<char>(ch)) + " ";
  return 0;
}

std::int32_t EWP_CALL NoteAttr(std::uint32_t code, std::int32_t a, std::int32_t b, std::int32_t,
                               std::uintptr_t user1, std::uintptr_t) {
  Noting &h = *reinterpret_cast<Noting *>(user1);
  if (code != EWP_FMT_ATTR || !h.restated)
    return 0;
  h.positions.push_back(h.stream->tell());
  h.log += std::to_string(a) + (b ? "+ " : "- ");
  return 0;
}

// Attribute codes amid the characters of a run are sent where they stand,
// and a routine that asks for the position from inside FormatOut gets the
// one just past the code's second byte: lines of 250 to 253 bytes over three
// buffers, a code every 9 bytes, so that codes fall on both sides of every
// buffer end, their second byte the last before a fill or the first after.
TEST(TextRuns, AttributeCodesAmidARunAreSentInPlaceAndAskedWhereTheyEnd) {
  std::vector<std::uint32_t> expected;
  std::string expectedLog;
  Bytes records;
  std::uint32_t at = ewptest::kRecordsAt;
  bool bold = false;
  for (int i = 0; i < 26; ++i) {
    const std::size_t n = 250 + i % 4;
    Bytes text;
    at += 3;
    for (std::size_t j = 0; j < n;) {
      if (j % 9 == 4 && j + 2 <= n) {
        text.Attr(bold ? 0x00 : 0x04);
        bold = !bold;
        j += 2;
        at += 2;
        expected.push_back(at);
        expectedLog += bold ? "2+ " : "2- ";
        continue;
      }
      const char c = static_cast<char>('a' + j % 26);
      text.Byte(static_cast<std::uint8_t>(c));
      ++j;
      ++at;
      expected.push_back(at);
      expectedLog += std::string(1, c) + " ";
    }
    records.Line(kEnds, text);
  }
  records.EndOfText();
  const std::vector<std::uint8_t> document = ewptest::Document(records);
  for (std::uint32_t size : ewphost::kReadSizes) {
    SCOPED_TRACE("read size " + std::to_string(size));
    Noting h;
    ReadWatched(document, size, &h,
                {{EWP_SLOT_CHAR_OUT, reinterpret_cast<SoRoutine>(&NoteChar)},
                 {EWP_SLOT_FORMAT_OUT, reinterpret_cast<SoRoutine>(&NoteAttr)}});
    EXPECT_EQ(h.log, expectedLog);
    EXPECT_EQ(h.positions, expected);
  }
}

} // namespace
