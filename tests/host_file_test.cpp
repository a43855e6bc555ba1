// The host-side library the other tests stand on: the file objects do what
// the filter's Read, Seek and Tell expect (and the faulty one fails exactly
// where it is told to), the recording host records and checks every call, the
// loader finds the shipped library's entries, and the stream driver gives the
// same trace over every kind of file.
#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/document/composer.h"
#include "host/document/description.h"
#include "host/testing/faulty_file.h"
#include "host/testing/recording_host.h"
#include "host/testing/stream_driver.h"
#include "platform/heap_faults.h"
#include "support/linked_filter.h"
#include "support/scratch_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ewphost::CallFault;
using ewphost::FaultyFile;
using ewphost::FaultyFileOptions;
using ewphost::FileCall;
using ewphost::MemoryFile;
using ewphost::RecordingHost;
using ewphost::StdioFile;
using ByteVector = std::vector<uint8_t>;

// Since 13 is odd, the values repeat only every 256 bytes, so a read taken from a slightly wrong
// offset shows up in a comparison. Byte 0 is 1, byte 1 is 14, and byte 20 is 261 cut down to 5.
ByteVector Pattern(size_t n) {
  ByteVector b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(i * 13 + 1);
  return b;
}

// The placed field is the count as the file reported it and may be larger than bytes.size(): a
// file that claims 2548 bytes for a 2048-byte request leaves placed at 2548 and bytes at 2048
// long.
struct ReadResult {
  int32_t status;
  uint32_t placed;
  ByteVector bytes; // the first min(placed, wanted) bytes of the destination
};

// Calls through the object's own Read slot, as a host caller would, into a buffer with 16 extra
// guard bytes of 0xEE. The count starts as 0xDEAD, so a Read that stores no count can be told from
// one that stores 0.
ReadResult Read(HostFile *f, uint32_t wanted) {
  ByteVector dest(wanted + 16, 0xEE);
  uint32_t placed = 0xDEAD;
  const int32_t status = f->Read(f, dest.data(), wanted, &placed);
  // Nothing may be written past what was asked for.
  for (size_t i = wanted; i < dest.size(); ++i)
    EXPECT_EQ(dest[i], 0xEE) << "byte " << i << " written beyond the request";
  // The reported count cannot be used alone, because resize would then lengthen the vector with
  // zeros whenever a file over-reports. After a failed read the bytes kept here may be no more
  // than the 0xEE filler, so check status first.
  dest.resize(std::min(placed, wanted));
  return {status, placed, dest};
}

// A Tell that fails is recorded as a test failure, but the caller still runs on with 0xDEAD. The
// fatal ASSERT form cannot be used in a function that returns a value.
uint32_t Tell(HostFile *f) {
  uint32_t pos = 0xDEAD;
  EXPECT_EQ(f->Tell(f, &pos), 0);
  return pos;
}

// Copies n bytes starting at from. Nothing is clipped, so from + n must not exceed b.size(); tests
// that read near the end pass the shortened length themselves.
ByteVector Slice(const ByteVector &b, size_t from, size_t n) {
  return {b.begin() + static_cast<std::ptrdiff_t>(from),
          b.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

// ---- File objects ------------------------------------------------------------

TEST(HostFiles, SlotsTheFilterNeverCallsAreEmptyAndTheObjectIsItsHostFile) {
  MemoryFile mem(Pattern(4));
  FaultyFile faulty(Pattern(4));
  for (HostFile *f : {mem.host(), faulty.host()}) {
    EXPECT_EQ(f->slot0, nullptr);
    EXPECT_EQ(f->slot2, nullptr);
    EXPECT_NE(f->Read, nullptr);
    EXPECT_NE(f->Seek, nullptr);
    EXPECT_NE(f->Tell, nullptr);
  }
  // The two addresses must be equal, so the HostFile pointer handed to a slot is also the address
  // of the object that owns it. A member or base placed ahead of the HostFile part would break
  // this.
  EXPECT_EQ(static_cast<void *>(mem.host()), static_cast<void *>(&mem));
}

// MemoryFile (owning or a view), FaultyFile without faults and StdioFile
// over a temporary file, through the C library's buffer or one of its own
// (shorter than a read, and longer than the file), behave alike.
class EveryFile : public ::testing::TestWithParam<int> {
protected:
  // The test parameter chooses the kind of file, and each branch must leave file_ pointing at an
  // object that stands at position 0 over the same 5000 bytes. A fatal assertion here makes
  // GoogleTest skip the test body, so the body may use file_ without checking it.
  void SetUp() override {
    data_ = Pattern(5000);
    switch (GetParam()) {
    case 0:
      mem_ = std::make_unique<MemoryFile>(data_);
      file_ = mem_->host();
      break;
    case 1:
      view_ = MemoryFile::View(data_);
      file_ = view_->host();
      break;
    case 2:
      faulty_ = std::make_unique<FaultyFile>(data_);
      file_ = faulty_->host();
      break;
    case 3: {
      std::FILE *tmp = ewptest::OpenScratchFile(data_);
      ASSERT_NE(tmp, nullptr);
      // The scratch file is left standing at its end once the data is written, and the test body
      // expects its first read to start at byte 0.
      std::rewind(tmp);
      stdio_ = std::make_unique<StdioFile>(tmp, true);
      file_ = stdio_->host();
      break;
    }
    default: {
      // Parameter 4 gives a 1000-byte buffer, so one 2048-byte read needs more than a single
      // bufferful. Any higher value gives 131072 bytes, which holds the whole 5000-byte file at
      // once.
      const size_t buffer = GetParam() == 4 ? 1000 : 128 * 1024;
      // The buffer size is part of the name, so the two buffered kinds do not write to the same
      // path.
      const std::string path = ewptest::ScratchPath("every-file-" + std::to_string(buffer));
      std::FILE *out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(std::fwrite(data_.data(), 1, data_.size(), out), data_.size());
      // The file must be closed before it is opened again below, since bytes still in this
      // stream's buffer would not be seen by the second one. The result is checked because a
      // failed write may first show at the close.
      ASSERT_EQ(std::fclose(out), 0);
      std::string error;
      stdio_ = StdioFile::Open(path, &error, buffer);
      ASSERT_NE(stdio_, nullptr) << error;
      file_ = stdio_->host();
    }
    }
  }

  // Declared ahead of the file objects so that it is destroyed after them; view_ reads these bytes
  // directly instead of holding its own.
  ByteVector data_;
  std::unique_ptr<MemoryFile> mem_, view_;
  std::unique_ptr<FaultyFile> faulty_;
  std::unique_ptr<StdioFile> stdio_;
  // Borrowed from whichever of the owners above SetUp filled, and valid as long as that owner
  // lives.
  HostFile *file_ = nullptr;
};

TEST_P(EveryFile, ReadsSeeksAndTellsLikeADiskFile) {
  ReadResult r = Read(file_, 2048);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.bytes, Slice(data_, 0, 2048));
  EXPECT_EQ(Tell(file_), 2048u);

  // From 4000 there are 1000 bytes left of the 5000, so a request for 2048 is cut short yet still
  // counts as a success.
  EXPECT_EQ(file_->Seek(file_, EWP_SEEK_SET, 4000), 0);
  r = Read(file_, 2048);
  EXPECT_EQ(r.placed, 1000u) << "a read at the end places what is left";
  EXPECT_EQ(r.bytes, Slice(data_, 4000, 1000));
  r = Read(file_, 2048);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.placed, 0u) << "at the end a read succeeds and places nothing";

  // Offsets travel as unsigned 32-bit words but carry signed distances: -10 from the end of 5000
  // bytes gives 4990, and -990 from there gives 4000.
  EXPECT_EQ(file_->Seek(file_, EWP_SEEK_END, static_cast<uint32_t>(-10)), 0);
  EXPECT_EQ(Tell(file_), 4990u);
  EXPECT_EQ(file_->Seek(file_, EWP_SEEK_CUR, static_cast<uint32_t>(-990)), 0);
  EXPECT_EQ(Tell(file_), 4000u);
  EXPECT_EQ(Read(file_, 3).bytes, Slice(data_, 4000, 3));

  EXPECT_EQ(file_->Seek(file_, EWP_SEEK_SET, 9000), 0) << "beyond the end, as fseek allows";
  EXPECT_EQ(Read(file_, 10).placed, 0u);
  // 5000 - 6000 would be position -1000. Only the lower side is refused; the seek to 9000 just
  // above is accepted, and reads there place nothing.
  EXPECT_NE(file_->Seek(file_, EWP_SEEK_END, static_cast<uint32_t>(-6000)), 0)
      << "before the start";
  EXPECT_NE(file_->Seek(file_, 7, 0), 0) << "no such origin";
}

// GoogleTest needs these names to be unique and made of letters and digits. The parameter indexes
// the table directly, so a value added to the suite below needs its own entry here and its own
// case in SetUp.
std::string FileKindName(const ::testing::TestParamInfo<int> &info) {
  static const char *const kNames[] = {"Memory",      "MemoryView",     "Faulty",
                                       "Stdio",       "StdioBufferShort", "StdioBufferLong"};
  return kNames[info.param];
}
INSTANTIATE_TEST_SUITE_P(Kinds, EveryFile, ::testing::Values(0, 1, 2, 3, 4, 5), FileKindName);

TEST(HostFiles, MemoryViewReadsTheCallersBytesWithoutCopying) {
  ByteVector data = Pattern(8);
  auto view = MemoryFile::View(data);
  // Changed after the view was made: a copy would still deliver the pattern's first byte, 1. The
  // vector must not be resized while the view is in use, as that could move its storage.
  data[0] = 0x77;
  EXPECT_EQ(Read(view->host(), 1).bytes, ByteVector{0x77});
  EXPECT_EQ(view->position(), 1u);
}

TEST(HostFiles, StdioFileReportsAFailingStreamAndAMissingFile) {
#if !defined(_WIN32) // the Windows C runtime reads a write-only stream as being at its end
  // Each block below ends the life of its StdioFile before the path is used again, and the file is
  // removed once both are gone.
  const std::string path = ewptest::ScratchPath("write-only.bin");
  {
    std::FILE *w = std::fopen(path.c_str(), "wb");
    ASSERT_NE(w, nullptr);
    StdioFile file(w, true);
    EXPECT_NE(Read(file.host(), 16).status, 0) << "reading a write-only stream fails";
  }
  {
    std::FILE *w = std::fopen(path.c_str(), "wb");
    ASSERT_NE(w, nullptr);
    StdioFile file(w, true, 4096);
    EXPECT_NE(Read(file.host(), 16).status, 0) << "and through a buffer of its own";
  }
  std::remove(path.c_str());
#endif
  std::string error;
  // The directories in this path are not created by the test, so the open itself fails. Open
  // reports that by returning null and filling in the error text rather than by handing out an
  // object whose reads fail.
  EXPECT_EQ(StdioFile::Open(ewptest::ScratchPath("no/such/file.ewp"), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// ---- FaultyFile ----------------------------------------------------------------

TEST(FaultyFile, ShortReadsFollowTheScheduleCycled) {
  const ByteVector data = Pattern(100);
  FaultyFileOptions o;
  // Successive reads place 3, 7, 3, 7 and 3 bytes, 23 in all. The sixth turn would allow 7, but
  // the request for 2 is the smaller and wins.
  o.readSizes = {3, 7};
  FaultyFile f(data, o);
  size_t pos = 0;
  for (uint32_t want : {3u, 7u, 3u, 7u, 3u}) {
    const ReadResult r = Read(f.host(), 2048);
    EXPECT_EQ(r.placed, want);
    EXPECT_EQ(r.bytes, Slice(data, pos, want));
    pos += want;
  }
  EXPECT_EQ(Read(f.host(), 2).placed, 2u) << "never more than asked for";
  EXPECT_EQ(f.reads(), 6u);
}

TEST(FaultyFile, CallsFailOnceOrFromTheirNthOn) {
  struct Case {
    const char *what;
    CallFault fault;
    std::vector<bool> fails; // of calls 1, 2, 3, 4
  };
  const Case cases[] = {
      {"never", {}, {false, false, false, false}},
      {"once at 2", CallFault::Once(2), {false, true, false, false}},
      {"from 2 on", CallFault::From(2), {false, true, true, true}},
      {"once at 1", CallFault::Once(1), {true, false, false, false}},
  };
  // Each fault goes to a file of its own, with the other two kinds of call left working, so the
  // call number of the outer loop is also the number of the faulted call on that file.
  for (const Case &c : cases) {
    FaultyFileOptions reads, seeks, tells;
    reads.readFault = seeks.seekFault = tells.tellFault = c.fault;
    // Larger than the 8 bytes asked for, and so not a count that a successful read in this test
    // could report.
    reads.failedReadPlaced = 99;
    FaultyFile r(Pattern(64), reads), s(Pattern(64), seeks), t(Pattern(64), tells);
    for (size_t call = 0; call < c.fails.size(); ++call) {
      const uint32_t before = r.position();
      const ReadResult got = Read(r.host(), 8);
      EXPECT_EQ(got.status != 0, c.fails[call]) << c.what << ", read " << call + 1;
      if (c.fails[call]) {
        EXPECT_EQ(got.placed, 99u) << "a failing read stores the count it is told to";
        EXPECT_EQ(r.position(), before) << "and does not move";
      }
      // The target changes with each call, 10, 11, 12 and 13. With a fixed target, a refused seek
      // could not be told from one that moved, once an earlier call had succeeded.
      EXPECT_EQ(s.host()->Seek(s.host(), EWP_SEEK_SET, 10 + call) != 0, c.fails[call]) << c.what;
      if (c.fails[call]) {
        EXPECT_NE(s.position(), 10 + call) << "a failing seek does not move";
      }
      uint32_t pos = 0xDEAD;
      EXPECT_EQ(t.host()->Tell(t.host(), &pos) != 0, c.fails[call]) << c.what;
      // Nothing moves this file, so a successful Tell stores 0, and 0xDEAD can remain only if
      // nothing was stored.
      EXPECT_EQ(pos == 0xDEAD, c.fails[call]) << "a failing tell writes nothing";
    }
  }
}

TEST(FaultyFile, OverReportingReadWritesOnlyWhatWasAskedFor) {
  const ByteVector data = Pattern(5000);
  FaultyFileOptions o;
  o.overReport = CallFault::Once(1);
  o.overReportBy = 500;
  FaultyFile f(data, o);
  // The file places 2048 bytes but reports 2048 + 500 = 2548. The next read starts at 2048 and
  // still has 2952 bytes ahead, so it is full and its count is true.
  const ReadResult r = Read(f.host(), 2048); // checks the guard bytes past 2048
  EXPECT_EQ(r.placed, 2548u);
  EXPECT_EQ(r.bytes, Slice(data, 0, 2048));
  EXPECT_EQ(f.position(), 2048u) << "moves by what it wrote";
  EXPECT_EQ(Read(f.host(), 2048).placed, 2048u) << "only the first read lies";
}

TEST(FaultyFile, StandsAtItsStartPositionAndLogsEveryCall) {
  const ByteVector data = Pattern(300);
  FaultyFileOptions o;
  o.startPosition = 100;
  FaultyFile f(data, o);
  EXPECT_EQ(Tell(f.host()), 100u);
  EXPECT_EQ(Read(f.host(), 4).bytes, Slice(data, 100, 4));
  EXPECT_EQ(f.host()->Seek(f.host(), EWP_SEEK_END, static_cast<uint32_t>(-1)), 0);
  EXPECT_EQ(f.reads(), 1u);
  EXPECT_EQ(f.seeks(), 1u);
  EXPECT_EQ(f.tells(), 1u);
  EXPECT_EQ(f.lastSeekOrigin(), EWP_SEEK_END);
  EXPECT_EQ(f.lastSeekOffset(), static_cast<uint32_t>(-1));
  ASSERT_EQ(f.log().size(), 3u);
  EXPECT_EQ(f.log()[0].kind, FileCall::Tell);
  // In the log, position is where the file stood before the call, and a and b depend on the kind:
  // Tell keeps its answer in a, while Read keeps the size asked for in a and the count placed in
  // b.
  EXPECT_EQ(f.log()[0].a, 100u);
  EXPECT_EQ(f.log()[1].kind, FileCall::Read);
  EXPECT_EQ(f.log()[1].position, 100u);
  EXPECT_EQ(f.log()[1].a, 4u);
  EXPECT_EQ(f.log()[1].b, 4u);
  EXPECT_EQ(f.log()[2].kind, FileCall::Seek);
  EXPECT_EQ(f.log()[2].position, 104u);
  // The seek was logged from 104, after the 4-byte read at 100, and lands one byte before the end:
  // 300 - 1 = 299.
  EXPECT_EQ(f.position(), 299u);
}

// ---- RecordingHost ---------------------------------------------------------------

// Stands in for VwSetSoRtn and VwSetUser, so that the routines can be called
// directly with any user words.
struct FakeProc {
  // Slots are numbered from 1, so the extra element lets a slot number serve as the index
  // directly. An entry still null was never installed.
  std::array<SoRoutine, EWP_ROUTINE_SLOTS + 1> slots{};
  uintptr_t user1 = 0, user2 = 0;
};
// The two setters below are plain functions and are given a null FilterProc by the fixture, so
// this global is how they find their storage. It must be set before Install runs.
FakeProc *gFake = nullptr;
void EWP_CALL FakeSetSoRtn(int32_t index, SoRoutine r, FilterProc *) { gFake->slots[index] = r; }
void EWP_CALL FakeSetUser(uintptr_t u1, uintptr_t u2, FilterProc *) {
  gFake->user1 = u1;
  gFake->user2 = u2;
}

class RecordingHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    gFake = &fake_;
    host_.Install(&FakeSetSoRtn, &FakeSetUser, nullptr);
  }
  // The cast is unchecked: Fn has to be the exact signature that belongs to the slot, or the call
  // is undefined.
  template <class Fn> Fn Slot(int32_t slot) { return reinterpret_cast<Fn>(fake_.slots[slot]); }

  FakeProc fake_;
  RecordingHost host_;
};

TEST_F(RecordingHostTest, InstallsEverySlotTheFilterCallsAndTracesEachCall) {
  for (int32_t slot : ewphost::kRecordedSlots)
    EXPECT_NE(fake_.slots[slot], nullptr) << slot;
  EXPECT_EQ(fake_.user1, host_.user1());
  EXPECT_EQ(fake_.user2, host_.user2());
  const uintptr_t u1 = host_.user1(), u2 = host_.user2();

  const TabStopRecord decimal{EWP_TAB_DECIMAL, '.', 0, -288};
  Slot<SectionOutFn>(EWP_SLOT_SECTION_OUT)(0, 0, 0, u1, u2);
  Slot<FormatOutFn>(EWP_SLOT_FORMAT_OUT)(EWP_FMT_INDENTS, 288, 0, 288, u1, u2);
  Slot<FormatOutFn>(EWP_SLOT_FORMAT_OUT)(77, -1, 2, 3, u1, u2);
  Slot<TabStopOutFn>(EWP_SLOT_TAB_STOP_OUT)(&decimal, u1, u2);
  // The high half of the word is noise the host must drop: 0xABCD0018 is recorded as 0x18, which
  // is 24. The character below is treated likewise, 0x12340041 becoming 0x41.
  Slot<CharHeightOutFn>(EWP_SLOT_CHAR_HEIGHT_OUT)(0xABCD0018, u1, u2);
  Slot<CharOutFn>(EWP_SLOT_CHAR_OUT)(0x12340041, u1, u2);
  Slot<SpecialOutFn>(EWP_SLOT_SPECIAL_OUT)(1, u1, u2);
  Slot<BreakOutFn>(EWP_SLOT_BREAK_OUT)(1, 0, u1, u2);
  // Differs from the call before in its second argument, which the trace prints when it is not
  // zero: "BreakOut 1" against "BreakOut 1 5".
  Slot<BreakOutFn>(EWP_SLOT_BREAK_OUT)(1, 5, u1, u2);
  Slot<MarkBeginFn>(EWP_SLOT_MARK_BEGIN)(EWP_MARK_ID, 1234, 0, u1, u2);
  Slot<MarkEndFn>(EWP_SLOT_MARK_END)(EWP_MARK_ID, -1, u1, u2);
  Slot<BreakOutFn>(EWP_SLOT_BREAK_OUT)(2, 0, u1, u2);

  // One line per call, in call order. A format code with a known name is printed by name and an
  // unknown one, like 77, as its number; the tab's '.' appears as 46.
  EXPECT_EQ(host_.Trace(), "SectionOut 0 0 0\n"
                           "FormatOut FmtIndents 288 0 288\n"
                           "FormatOut 77 -1 2 3\n"
                           "TabStopOut 4 46 0 -288\n"
                           "CharHeightOut 24\n"
                           "CharOut 0x41\n"
                           "SpecialOut 1\n"
                           "BreakOut 1\n"
                           "BreakOut 1 5\n"
                           "MarkBegin 0xa00a0000 1234 0\n"
                           "MarkEnd 0xa00a0000 -1\n"
                           "BreakOut 2\n");
  EXPECT_EQ(host_.events()[5], ewphost::ev::CharOut('A')) << "16-bit values keep their low half";
  EXPECT_EQ(host_.events()[3], ewphost::ev::TabStopOut(EWP_TAB_DECIMAL, '.', 0, -288));
  // Break type 1 counts as a paragraph and type 2 as the end, so the three BreakOut calls split
  // into 2 and 1.
  EXPECT_EQ(host_.paragraphBreaks(), 2u);
  EXPECT_EQ(host_.endBreaks(), 1u);
  EXPECT_EQ(host_.Count(EWP_SLOT_BREAK_OUT), 3u);
  EXPECT_EQ(host_.userWordErrors(), 0u);
  host_.Clear();
  EXPECT_TRUE(host_.events().empty());
  EXPECT_EQ(host_.calls(), 12u) << "counters outlive Clear";
}

TEST_F(RecordingHostTest, WrongUserWordsAreCountedAndMarkedNeverFollowed) {
  // Made after host_, which makes it the newest host and so the one that receives calls whose
  // words belong to nobody.
  RecordingHost other;
  // The count is shared by all hosts and may already hold calls from earlier tests, so the
  // difference is what gets checked.
  const uint64_t strayBefore = RecordingHost::StrayCalls();
  auto charOut = Slot<CharOutFn>(EWP_SLOT_CHAR_OUT);
  charOut('a', host_.user1(), host_.user2() + 1); // wrong check word
  charOut('b', host_.user2(), host_.user1());     // swapped
  // The words decide who records the call, not the host that installed the routine: this goes
  // through host_'s slot yet lands in other, unmarked, because both words match there.
  charOut('c', other.user1(), other.user2());     // another host's words
  charOut('d', 0, 0);                             // no host at all
  // With correct words but a null record, the call is still traced, without values, and is not
  // counted as a user word error.
  Slot<TabStopOutFn>(EWP_SLOT_TAB_STOP_OUT)(nullptr, host_.user1(), host_.user2());

  EXPECT_EQ(host_.userWordErrors(), 1u);
  EXPECT_EQ(host_.Trace(), "CharOut 0x61 !user\nTabStopOut\n");
  EXPECT_EQ(other.userWordErrors(), 2u) << "a call with no host's words goes to the newest host";
  EXPECT_EQ(other.Trace(), "CharOut 0x62 !user\nCharOut 0x63\nCharOut 0x64 !user\n");
  EXPECT_EQ(RecordingHost::StrayCalls() - strayBefore, 2u);
}

TEST_F(RecordingHostTest, AnswersParagraphBreaksFromItsScript) {
  auto breakOut = Slot<BreakOutFn>(EWP_SLOT_BREAK_OUT);
  const uintptr_t u1 = host_.user1(), u2 = host_.user2();
  EXPECT_EQ(breakOut(1, 0, u1, u2), 0) << "the default never stops";

  // The list is consumed from its first entry by the paragraph breaks that follow, and once it
  // runs out the answer is 0 again, which is why the fourth break gets 0.
  host_.SetBreakAnswers({0, 1, 0x00010001});
  std::vector<int32_t> got;
  for (int i = 0; i < 4; ++i) {
    got.push_back(breakOut(1, 0, u1, u2));
    EXPECT_EQ(breakOut(2, 0, u1, u2), 0) << "the end takes no answer";
  }
  EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 0x00010001, 0}));

  // The script's index counts paragraph breaks since the host's first, across changes of script:
  // one default answer and four from the list used 0 to 4. The type 2 breaks in between did not
  // advance it.
  host_.SetBreakScript([](uint64_t index) { return index >= 6 ? 1 : 0; });
  EXPECT_EQ(breakOut(1, 0, u1, u2), 0); // index 5
  EXPECT_EQ(breakOut(1, 0, u1, u2), 1); // index 6
}

// ---- Loading the shipped library, and the driver ------------------------------------

#if defined(EWPFILTER_LIBRARY_FILE)
TEST(FilterLibrary, LoadsTheShippedLibraryWithEveryEntry) {
  std::string error;
  auto lib = ewphost::FilterLibrary::Load(EWPFILTER_LIBRARY_FILE, &error);
  ASSERT_NE(lib, nullptr) << error;
  const ewphost::FilterApi &api = lib->api(), &exp = lib->exports();
  EXPECT_TRUE(api.CanRunStreams());
  EXPECT_EQ(api.streamRead, exp.streamRead) << "the table holds the exported entries";
  EXPECT_EQ(api.setSoRtn, exp.setSoRtn);
  EXPECT_EQ(api.doSpecial, exp.doSpecial);
  EXPECT_NE(api.getSectionData, nullptr);
  for (const char *name : ewphost::kExportNames)
    EXPECT_NE(lib->Symbol(name), nullptr) << name;

  std::vector<uint8_t> doc;
  ASSERT_TRUE(ewphost::compose::ComposeDescription(
      "ruler left=1 right=50 tabs=9:decimal\npara Loaded {b}as a host{/b} does.\t1.5\n", &doc,
      &error))
      << error;
  const std::string trace = ewphost::ReadAll(api, doc);
  // The loaded library and the filter linked into the test must behave the same on one document.
  // The search for the end break that follows rules out two traces that agree because both stopped
  // early.
  EXPECT_EQ(trace, ewphost::ReadAll(ewptest::LinkedApi(), doc));
  EXPECT_NE(trace.find("BreakOut 2"), std::string::npos);
}
#endif

TEST(FilterLibrary, ReportsALibraryThatCannotBeLoaded) {
  std::string error;
  EXPECT_EQ(ewphost::FilterLibrary::Load(ewptest::ScratchPath("no-such-filter.lib"), &error),
            nullptr);
  // The message has to name the file that failed to load, not just say that loading failed.
  EXPECT_NE(error.find("no-such-filter.lib"), std::string::npos) << error;
}

// A stream whose blocks cannot be allocated says so, does nothing when used,
// and leaves no block behind.
TEST(StreamDriver, AStreamThatCannotBeAllocatedIsHarmless) {
  namespace faults = ewp::platform::faults;
  for (uint32_t failing : {1u, 2u}) { // the state record, then the input
    // Disarms any fault left over and zeroes the counts, so that the live count checked below
    // belongs to this pass alone.
    faults::Clear();
    faults::ResetCounts();
    faults::FailAlloc(failing);
    MemoryFile file(ByteVector{0, 0, 0, 6, 0, 0});
    {
      // Kept in an inner scope so that the stream is destroyed before the live blocks are counted.
      ewphost::Stream stream(ewptest::LinkedApi(), file.host());
      EXPECT_FALSE(stream.ok()) << failing;
      EXPECT_FALSE(stream.error().empty());
      FilterInfo info{};
      EXPECT_EQ(stream.open(&info), ewphost::kNoStream);
      EXPECT_EQ(stream.read(), ewphost::kNoStream);
      EXPECT_EQ(stream.seek(), ewphost::kNoStream);
      EXPECT_EQ(stream.tell(), 0u);
      ewphost::SaveArea save;
      // Filled with a non-zero value first, so that the 0 expected afterwards proves getData wrote
      // to the area.
      save.fill(0xAB);
      stream.getData(save);
      EXPECT_EQ(save[0], 0) << "no stream, an empty save area";
    }
    EXPECT_EQ(faults::Counts().live, 0) << failing;
    // The same file and filter work on the next attempt. Calling rfind with position 0 tests for a
    // prefix, so npos means the trace does not begin with a stream error.
    EXPECT_EQ(ewphost::ReadAll(ewptest::LinkedApi(), file.host()).rfind("!stream ", 0),
              std::string::npos)
        << "the fault was taken once";
  }
  // Leaves no armed fault behind for tests that run later in the same process.
  faults::Clear();
}

TEST(StreamDriver, EveryKindOfFileGivesTheSameTrace) {
  std::vector<uint8_t> doc;
  std::string error;
  std::string text = "ruler left=0 right=60 tabs=10,20:centre\n";
  for (int i = 0; i < 100; ++i)
    text += "para Paragraph " + std::to_string(i) + "\tof a document longer than two buffers.\n";
  ASSERT_TRUE(ewphost::compose::ComposeDescription(text, &doc, &error)) << error;
  // Guards the premise: if the document fitted in two buffers, the refills and the joins between
  // them would hardly be exercised.
  ASSERT_GT(doc.size(), 2u * EWP_READ_SIZE);

  const std::string expected = ewphost::ReadAll(ewptest::LinkedApi(), doc);
  // The driver's reports of trouble, and the mark for wrong user words, start with '!'. The
  // reference trace must have none, or the comparisons below could agree on a shared failure.
  EXPECT_EQ(expected.find('!'), std::string::npos) << expected;

  MemoryFile mem(doc);
  EXPECT_EQ(ewphost::ReadAll(ewptest::LinkedApi(), mem.host()), expected);
  std::FILE *tmp = ewptest::OpenScratchFile(doc);
  ASSERT_NE(tmp, nullptr);
  StdioFile stdio(tmp, true); // stands at the end: the filter must seek back
  EXPECT_EQ(ewphost::ReadAll(ewptest::LinkedApi(), stdio.host()), expected);
  FaultyFileOptions shortReads;
  // None of these sizes fills a whole 2048-byte buffer, so the refills fall at different places in
  // the document than with the other files, and the trace must not change.
  shortReads.readSizes = {1, 500, 2047};
  FaultyFile faulty(doc, shortReads);
  EXPECT_EQ(ewphost::ReadAll(ewptest::LinkedApi(), faulty.host()), expected);
}

TEST(StreamDriver, SaysWhyAStreamEndedBadly) {
  ewphost::RunOptions limited;
  // A run cut off by the limit still returns its trace, with a line that gives the limit reached.
  limited.maxReads = 2;
  limited.breakAnswers = {EWP_BREAK_STOP};
  std::vector<uint8_t> doc;
  std::string error;
  ASSERT_TRUE(ewphost::compose::ComposeDescription("para a\npara b\npara c\n", &doc, &error));
  const std::string limitedTrace = ewphost::ReadAll(ewptest::LinkedApi(), doc, 0, limited);
  EXPECT_NE(limitedTrace.find("!read-limit 2\n"), std::string::npos) << limitedTrace;

  const std::vector<uint8_t> refused = {0, 0, 0, 6, 0, 64};
  // Compared whole rather than searched: when open refuses the document, its code is the entire
  // trace, with no recorded calls before or after it.
  EXPECT_EQ(ewphost::ReadAll(ewptest::LinkedApi(), refused), "!open -7\n");

  // This is a copy of the table, so clearing an entry here does not affect other users of the
  // linked filter.
  ewphost::FilterApi broken = ewptest::LinkedApi();
  broken.allocProc = nullptr;
  EXPECT_EQ(ewphost::ReadAll(broken, doc).rfind("!stream ", 0), 0u);
}

} // namespace
