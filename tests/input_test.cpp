// The buffered input over the host's file: fills at buffer boundaries, the
// host calls each one costs, put-back, skip, tell and seek, the end of the
// data and recovery from a failed Read, and making and destroying the input.
// Every byte-level case is checked against a plain model of the file (the
// byte at a position, the position moving one per byte), at every host read
// size.
#include "boundary/filter_proc.h"
#include "input/local_input.h"
#include "platform/heap_faults.h"

#include "support/linked_filter.h"

#include "host/core/host_file.h"
#include "host/testing/faulty_file.h"
#include "host/testing/stream_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace faults = ewp::platform::faults;
using ewphost::CallFault;
using ewphost::FaultyFile;
using ewphost::FaultyFileOptions;
using ewphost::FileCall;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kBuf = EWP_READ_SIZE;
constexpr std::uint16_t kEnd = ewp::kEndOfData;

// Bytes whose value tells their position apart from their neighbours' and
// from most other positions.
Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
  return b;
}

struct ProcDeleter {
  void operator()(FilterProc *p) const { VwFreeProc(p); }
};
using ProcPtr = std::unique_ptr<FilterProc, ProcDeleter>;

// An input over a host file, released with VwLocalDown, with the invariant
// between its counter, buffer and position checked on demand.
class Input {
public:
  explicit Input(HostFile *file) : proc_(VwAllocProc()) { VwLocalUp(file, &in_, proc_.get()); }
  ~Input() {
    HostFile *back = nullptr;
    if (in_)
      VwLocalDown(in_, &back);
  }
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  LocalInput *operator->() const { return in_; }
  LocalInput *get() const { return in_; }

  std::uint16_t Get() { return ewp::LocalGetByte(in_); }
  void PutBack() { ewp::LocalPutBack(in_); }
  void Skip(std::int16_t n) { ewp::LocalSkip(in_, n); }
  std::uint32_t Tell() const { return ewp::LocalTell(in_); }
  std::int16_t Seek(std::uint32_t pos, std::uint16_t origin = EWP_SEEK_SET) {
    return ewp::LocalSeek(in_, pos, origin);
  }

  // The position follows from the counter; where a byte sits ready, `next`
  // points at it, inside the buffer.
  ::testing::AssertionResult Consistent() const {
    const std::uint32_t pos =
        in_->bufPos + in_->bufLen - static_cast<std::uint32_t>(std::int32_t{in_->avail});
    if (Tell() != pos)
      return ::testing::AssertionFailure() << "tell " << Tell() << " != " << pos;
    if (in_->bufLen > kBuf)
      return ::testing::AssertionFailure() << "bufLen " << in_->bufLen;
    if (in_->avail > 0) {
      if (static_cast<std::uint32_t>(in_->avail) > in_->bufLen)
        return ::testing::AssertionFailure() << "avail " << in_->avail << " > " << in_->bufLen;
      if (in_->next != in_->buf + in_->bufLen - in_->avail)
        return ::testing::AssertionFailure() << "next is off the counter";
    }
    return ::testing::AssertionSuccess();
  }

private:
  ProcPtr proc_;
  LocalInput *in_ = nullptr;
};

class InputTest : public ewptest::HeapCheckedTest {};

class InputAtReadSize : public InputTest, public ::testing::WithParamInterface<std::uint32_t> {};

std::string ParamName(const ::testing::TestParamInfo<std::uint32_t> &info) {
  return ewphost::ReadSizeName(info.param);
}

// ---- fills --------------------------------------------------------------

struct FirstFillCase {
  const char *name;
  std::uint32_t hostStands;
  CallFault tellFault;
  std::vector<FileCall::Kind> calls; // host calls of the first byte read
};

TEST_F(InputTest, FirstFillAsksWhereTheHostFileStands) {
  const std::vector<FirstFillCase> cases = {
      {"at 0: no seek", 0, {}, {FileCall::Tell, FileCall::Read}},
      {"at 100: seek to 0 first", 100, {}, {FileCall::Tell, FileCall::Seek, FileCall::Read}},
      {"tell fails: seek to 0",
       0,
       CallFault::Once(1),
       {FileCall::Tell, FileCall::Seek, FileCall::Read}},
  };
  const Bytes data = Pattern(300);
  for (const FirstFillCase &c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileOptions o;
    o.startPosition = c.hostStands;
    o.tellFault = c.tellFault;
    FaultyFile file(data, o);
    Input in(file.host());
    ASSERT_NE(in.get(), nullptr);
    EXPECT_EQ(file.calls(), 0u) << "VwLocalUp calls no host routine";
    EXPECT_EQ(in.Tell(), 0u);

    EXPECT_EQ(in.Get(), data[0]);
    std::vector<FileCall::Kind> kinds;
    for (const FileCall &call : file.log())
      kinds.push_back(call.kind);
    EXPECT_EQ(kinds, c.calls);
    if (file.seeks() != 0) {
      EXPECT_EQ(file.lastSeekOrigin(), EWP_SEEK_SET);
      EXPECT_EQ(file.lastSeekOffset(), 0u);
    }
    EXPECT_EQ(in.Tell(), 1u);
    EXPECT_TRUE(in.Consistent());
  }
}

TEST_F(InputTest, FillsMoveTheWindowOnOneBufferAtATime) {
  const Bytes data = Pattern(2 * kBuf + 904);
  FaultyFile file(data);
  Input in(file.host());
  ASSERT_NE(in.get(), nullptr);

  struct Window {
    std::uint32_t bufPos, bufLen;
  };
  std::vector<Window> windows;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint32_t readsBefore = file.reads();
    ASSERT_EQ(in.Get(), data[i]) << "at " << i;
    if (file.reads() != readsBefore)
      windows.push_back({in->bufPos, in->bufLen});
  }
  EXPECT_EQ(in.Get(), kEnd);

  ASSERT_EQ(windows.size(), 3u);
  const Window expected[] = {{0, kBuf}, {kBuf, kBuf}, {2 * kBuf, 904}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(windows[i].bufPos, expected[i].bufPos) << "fill " << i;
    EXPECT_EQ(windows[i].bufLen, expected[i].bufLen) << "fill " << i;
  }
  // Three fills and the one that found the end: a Tell and a Read each, and
  // never a Seek, since the host's file always stood where the input did.
  EXPECT_EQ(file.tells(), 4u);
  EXPECT_EQ(file.reads(), 4u);
  EXPECT_EQ(file.seeks(), 0u);
  for (const FileCall &call : file.log()) {
    if (call.kind == FileCall::Read) {
      EXPECT_EQ(call.a, kBuf) << "every Read asks for a whole buffer";
    }
  }
}

// A fill that finds the host's file elsewhere and cannot send it back must not
// take the bytes from where the file stands as the bytes at bufPos. Only when
// the file cannot even say where it stands is the Read left to decide.
struct FailedSeekFillCase {
  const char *name;
  std::uint32_t hostStands; // where the host's file stands before the fill
  bool tellFails;
  std::vector<FileCall::Kind> calls; // host calls of the fill
  std::int32_t delivered;            // file position of the byte it yields; -1: end of data
};

TEST_F(InputTest, AFillWhoseSeekBackFailsReadsNothing) {
  const std::vector<FailedSeekFillCase> cases = {
      {"file elsewhere", 100, false, {FileCall::Tell, FileCall::Seek}, -1},
      {"file elsewhere and Tell fails: the Read decides",
       100,
       true,
       {FileCall::Tell, FileCall::Seek, FileCall::Read},
       100},
  };
  const Bytes data = Pattern(300);
  for (const FailedSeekFillCase &c : cases) {
    for (std::uint32_t size : ewphost::kReadSizes) {
      SCOPED_TRACE(std::string(c.name) + ", " + ewphost::ReadSizeName(size));
      FaultyFileOptions o = FaultyFileOptions::ReadingBy(size);
      o.startPosition = c.hostStands;
      o.seekFault = CallFault::Once(1);
      if (c.tellFails)
        o.tellFault = CallFault::Once(1);
      FaultyFile file(data, o);
      Input in(file.host());
      ASSERT_NE(in.get(), nullptr);

      EXPECT_EQ(in.Get(), c.delivered < 0 ? kEnd : data[static_cast<std::size_t>(c.delivered)]);
      std::vector<FileCall::Kind> kinds;
      for (const FileCall &call : file.log())
        kinds.push_back(call.kind);
      EXPECT_EQ(kinds, c.calls);
      EXPECT_EQ(in.Tell(), 1u);
      EXPECT_TRUE(in.Consistent());
      if (c.delivered >= 0)
        continue;

      // As after a failed Read: the next byte read asks the host again, for
      // the byte the failed fill was to bring.
      EXPECT_EQ(in->bufLen, 0u);
      EXPECT_EQ(in->bufPos, 0u);
      file.ClearLog();
      EXPECT_EQ(in.Get(), data[0]);
      ASSERT_EQ(file.log().size(), 3u);
      EXPECT_EQ(file.log()[1].kind, FileCall::Seek);
      EXPECT_EQ(file.log()[1].b, 0u);
      EXPECT_EQ(file.log()[2].kind, FileCall::Read);
      EXPECT_EQ(in.Tell(), 1u);
      EXPECT_EQ(in.Get(), data[1]);
    }
  }
}

// ---- the byte model at every read size ----------------------------------

// One step of a walk over the input, and what the model expects of it.
enum class Op { Get, GetPutBackGet, Skip, Tell };
struct Step {
  Op op;
  std::int16_t n = 0;
};

// Reads, put-backs and skips of every length class across the buffer
// boundaries of a file of kWalkFile bytes and past its end.
constexpr std::size_t kWalkFile = 5 * kBuf + 100;
std::vector<Step> Walk() {
  std::vector<Step> w;
  const std::int16_t skips[] = {0, -3, 1, 5, 2040, 2047, 2048, 2049, 100, 700, 300, 2000};
  for (std::int16_t n : skips) {
    w.push_back({Op::Skip, n});
    w.push_back({Op::Get});
    w.push_back({Op::GetPutBackGet});
    w.push_back({Op::Tell});
  }
  for (int i = 0; i < 30; ++i)
    w.push_back({i % 3 == 0 ? Op::GetPutBackGet : Op::Get});
  return w;
}

TEST_P(InputAtReadSize, DeliversTheFileByteForByte) {
  const Bytes data = Pattern(kWalkFile);
  FaultyFile file(data, FaultyFileOptions::ReadingBy(GetParam()));
  Input in(file.host());
  ASSERT_NE(in.get(), nullptr);

  std::uint32_t pos = 0; // the model
  auto expect = [&](std::uint32_t at) -> std::uint16_t {
    return at < data.size() ? data[at] : kEnd;
  };
  for (const Step &s : Walk()) {
    switch (s.op) {
    case Op::Get:
      ASSERT_EQ(in.Get(), expect(pos)) << "at " << pos;
      ++pos;
      break;
    case Op::GetPutBackGet: {
      ASSERT_EQ(in.Get(), expect(pos)) << "at " << pos;
      const std::uint32_t calls = file.calls();
      in.PutBack();
      EXPECT_EQ(in.Tell(), pos);
      ASSERT_EQ(in.Get(), expect(pos)) << "again at " << pos;
      if (pos < data.size()) {
        EXPECT_EQ(file.calls(), calls) << "a byte put back comes from the buffer";
      }
      ++pos;
      break;
    }
    case Op::Skip:
      in.Skip(s.n);
      if (s.n > 0)
        pos += static_cast<std::uint32_t>(s.n);
      break;
    case Op::Tell:
      break;
    }
    ASSERT_EQ(in.Tell(), pos);
    ASSERT_TRUE(in.Consistent());
  }
  EXPECT_GT(pos, data.size()) << "the walk must run past the end";
  EXPECT_EQ(file.seeks(), 0u) << "reading straight on never needs a Seek";
}

TEST_P(InputAtReadSize, SeeksGiveTheBytesOfTheTarget) {
  const Bytes data = Pattern(3 * kBuf + 10);
  FaultyFile file(data, FaultyFileOptions::ReadingBy(GetParam()));
  Input in(file.host());
  ASSERT_NE(in.get(), nullptr);

  const std::uint32_t targets[] = {0,        kBuf - 1,     kBuf,         kBuf + 1, 5,
                                   3 * kBuf, 3 * kBuf + 9, 2 * kBuf - 1, 1};
  for (std::uint32_t t : targets) {
    in.Get(); // stand anywhere, with a filled buffer
    EXPECT_EQ(in.Seek(t), 0);
    EXPECT_EQ(in.Tell(), t);
    EXPECT_TRUE(in.Consistent());
    for (std::uint32_t i = t; i < t + 40; ++i)
      ASSERT_EQ(in.Get(), i < data.size() ? data[i] : kEnd) << "target " << t << " at " << i;
  }
}

// Seeks outside the buffer that the host refuses, from its Nth Seek on: each
// byte read yields the byte at the input position or the end-of-data value,
// never a byte from wherever the host's file was left.
TEST_P(InputAtReadSize, RefusedSeeksNeverDeliverBytesFromElsewhere) {
  const Bytes data = Pattern(3 * kBuf + 10);
  const std::uint32_t targets[] = {kBuf + 5, 100, 3 * kBuf - 20, kBuf + 5, 7, 2 * kBuf};
  // Counts the end-of-data values met inside the file.
  auto walk = [&](Input &in, std::uint32_t *ends) {
    for (std::uint32_t t : targets) {
      in.Skip(3); // reading on moves the host's file away from the target
      in.Seek(t);
      EXPECT_EQ(in.Tell(), t);
      for (std::uint32_t i = t; i < t + 2 * kBuf / 3; ++i) {
        const std::uint16_t got = in.Get();
        if (got == kEnd && i < data.size()) {
          ++*ends;
        } else {
          ASSERT_EQ(got, i < data.size() ? data[i] : kEnd) << "target " << t << " at " << i;
        }
        ASSERT_EQ(in.Tell(), i + 1);
      }
    }
  };

  FaultyFile clean(data, FaultyFileOptions::ReadingBy(GetParam()));
  std::uint32_t cleanEnds = 0;
  {
    Input in(clean.host());
    ASSERT_NE(in.get(), nullptr);
    walk(in, &cleanEnds);
  }
  ASSERT_EQ(cleanEnds, 0u);
  ASSERT_GE(clean.seeks(), 4u);

  for (std::uint32_t n = 1; n <= clean.seeks(); ++n) {
    SCOPED_TRACE("Seek " + std::to_string(n) + " and on fail");
    FaultyFileOptions o = FaultyFileOptions::ReadingBy(GetParam());
    o.seekFault = CallFault::From(n);
    FaultyFile file(data, o);
    Input in(file.host());
    ASSERT_NE(in.get(), nullptr);
    std::uint32_t ends = 0;
    walk(in, &ends);
    if (HasFatalFailure())
      return;
    EXPECT_GT(ends, 0u) << "a refused seek must show as missing data";
  }
}

INSTANTIATE_TEST_SUITE_P(ReadSizes, InputAtReadSize, ::testing::ValuesIn(ewphost::kReadSizes),
                         ParamName);

// ---- seeks --------------------------------------------------------------

struct SeekCase {
  const char *name;
  std::uint32_t pos;
  std::uint16_t origin;
  std::uint32_t target; // the absolute position that results
  bool hostSeek;        // the seek resets the buffer and calls Seek
};

TEST_F(InputTest, SeekStaysInTheBufferWhenItCan) {
  const Bytes data = Pattern(3 * kBuf);
  const std::uint32_t base = kBuf; // the buffer holds 2048..4095
  const std::uint32_t standing = base + 10;
  const std::vector<SeekCase> cases = {
      {"to the buffer's first byte", base, EWP_SEEK_SET, base, false},
      {"to the buffer's last byte", base + kBuf - 1, EWP_SEEK_SET, base + kBuf - 1, false},
      {"to the byte after the buffer", base + kBuf, EWP_SEEK_SET, base + kBuf, true},
      {"to the byte before the buffer", base - 1, EWP_SEEK_SET, base - 1, true},
      {"to the start of the file", 0, EWP_SEEK_SET, 0, true},
      {"from here by 0", 0, EWP_SEEK_CUR, standing, false},
      {"from here by 5", 5, EWP_SEEK_CUR, standing + 5, false},
      {"from here back by 11", static_cast<std::uint32_t>(-11), EWP_SEEK_CUR, base - 1, true},
      {"from the end by -1", static_cast<std::uint32_t>(-1), EWP_SEEK_END, 3 * kBuf - 1, true},
      {"to the end", 0, EWP_SEEK_END, 3 * kBuf, true},
  };
  for (const SeekCase &c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFile file(data);
    Input in(file.host());
    ASSERT_NE(in.get(), nullptr);
    in.Skip(static_cast<std::int16_t>(standing));
    ASSERT_EQ(in->bufPos, base);
    ASSERT_EQ(in->bufLen, kBuf);
    file.ClearLog();

    EXPECT_EQ(in.Seek(c.pos, c.origin), 0);
    EXPECT_EQ(in.Tell(), c.target);
    EXPECT_TRUE(in.Consistent());

    // An origin-2 seek asks the host for the end first; then a seek that
    // leaves the buffer sends the host to the target from the start.
    std::vector<FileCall> seeksToTarget;
    for (const FileCall &call : file.log()) {
      EXPECT_NE(call.kind, FileCall::Read) << "a seek reads nothing";
      if (call.kind == FileCall::Seek && call.a == EWP_SEEK_SET)
        seeksToTarget.push_back(call);
    }
    if (c.hostSeek) {
      ASSERT_EQ(seeksToTarget.size(), 1u);
      EXPECT_EQ(seeksToTarget[0].b, c.target);
      EXPECT_EQ(in->bufLen, 0u);
      EXPECT_EQ(in->avail, 0);
      EXPECT_EQ(in->bufPos, c.target);
    } else {
      EXPECT_TRUE(file.log().empty()) << "a seek inside the buffer costs no host call";
    }

    file.ClearLog();
    ASSERT_EQ(in.Get(), c.target < data.size() ? data[c.target] : kEnd);
    if (!c.hostSeek) {
      EXPECT_TRUE(file.log().empty());
    }
  }
}

TEST_F(InputTest, SeekFromTheEndReportsHostFailures) {
  const Bytes data = Pattern(500);
  struct Case {
    const char *name;
    CallFault seekFault, tellFault;
  };
  const Case cases[] = {
      {"Seek to the end fails", CallFault::Once(1), {}},
      {"Tell after it fails", {}, CallFault::Once(1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileOptions o;
    o.seekFault = c.seekFault;
    o.tellFault = c.tellFault;
    FaultyFile file(data, o);
    Input in(file.host());
    ASSERT_NE(in.get(), nullptr);
    EXPECT_EQ(in.Seek(0, EWP_SEEK_END), -1);
    EXPECT_EQ(in.Tell(), 0u) << "a refused seek from the end leaves the input where it was";
    EXPECT_EQ(in.Get(), data[0]);
  }
}

TEST_F(InputTest, FailedSeekOutsideTheBufferStillTargetsThePosition) {
  const Bytes data = Pattern(3 * kBuf);
  FaultyFileOptions o;
  o.seekFault = CallFault::Once(1);
  FaultyFile file(data, o);
  Input in(file.host());
  ASSERT_NE(in.get(), nullptr);
  in.Get();

  const std::uint32_t target = 2 * kBuf + 17;
  EXPECT_EQ(in.Seek(target), -1);
  EXPECT_EQ(in.Tell(), target);
  EXPECT_TRUE(in.Consistent());
  EXPECT_NE(file.position(), target) << "the host's file did not move";

  // The next fill finds the host elsewhere and sends it to the target again.
  file.ClearLog();
  EXPECT_EQ(in.Get(), data[target]);
  ASSERT_EQ(file.log().size(), 3u);
  EXPECT_EQ(file.log()[0].kind, FileCall::Tell);
  EXPECT_EQ(file.log()[1].kind, FileCall::Seek);
  EXPECT_EQ(file.log()[1].b, target);
  EXPECT_EQ(file.log()[2].kind, FileCall::Read);
  EXPECT_EQ(in.Tell(), target + 1);
}

// ---- the end of the data ------------------------------------------------

TEST_F(InputTest, PastTheEndEveryByteIsEndOfDataAndTheCounterNeverWraps) {
  const Bytes data = Pattern(10);
  FaultyFile file(data);
  Input in(file.host());
  ASSERT_NE(in.get(), nullptr);
  in.Skip(10);

  // Far more reads than the counter could count: it must stop at its floor,
  // never come back positive and never hand out a stale buffer byte.
  constexpr std::uint32_t kReads = 70000;
  for (std::uint32_t k = 1; k <= kReads; ++k) {
    ASSERT_EQ(in.Get(), kEnd) << "read " << k << " past the end";
    ASSERT_LT(in->avail, 0);
    ASSERT_EQ(in->bufLen, 0u);
    // The position moves on one per read until the counter is held.
    const std::uint32_t moved = k < 32768 ? k : 32768;
    ASSERT_EQ(in.Tell(), 10 + moved) << "read " << k;
  }
  EXPECT_EQ(in->avail, ewp::kAvailFloor);
  // Every one of those reads asked the host again (after the one fill that
  // brought the data); a seek brings the data back.
  EXPECT_EQ(file.reads(), kReads + 1);
  in.Skip(INT16_MAX);
  EXPECT_EQ(in->avail, ewp::kAvailFloor);
  EXPECT_EQ(in.Seek(3), 0);
  EXPECT_EQ(in.Get(), data[3]);
  EXPECT_TRUE(in.Consistent());
}

TEST_F(InputTest, AFailedReadCostsOneByteReadAndLosesNoData) {
  struct Case {
    std::uint32_t readSize;
    std::uint32_t failingRead;
  };
  const Case cases[] = {{0, 2}, {0, 1}, {7, 3}, {2047, 2}, {1, 5}};
  const Bytes data = Pattern(5000);
  for (const Case &c : cases) {
    SCOPED_TRACE("read size " + std::to_string(c.readSize) + ", Read " +
                 std::to_string(c.failingRead) + " fails");
    FaultyFileOptions o = FaultyFileOptions::ReadingBy(c.readSize);
    o.readFault = CallFault::Once(c.failingRead);
    o.failedReadPlaced = 1000; // a failure's count is not believed
    FaultyFile file(data, o);
    Input in(file.host());
    ASSERT_NE(in.get(), nullptr);

    const std::uint32_t chunk = c.readSize == 0 ? kBuf : c.readSize;
    const std::uint32_t lostAt = (c.failingRead - 1) * chunk;
    // The failed fill yields one end-of-data value; the next byte read asks
    // again and delivers the byte that fill was to bring.
    for (std::uint32_t i = 0; i < lostAt; ++i)
      ASSERT_EQ(in.Get(), data[i]) << "at " << i;
    EXPECT_EQ(in.Get(), kEnd);
    EXPECT_EQ(in->bufLen, 0u);
    EXPECT_EQ(in->bufPos, lostAt);
    for (std::uint32_t i = lostAt; i < data.size(); ++i)
      ASSERT_EQ(in.Get(), data[i]) << "at " << i;
    EXPECT_EQ(in.Get(), kEnd);
  }
}

TEST_F(InputTest, AReadThatClaimsTooMuchFillsTheBufferAndNoMore) {
  const Bytes data = Pattern(3 * kBuf + 100);
  const std::uint32_t overBy[] = {1, 5000, 1u << 24};
  for (std::uint32_t by : overBy) {
    SCOPED_TRACE("claims " + std::to_string(by) + " bytes too many");
    FaultyFileOptions o;
    o.overReport = CallFault::From(1);
    o.overReportBy = by;
    FaultyFile file(data, o);
    Input in(file.host());
    ASSERT_NE(in.get(), nullptr);
    const ewp::platform::HeapHandle handle = in->hSelf;

    for (std::size_t i = 0; i < 3 * kBuf; ++i) {
      ASSERT_EQ(in.Get(), data[i]) << "at " << i;
      ASSERT_EQ(in->bufLen, kBuf);
      ASSERT_TRUE(in.Consistent());
    }
    // The fields after the buffer are intact: nothing was written past it.
    EXPECT_EQ(in->file, file.host());
    EXPECT_EQ(in->hSelf, handle);
  }
}

// ---- making and destroying the input ------------------------------------

std::int32_t EWP_CALL HostRoutine() { return 7; }

void FillSlots(FilterProc *p) {
  for (int slot = 1; slot <= EWP_ROUTINE_SLOTS; ++slot)
    VwSetSoRtn(slot, reinterpret_cast<SoRoutine>(&HostRoutine), p);
}

::testing::AssertionResult AllSlotsDoNothing(const FilterProc *p) {
  for (int i = 0; i < EWP_ROUTINE_SLOTS; ++i) {
    if (p->soRtns[i] != ewp::EmptySlotRoutine(i + 1))
      return ::testing::AssertionFailure() << "slot " << i + 1 << " was not reset";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(InputTest, LocalUpMakesAnEmptyInputAndResetsTheRoutineTable) {
  FaultyFileOptions o;
  o.startPosition = 7;
  FaultyFile file(Pattern(10), o);
  ProcPtr proc(VwAllocProc());
  ASSERT_NE(proc, nullptr);
  FillSlots(proc.get());

  LocalInput *in = nullptr;
  VwLocalUp(file.host(), &in, proc.get());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->avail, 0);
  EXPECT_EQ(in->bufLen, 0u);
  EXPECT_EQ(in->bufPos, 0u);
  EXPECT_EQ(in->file, file.host());
  EXPECT_EQ(ewp::LocalTell(in), 0u) << "a new input stands at 0 wherever the host's file stands";
  EXPECT_TRUE(AllSlotsDoNothing(proc.get()));
  EXPECT_EQ(file.calls(), 0u);
  EXPECT_EQ(faults::Counts().live, 2);

  HostFile *back = nullptr;
  const faults::HeapCounts before = faults::Counts();
  VwLocalDown(in, &back);
  EXPECT_EQ(back, file.host());
  const faults::HeapCounts after = faults::Counts();
  EXPECT_EQ(after.unlocks - before.unlocks, 1u);
  EXPECT_EQ(after.frees - before.frees, 1u);
  EXPECT_EQ(after.live, 1) << "only the state record is left";
  EXPECT_EQ(file.calls(), 0u) << "VwLocalDown calls no host routine";
}

TEST_F(InputTest, LocalUpThatCannotMakeTheBlockStoresNullAndHoldsNothing) {
  struct Case {
    const char *name;
    void (*arm)();
    std::uint32_t frees; // the failed allocation's blocks given back
  };
  const Case cases[] = {
      {"GlobalAlloc fails", [] { faults::FailAlloc(1); }, 0},
      {"GlobalLock fails", [] { faults::FailLock(1); }, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFile file(Pattern(10));
    ProcPtr proc(VwAllocProc());
    ASSERT_NE(proc, nullptr);
    FillSlots(proc.get());
    const faults::HeapCounts before = faults::Counts();

    c.arm();
    auto *sentinel = reinterpret_cast<LocalInput *>(&file);
    LocalInput *in = sentinel;
    VwLocalUp(file.host(), &in, proc.get());
    faults::Clear();

    EXPECT_EQ(in, nullptr);
    EXPECT_TRUE(AllSlotsDoNothing(proc.get())) << "the table is reset all the same";
    const faults::HeapCounts after = faults::Counts();
    EXPECT_EQ(after.allocs - before.allocs, 1u);
    EXPECT_EQ(after.frees - before.frees, c.frees);
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(file.calls(), 0u);
  }
}

TEST_F(InputTest, TwoInputsAreIndependent) {
  const Bytes a = Pattern(3000);
  Bytes b = Pattern(3000);
  for (std::uint8_t &x : b)
    x = static_cast<std::uint8_t>(~x);
  FaultyFile fileA(a, FaultyFileOptions::ReadingBy(7));
  FaultyFile fileB(b);
  Input inA(fileA.host());
  Input inB(fileB.host());
  ASSERT_TRUE(inA.get() && inB.get());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(inA.Get(), a[i]);
    ASSERT_EQ(inB.Get(), b[i]);
  }
}

} // namespace
