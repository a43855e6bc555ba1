// Opening a document: the six-byte file header, the host's information
// record, the initial decoding state and where the input stands afterwards;
// and the one section the document announces.
#include "boundary/filter_proc.h"
#include "input/local_input.h"

#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/testing/faulty_file.h"
#include "host/testing/recording_host.h"
#include "host/testing/stream_driver.h"
#include "support/decode_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ewphost::CallFault;
using ewphost::FaultyFile;
using ewphost::FaultyFileOptions;
using ewphost::RecordingHost;
using ewphost::Stream;
using Bytes = std::vector<std::uint8_t>;

// The status a refused open returns. The section test also feeds it in as a host answer, to show
// that it does not come back from there.
constexpr std::int16_t kRejected = -7;
// Equal to none of the values in OpenedState's defaults, so a field or byte that the open failed
// to write stands out when compared.
constexpr std::uint8_t kJunk = 0x5A;

// A file header: three bytes the open passes over, the first record's
// position, the check byte; then `length` bytes in all, the rest filler.
Bytes Header(std::uint16_t startOffset, std::uint8_t check, std::size_t length = 300,
             std::uint8_t ignored = 0x1A) {
  // A length under six cuts the header short: with 4 the low byte of the start is there but the
  // high byte is not, with 5 only the check byte is missing. The short-file cases rely on this.
  Bytes b(length, 0x20);
  // The start is stored low byte first: 262 is 0x0106 and is laid down as 06 01.
  const std::uint8_t head[6] = {ignored,
                                ignored,
                                ignored,
                                static_cast<std::uint8_t>(startOffset & 0xFF),
                                static_cast<std::uint8_t>(startOffset >> 8),
                                check};
  for (std::size_t i = 0; i < 6 && i < length; ++i)
    b[i] = head[i];
  return b;
}

// Everything the open sets, as the host reads it afterwards.
struct OpenedState {
  // The defaults are the expected initial state, since the tests compare a stream against a plain
  // OpenedState{}. Changing one changes what every open is required to set.
  std::uint32_t resumePos = 0;
  std::int32_t rulerPos = -1;
  std::uint16_t atEnd = 0;
  std::uint8_t attrBits = 0, readState = 1, recordKind = 0, markState = 0, justified = 0;
  std::uint8_t lineFlags = 1, leftMargin = 0, rightMargin = 80;
  std::uint16_t charHeight = 24;
  std::uint8_t lineContinues = 1;
  std::int16_t tabCount = 0;

  // A field added to the struct must be copied here too. If it is left out, it keeps its default
  // on both sides of the comparison and the tests pass without ever looking at it.
  static OpenedState Of(const FilterProc *p) {
    OpenedState s;
    s.resumePos = p->resumePos;
    s.rulerPos = p->rulerPos;
    s.atEnd = p->atEnd;
    s.attrBits = p->attrBits;
    s.readState = p->readState;
    s.recordKind = p->recordKind;
    s.markState = p->markState;
    s.justified = p->justified;
    s.lineFlags = p->lineFlags;
    s.leftMargin = p->leftMargin;
    s.rightMargin = p->rightMargin;
    s.charHeight = p->charHeight;
    s.lineContinues = p->lineContinues;
    s.tabCount = p->tabCount;
    return s;
  }
  friend bool operator==(const OpenedState &, const OpenedState &) = default;
};

// The test framework prints a mismatch through this. The unary plus turns the one-byte fields into
// int, which would otherwise come out as characters.
std::ostream &operator<<(std::ostream &os, const OpenedState &s) {
  return os << "{resumePos " << s.resumePos << ", rulerPos " << s.rulerPos << ", atEnd " << s.atEnd
            << ", attrBits " << +s.attrBits << ", readState " << +s.readState << ", recordKind "
            << +s.recordKind << ", markState " << +s.markState << ", justified " << +s.justified
            << ", lineFlags " << +s.lineFlags << ", leftMargin " << +s.leftMargin
            << ", rightMargin " << +s.rightMargin << ", charHeight " << s.charHeight
            << ", lineContinues " << +s.lineContinues << ", tabCount " << s.tabCount << "}";
}

// A state record that looks like one a stream has used: every field junk.
void Dirty(FilterProc *p) {
  // The saved-data block is loaded first and the single fields are set after it, so those four
  // hold known values whatever the block puts there.
  Bytes junk(EWP_SAVE_DATA_SIZE, kJunk);
  VwSetData(junk.data(), p);
  p->lineContinues = kJunk;
  p->recordLen = 0x1234;
  p->textLen = 0x0567;
  p->tabCount = 77;
}

// Filling the whole record, padding included, lets InfoFilled tell a byte the open wrote from one
// it left alone.
FilterInfo JunkInfo() {
  FilterInfo info;
  std::memset(&info, kJunk, sizeof info);
  return info;
}

::testing::AssertionResult InfoFilled(const FilterInfo &info) {
  // sizeof counts the terminating zero: 25 characters and one more make 26, so the comparison
  // below also requires the name to be terminated.
  constexpr std::size_t kNameBytes = sizeof EWP_FORMAT_NAME;
  static_assert(kNameBytes == 26);
  if (info.kind != 120u || info.infoWord != 0x00010100u)
    return ::testing::AssertionFailure() << "kind " << info.kind << ", infoWord " << info.infoWord;
  if (std::memcmp(info.name, "Enable Word Processor 3.x", kNameBytes) != 0)
    return ::testing::AssertionFailure() << "name " << std::string(info.name, kNameBytes);
  // The rest of the name field must still be junk: the open writes the name and its terminator and
  // does not clear what follows. The record must therefore have been filled with kJunk beforehand.
  for (std::size_t i = kNameBytes; i < sizeof info.name; ++i) {
    if (static_cast<std::uint8_t>(info.name[i]) != kJunk)
      return ::testing::AssertionFailure() << "name byte " << i << " written";
  }
  return ::testing::AssertionSuccess();
}

// ---- the header ---------------------------------------------------------

struct HeaderCase {
  const char *name;
  Bytes file;
  std::int16_t status;
  std::uint32_t inputAt; // LocalTell after the open
};

std::vector<HeaderCase> HeaderCases() {
  // The check byte is accepted up to 63 and refused from 64. The start is not checked against the
  // file: 2 lies inside the header and 0xF123 far past the end, yet both open and the input is
  // left there. A refused document leaves the input at 6 even when the file is shorter, because
  // the header reads past the end still count.
  return {
      {"check byte 0", Header(6, 0), 0, 6},
      {"check byte 63", Header(6, 63), 0, 6},
      {"check byte 64", Header(6, 64), kRejected, 6},
      {"check byte FF", Header(6, 0xFF), kRejected, 6},
      {"check byte 64 with a far start", Header(262, 64), kRejected, 6},
      {"start 06 01 is 262", Header(262, 0), 0, 262},
      {"start 06 00 is 6", Header(6, 0), 0, 6},
      {"the three first bytes are not examined", Header(6, 0, 300, 0xFF), 0, 6},
      {"start at the last byte", Header(299, 0), 0, 299},
      {"start at the end", Header(300, 0), 0, 300},
      {"start beyond the end", Header(0xF123, 0), 0, 0xF123},
      {"start before the header", Header(2, 0), 0, 2},
      {"exactly the header", Header(6, 0, 6), 0, 6},
      {"empty file", Bytes{}, kRejected, 6},
      {"one byte", Header(6, 0, 1), kRejected, 6},
      {"three bytes", Header(6, 0, 3), kRejected, 6},
      {"no high start byte", Header(6, 0, 4), kRejected, 6},
      {"no check byte", Header(6, 0, 5), kRejected, 6},
  };
}

TEST(Open, HeaderDecidesStatusAndPositionAtEveryReadSize) {
  for (const HeaderCase &c : HeaderCases()) {
    // The outcome may not depend on how many bytes one Read of the host delivers, so each header
    // is tried at every size.
    for (std::uint32_t size : ewphost::kReadSizes) {
      SCOPED_TRACE(std::string(c.name) + ", " + ewphost::ReadSizeName(size));
      FaultyFile file(c.file, FaultyFileOptions::ReadingBy(size));
      Stream s(ewptest::LinkedApi(), file.host());
      ASSERT_TRUE(s.ok());
      // Without the junk, a new stream might already hold the initial values, and the state check
      // below would not show that the open sets them.
      Dirty(s.proc());
      FilterInfo info = JunkInfo();

      EXPECT_EQ(s.open(&info), c.status);
      EXPECT_EQ(s.tell(), c.inputAt);
      EXPECT_TRUE(InfoFilled(info));
      // Refused or not, the state is the initial one.
      EXPECT_EQ(OpenedState::Of(s.proc()), OpenedState{});
      if (c.status == kRejected) {
        EXPECT_EQ(file.seeks(), 0u) << "a refused document is not sought into";
      }
    }
  }
}

TEST(Open, LeavesWhatBelongsToOtherCallsAlone) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "opened");
    FaultyFile file(Header(6, refused ? 64 : 0));
    Stream s(ewptest::LinkedApi(), file.host());
    ASSERT_TRUE(s.ok());
    RecordingHost host;
    host.Install(&VwSetSoRtn, &VwSetUser, s.proc());
    // The junk goes in after the host's routines and before the snapshot, so the copy holds both
    // and any later difference is the open's doing.
    Dirty(s.proc());
    const FilterProc before = *s.proc();

    s.open(nullptr);

    const FilterProc &after = *s.proc();
    // The tab entries stay although the open sets tabCount to 0: the count alone makes the old
    // stops void.
    EXPECT_EQ(std::memcmp(after.tabs, before.tabs, sizeof before.tabs), 0) << "tabs";
    EXPECT_EQ(after.recordLen, before.recordLen);
    EXPECT_EQ(after.textLen, before.textLen);
    EXPECT_EQ(std::memcmp(after.soRtns, before.soRtns, sizeof before.soRtns), 0) << "routines";
    EXPECT_EQ(after.user1, before.user1);
    EXPECT_EQ(after.user2, before.user2);
    EXPECT_EQ(after.hSelf, before.hSelf);
    EXPECT_EQ(host.calls(), 0u) << "the open calls no host routine";
  }
}

TEST(Open, AReadFailingWithinTheHeaderRefusesTheDocument) {
  // A failed Read yields one end-of-data value and the next fill brings the
  // byte again, so the header would be read one byte out of step.
  struct Case {
    std::uint32_t readSize;
    std::uint32_t failingRead;
    std::int16_t status;
  };
  // One byte at a time, Reads 1 to 6 bring the header and the seventh is no longer part of it. At
  // 7 bytes the first Read holds the whole header. If Read 1 of size 1 fails, the values are
  // end-of-data, 1A, 1A, 1A, 06, 00: the start would be 0x061A and the check byte 00, which
  // passes. The check byte alone therefore cannot refuse such a document; the end-of-data value
  // has to.
  const Case cases[] = {{0, 1, kRejected}, {1, 1, kRejected}, {1, 2, kRejected}, {1, 3, kRejected},
                        {1, 4, kRejected}, {1, 5, kRejected}, {1, 6, kRejected}, {7, 1, kRejected},
                        {1, 7, 0},         {7, 2, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(ewphost::ReadSizeName(c.readSize) + ", Read " + std::to_string(c.failingRead) +
                 " fails");
    FaultyFileOptions o = FaultyFileOptions::ReadingBy(c.readSize);
    // The fault strikes one Read only, counted from 1; the Reads after it work again.
    o.readFault = CallFault::Once(c.failingRead);
    FaultyFile file(Header(6, 0), o);
    Stream s(ewptest::LinkedApi(), file.host());
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.open(nullptr), c.status);
    EXPECT_EQ(OpenedState::Of(s.proc()), OpenedState{});
  }
}

TEST(Open, NullInfoChangesNothingElse) {
  for (const HeaderCase &c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    // Each stream has its own file, so neither open can move the other's position. What the values
    // should be is settled by the header test; here the two only have to agree.
    FaultyFile withInfo(c.file);
    FaultyFile without(c.file);
    Stream a(ewptest::LinkedApi(), withInfo.host());
    Stream b(ewptest::LinkedApi(), without.host());
    ASSERT_TRUE(a.ok() && b.ok());
    FilterInfo info = JunkInfo();
    EXPECT_EQ(b.open(nullptr), a.open(&info));
    EXPECT_EQ(b.tell(), a.tell());
    EXPECT_EQ(OpenedState::Of(b.proc()), OpenedState::Of(a.proc()));
  }
}

TEST(Open, FillsAnInfoRecordAtAnyAddress) {
  // The host's record is a byte layout and may stand at an odd address.
  for (const std::size_t offset : {1u, 2u, 3u}) {
    SCOPED_TRACE("record at offset " + std::to_string(offset));
    // The array is aligned for the record, so offsets 1 to 3 are truly off that alignment. The
    // four spare bytes leave at least one guard byte on each side: at offset 3 there are three
    // before and one after.
    alignas(FilterInfo) unsigned char room[sizeof(FilterInfo) + 4];
    std::memset(room, kJunk, sizeof room);
    auto *info = reinterpret_cast<FilterInfo *>(room + offset);
    FaultyFile file(Header(6, 0));
    Stream s(ewptest::LinkedApi(), file.host());
    ASSERT_TRUE(s.ok());

    EXPECT_EQ(s.open(info), 0);

    // The bytes are copied to an aligned record before any field is read; the pointer into the
    // array is only handed to the open.
    FilterInfo written;
    std::memcpy(&written, room + offset, sizeof written);
    EXPECT_TRUE(InfoFilled(written));
    for (std::size_t i = 0; i < sizeof room; ++i) {
      if (i < offset || i >= offset + sizeof(FilterInfo)) {
        EXPECT_EQ(room[i], kJunk) << "byte " << i << " outside the record written";
      }
    }
  }
}

// ---- the open and the first read ----------------------------------------

// The file header, filler up to `start`, then one text line "ABC" and the
// end of the text.
Bytes OneLineDocument(std::uint16_t start) {
  // The start is also the length, so the filler stops exactly where the first record begins. It
  // must be at least 6, or the header itself would be cut off.
  Bytes doc = Header(start, 0, start);
  const Bytes records = {0x00, 0xFF, 0x03, 'A', 'B', 'C', 0x00, 0xFF, 0xFF, 0xFF};
  doc.insert(doc.end(), records.begin(), records.end());
  return doc;
}

// The file belongs to the caller, who can look at its counters after the stream is gone. A refused
// open gives a text of its own in place of a trace.
std::string ReadTrace(FaultyFile &file, int reads) {
  Stream s(ewptest::LinkedApi(), file.host());
  RecordingHost host;
  host.Install(&VwSetSoRtn, &VwSetUser, s.proc());
  if (s.open(nullptr) != 0)
    return "!open";
  for (int i = 0; i < reads; ++i)
    s.read();
  EXPECT_EQ(host.userWordErrors(), 0u);
  return host.Trace();
}

TEST(Open, AFailedSeekToTheFirstRecordIsMadeGoodByTheNextFill) {
  // With 7 bytes to a Read the header leaves 262 well outside what has been read, so the open has
  // to seek.
  const Bytes doc = OneLineDocument(262);
  FaultyFile plain(doc, FaultyFileOptions::ReadingBy(7));
  const std::string expected = ReadTrace(plain, 1);
  // 0x43 is the C that ends the line. This makes sure the undisturbed run got through the text;
  // otherwise two runs that both failed to open would compare equal.
  ASSERT_NE(expected.find("CharOut 0x43"), std::string::npos) << expected;

  FaultyFileOptions o = FaultyFileOptions::ReadingBy(7);
  o.seekFault = CallFault::Once(1);
  FaultyFile failing(doc, o);
  EXPECT_EQ(ReadTrace(failing, 1), expected);
  EXPECT_GE(failing.seeks(), 2u) << "the fill must have sought again";
}

TEST(Open, AStartBeyondTheEndIsAnEmptyDocument) {
  for (std::uint32_t size : ewphost::kReadSizes) {
    SCOPED_TRACE(ewphost::ReadSizeName(size));
    // The file is 300 bytes long, so position 5000 has no data at any read size.
    FaultyFile file(Header(5000, 0), FaultyFileOptions::ReadingBy(size));
    Stream s(ewptest::LinkedApi(), file.host());
    RecordingHost host;
    host.Install(&VwSetSoRtn, &VwSetUser, s.proc());
    ASSERT_EQ(s.open(nullptr), 0);

    EXPECT_EQ(s.read(), 0);
    EXPECT_EQ(host.Trace(), ewptest::Restatement() + "BreakOut 2\n");
    EXPECT_EQ(s.proc()->atEnd, 1);

    // Once the end is known no header is read any more: each later read
    // restates the formatting and reports the end again.
    const std::uint32_t calls = file.calls();
    const std::uint32_t at = s.tell();
    host.Clear();
    EXPECT_EQ(s.read(), 0);
    EXPECT_EQ(s.read(), 0);
    EXPECT_EQ(host.Trace(),
              ewptest::Restatement() + "BreakOut 2\n" + ewptest::Restatement() + "BreakOut 2\n");
    EXPECT_EQ(file.calls(), calls);
    EXPECT_EQ(s.tell(), at);
  }
}

TEST(Open, AfterTheEndOfTextLaterReadsReadNothing) {
  const Bytes doc = OneLineDocument(6);
  FaultyFile file(doc);
  Stream s(ewptest::LinkedApi(), file.host());
  RecordingHost host;
  host.Install(&VwSetSoRtn, &VwSetUser, s.proc());
  ASSERT_EQ(s.open(nullptr), 0);
  EXPECT_EQ(s.read(), 0);
  ASSERT_EQ(host.endBreaks(), 1u);
  // The input stops right behind the end-of-text record: six header bytes and ten of records, 16
  // in all.
  EXPECT_EQ(s.tell(), doc.size());

  host.Clear();
  const std::uint32_t calls = file.calls();
  EXPECT_EQ(s.read(), 0);
  EXPECT_EQ(host.Trace(), ewptest::Restatement() + "BreakOut 2\n");
  EXPECT_EQ(file.calls(), calls);
  EXPECT_EQ(s.tell(), doc.size());
}

// ---- the section --------------------------------------------------------

struct SectionLog {
  int calls = 0;
  // The starting 9s differ from the zeros expected, so a routine that was never called cannot pass
  // for one called with zeros.
  std::uint32_t a = 9, b = 9, c = 9;
  std::uintptr_t user2 = 0;
  std::int32_t answer = 0;
};

std::int32_t EWP_CALL LoggingSectionOut(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                        std::uintptr_t user1, std::uintptr_t user2) {
  // The first user word carries the log's address, so the routine needs no global state. The log
  // must live for as long as the section can be called.
  auto *log = reinterpret_cast<SectionLog *>(user1);
  ++log->calls;
  log->a = a;
  log->b = b;
  log->c = c;
  log->user2 = user2;
  return log->answer;
}

TEST(Section, AnnouncesOneSectionWhateverTheHostAnswers) {
  // Zero, positive, negative, the open's own refusal status and the largest 32-bit value: the
  // section returns 0 for each of them.
  const std::int32_t answers[] = {0, 1, -1, kRejected, 0x7FFFFFFF};
  for (std::int32_t answer : answers) {
    SCOPED_TRACE(answer);
    FaultyFile file(OneLineDocument(6));
    Stream s(ewptest::LinkedApi(), file.host());
    ASSERT_TRUE(s.ok());
    SectionLog log;
    log.answer = answer;
    // The slot takes a general routine type, so the compiler does not check the signature behind
    // the cast. LoggingSectionOut has to keep the parameters and calling convention the filter
    // uses for this slot.
    VwSetSoRtn(EWP_SLOT_SECTION_OUT, reinterpret_cast<SoRoutine>(&LoggingSectionOut), s.proc());
    VwSetUser(reinterpret_cast<std::uintptr_t>(&log), 0xC0FFEE, s.proc());
    ASSERT_EQ(s.open(nullptr), 0);
    // Position and call count are taken after the open, so the open's own reads are not charged to
    // the section.
    const std::uint32_t at = s.tell();
    const std::uint32_t calls = file.calls();

    EXPECT_EQ(s.section(), 0);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.a, 0u);
    EXPECT_EQ(log.b, 0u);
    EXPECT_EQ(log.c, 0u);
    EXPECT_EQ(log.user2, 0xC0FFEEu);
    EXPECT_EQ(s.tell(), at) << "the section reads nothing";
    EXPECT_EQ(file.calls(), calls);
  }
}

TEST(Section, IsTheOnlyCallItMakes) {
  FaultyFile file(OneLineDocument(6));
  Stream s(ewptest::LinkedApi(), file.host());
  RecordingHost host;
  // The test above installs one routine only; here the recording host is installed, so a call to
  // another of its routines would add a line to the trace. The open calls none, so the trace needs
  // no clearing first.
  host.Install(&VwSetSoRtn, &VwSetUser, s.proc());
  ASSERT_EQ(s.open(nullptr), 0);
  EXPECT_EQ(s.section(), 0);
  EXPECT_EQ(host.Trace(), "SectionOut 0 0 0\n");
}

} // namespace
