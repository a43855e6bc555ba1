// The state record as a host sees it: allocation and release, the save area
// and its copy in and out, the routine slots, and the information items.
#include "boundary/filter_proc.h"
#include "platform/heap_faults.h"

#include "ewpfilter/ewpfilter.h"

#include "support/linked_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace faults = ewp::platform::faults;

using Bytes = std::vector<std::uint8_t>;

// This value differs from the zeros and answer bytes the tests expect, so a guard byte still in
// place after a call shows where the writing stopped.
constexpr std::uint8_t kGuard = 0xCC;
constexpr std::size_t kSaveSize = EWP_SAVE_DATA_SIZE;

// Records come from VwAllocProc, so they must go back through VwFreeProc and not through delete.
// unique_ptr skips its deleter for a null pointer, so a failed allocation does not reach
// VwFreeProc from here.
struct FreeProc {
  void operator()(FilterProc *p) const { VwFreeProc(p); }
};
using ProcPtr = std::unique_ptr<FilterProc, FreeProc>;

// A function that returns a value cannot use ASSERT_NE, so a null record is reported here and
// still returned. Tests that dereference the record assert on it again.
ProcPtr AllocProc() {
  ProcPtr p(VwAllocProc());
  EXPECT_NE(p, nullptr);
  return p;
}

// Copies the half-open range [from, to) of offsets into the record. Comparing two such copies
// catches a change to whatever lies in the range, including fields the test does not name.
Bytes RecordBytes(const FilterProc *p, std::size_t from, std::size_t to) {
  const auto *base = reinterpret_cast<const std::uint8_t *>(p);
  return Bytes(base + from, base + to);
}

// Goes through VwGetData and not the record's own memory. The vector has no room to spare, so it
// relies on that call writing no more than kSaveSize bytes.
Bytes SaveArea(FilterProc *p) {
  Bytes out(kSaveSize);
  VwGetData(out.data(), p);
  return out;
}

// What an empty slot holds.
SoRoutine Empty(int slot) { return ewp::EmptySlotRoutine(slot); }

// Two host routines the tests can tell apart from the empty slots' and each other.
std::int32_t EWP_CALL MarkerA() { return 0xA; }
// The differing return value keeps this body distinct from MarkerA's. With equal bodies, a linker
// that folds identical functions could give both one address, and the slot comparisons could not
// tell them apart.
std::int32_t EWP_CALL MarkerB() { return 0xB; }
// The tests compare this pointer and do not call through it, which is why the marker's signature
// need not match that of the slot it goes into.
SoRoutine RoutineA() { return reinterpret_cast<SoRoutine>(&MarkerA); }
SoRoutine RoutineB() { return reinterpret_cast<SoRoutine>(&MarkerB); }

// A host file over bytes in memory that hands out at most `chunk` bytes per read.
struct MemoryFile {
  HostFile slots; // first, so the filter's HostFile* is this object
  Bytes data;
  // Seek may leave this past the end of data. Read then places nothing.
  std::uint32_t pos = 0;
  std::uint32_t chunk = EWP_READ_SIZE;

  // The empty braces value-initialise the slots, so those not assigned below hold no leftover
  // stack bytes.
  MemoryFile(Bytes bytes, std::uint32_t readSize)
      : slots{}, data(std::move(bytes)), chunk(readSize) {
    slots.Read = &Read;
    slots.Seek = &Seek;
    slots.Tell = &Tell;
  }

  // The cast holds only while slots sits at offset zero of a standard-layout object. A member
  // placed before it, or a virtual function, would make this point at the wrong address.
  static MemoryFile *Self(HostFile *f) { return reinterpret_cast<MemoryFile *>(f); }

  static std::int32_t EWP_CALL Read(HostFile *f, void *dest, std::uint32_t wanted,
                                    std::uint32_t *placed) {
    MemoryFile *m = Self(f);
    // The comparison guards an unsigned subtraction: with 10 bytes and pos at 12, the difference
    // would wrap to a huge count and not come out as 0.
    const std::size_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
    // The smallest of the three limits wins. Ten bytes with a chunk of 7 and a larger request come
    // out as 7, then 3, then 0.
    const std::size_t n = std::min<std::size_t>({wanted, m->chunk, left});
    // An empty vector may return a null data(), which memcpy must not be given even for a length
    // of zero.
    if (n)
      std::memcpy(dest, m->data.data() + m->pos, n);
    m->pos += static_cast<std::uint32_t>(n);
    *placed = static_cast<std::uint32_t>(n);
    // The end of the data is no error: the call returns 0 and tells of it through *placed, which
    // is 0.
    return 0;
  }
  static std::int32_t EWP_CALL Seek(HostFile *f, std::uint32_t origin, std::uint32_t offset) {
    MemoryFile *m = Self(f);
    // An origin other than the two named here counts from the start of the file.
    const std::uint32_t base = origin == EWP_SEEK_END   ? static_cast<std::uint32_t>(m->data.size())
                               : origin == EWP_SEEK_CUR ? m->pos
                                                        : 0;
    // The unsigned sum wraps, so a backward step works when passed as its two's complement: from
    // position 10, offset 0xFFFFFFFE leads to 8. The result is not held to the size of the data.
    m->pos = base + offset;
    return 0;
  }
  static std::int32_t EWP_CALL Tell(HostFile *f, std::uint32_t *pos) {
    *pos = Self(f)->pos;
    return 0;
  }
};

// A stream as a host wires it: record, input over a memory file, released in
// the host's order.
struct Stream {
  // Declaration order matters. Members are destroyed in reverse, so the record goes before the
  // file, and the destructor's body has released the input before either.
  MemoryFile file;
  ProcPtr proc = AllocProc();
  LocalInput *input = nullptr;

  explicit Stream(Bytes bytes, std::uint32_t readSize = EWP_READ_SIZE)
      : file(std::move(bytes), readSize) {
    // The filter is given the address of file.slots, so this object must stay where it is. The
    // unique_ptr member and the declared destructor leave Stream neither copyable nor movable.
    VwLocalUp(&file.slots, &input, proc.get());
    EXPECT_NE(input, nullptr);
  }
  // The input is released while the record and the file still exist. If the constructor got no
  // input, there is nothing to hand to VwLocalDown.
  ~Stream() {
    HostFile *back = nullptr;
    if (input)
      VwLocalDown(input, &back);
  }
};

class Boundary : public ewptest::HeapCheckedTest {};

// ---- allocation and release ----------------------------------------------

TEST_F(Boundary, NewRecordIsZeroExceptItsHandle) {
  ProcPtr p = AllocProc();
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->hSelf, ewp::platform::HeapHandle{});
  // The range ends where hSelf begins, because the handle is the one field here that must not be
  // zero. Whatever follows it is left to the other checks.
  const Bytes beforeHandle = RecordBytes(p.get(), 0, offsetof(FilterProc, hSelf));
  EXPECT_EQ(beforeHandle, Bytes(beforeHandle.size(), 0));

  // VwGetData writes the 660 zero bytes and not one byte more.
  Bytes out(kSaveSize + 8, kGuard);
  VwGetData(out.data(), p.get());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + kSaveSize), Bytes(kSaveSize, 0));
  EXPECT_EQ(Bytes(out.begin() + kSaveSize, out.end()), Bytes(8, kGuard));
}

TEST_F(Boundary, RecordsAreIndependentBlocks) {
  ProcPtr a = AllocProc();
  ProcPtr b = AllocProc();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(a->hSelf, b->hSelf);
  // Writing through one record and reading the other shows that the two blocks do not overlap in
  // these fields.
  VwSetUser(1, 2, a.get());
  EXPECT_EQ(b->user1, 0u);
  EXPECT_EQ(faults::Counts().live, 2);
}

TEST_F(Boundary, FreeReleasesTheBlock) {
  // A raw pointer is used because the test releases the record itself. A ProcPtr would release it
  // a second time at the end of the scope.
  FilterProc *p = VwAllocProc();
  ASSERT_NE(p, nullptr);
  // The counts are copied by value, so the later difference covers the one call between the two
  // snapshots and leaves out the allocation above.
  const faults::HeapCounts before = faults::Counts();
  VwFreeProc(p);
  const faults::HeapCounts after = faults::Counts();
  EXPECT_EQ(after.unlocks - before.unlocks, 1u);
  EXPECT_EQ(after.frees - before.frees, 1u);
  EXPECT_EQ(after.live, 0);
}

TEST_F(Boundary, FreeWithZeroHandleTouchesNothing) {
  ProcPtr p = AllocProc();
  ASSERT_NE(p, nullptr);
  // Clearing the handle in the record would otherwise lose it, and the block could not be released
  // at the end.
  const ewp::platform::HeapHandle handle = p->hSelf;
  VwSetUser(0x11111111u, 0x22222222u, p.get());
  p->hSelf = ewp::platform::HeapHandle{};
  // The snapshot comes after the handle is cleared, so the comparison over the whole record also
  // shows that VwFreeProc leaves the zero handle alone.
  const Bytes before = RecordBytes(p.get(), 0, sizeof(FilterProc));
  const faults::HeapCounts countsBefore = faults::Counts();

  // The ProcPtr still owns the record. Calling this by hand is no double release, because the zero
  // handle makes the call do nothing, and the deleter does the work once the handle is restored.
  VwFreeProc(p.get());

  EXPECT_EQ(RecordBytes(p.get(), 0, sizeof(FilterProc)), before);
  const faults::HeapCounts countsAfter = faults::Counts();
  EXPECT_EQ(countsAfter.unlocks, countsBefore.unlocks);
  EXPECT_EQ(countsAfter.frees, countsBefore.frees);
  EXPECT_EQ(countsAfter.live, 1);
  p->hSelf = handle; // so the record is released after all
}

TEST_F(Boundary, FailedAllocationGivesNullAndHoldsNothing) {
  faults::FailAlloc(1);
  EXPECT_EQ(VwAllocProc(), nullptr);
  const faults::HeapCounts c = faults::Counts();
  // The counter takes in the failed attempt, so it reads 1 although no block was handed out. The
  // missing lock shows that the allocator gave up right after the failure.
  EXPECT_EQ(c.allocs, 1u);
  EXPECT_EQ(c.locks, 0u);
  EXPECT_EQ(c.live, 0);

  // The fault was for one call only.
  ProcPtr next = AllocProc();
  EXPECT_NE(next, nullptr);
}

TEST_F(Boundary, FailedLockFreesTheBlockAndGivesNull) {
  // The allocation succeeds here and the lock after it fails, so the block exists and has to be
  // given back. That is the single free counted below, and it leaves nothing live.
  faults::FailLock(1);
  EXPECT_EQ(VwAllocProc(), nullptr);
  const faults::HeapCounts c = faults::Counts();
  EXPECT_EQ(c.allocs, 1u);
  EXPECT_EQ(c.locks, 1u);
  EXPECT_EQ(c.frees, 1u);
  EXPECT_EQ(c.live, 0);
}

TEST_F(Boundary, WiringEmptiesTheRoutineTableEvenWithoutAnInput) {
  ProcPtr p = AllocProc();
  ASSERT_NE(p, nullptr);
  VwSetSoRtn(EWP_SLOT_CHAR_OUT, RoutineA(), p.get());
  // The fault must be armed after the record has been allocated, or it would hit the record. Here
  // it strikes inside VwLocalUp, which then gives a null input but has still emptied the table.
  faults::FailAlloc(1);
  LocalInput *input = reinterpret_cast<LocalInput *>(std::uintptr_t{1}); // must be overwritten
  MemoryFile file({}, EWP_READ_SIZE);
  VwLocalUp(&file.slots, &input, p.get());
  EXPECT_EQ(input, nullptr);
  // Slot numbers start at 1 and the array at 0, hence the subtraction in the lookups.
  for (int slot = 1; slot <= EWP_ROUTINE_SLOTS; ++slot)
    ASSERT_EQ(p->soRtns[slot - 1], Empty(slot)) << "slot " << slot;
}

// ---- the save area --------------------------------------------------------

TEST_F(Boundary, SaveAreaAfterOpenHoldsTheInitialState) {
  // Header: startOffset 6, then the end-of-text record.
  const Bytes doc = {0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  // Multi-byte fields are stored low byte first, so 0x18, 0x00 is a height of 24. These entries
  // make 20 bytes, which leaves 660 - 20 = 640 for the tabs: 160 entries of 4 bytes.
  const Bytes expectedHead = {
      0x00, 0x00, 0x00, 0x00, // resumePos
      0xFF, 0xFF, 0xFF, 0xFF, // rulerPos
      0x00, 0x00,             // atEnd
      0x00,                   // attrBits
      0x01,                   // readState
      0x00,                   // recordKind
      0x00,                   // markState
      0x00,                   // justified
      0x01,                   // lineFlags
      0x00,                   // leftMargin
      0x50,                   // rightMargin
      0x18, 0x00,             // charHeight
  };
  // Sizes 1 and 7 split the ten-byte document over several reads. The other three exceed its
  // length and so do not shorten a read. The state after the open must be the same for all five.
  for (std::uint32_t readSize : {1u, 7u, 2047u, 2048u, 2049u}) {
    SCOPED_TRACE("read size " + std::to_string(readSize));
    Stream s(doc, readSize);
    FilterInfo info{};
    ASSERT_EQ(VwStreamOpen(s.input, 0, 0, &info, s.proc.get()), 0);
    const Bytes save = SaveArea(s.proc.get());
    EXPECT_EQ(Bytes(save.begin(), save.begin() + expectedHead.size()), expectedHead);
    EXPECT_EQ(Bytes(save.begin() + expectedHead.size(), save.end()),
              Bytes(kSaveSize - expectedHead.size(), 0))
        << "tabs";
    // Outside the save area the open sets lineContinues and tabCount.
    EXPECT_EQ(s.proc->lineContinues, 1);
    EXPECT_EQ(s.proc->tabCount, 0);
  }
}

TEST_F(Boundary, SetDataReplacesExactlyTheSaveArea) {
  ProcPtr p = AllocProc();
  ASSERT_NE(p, nullptr);
  MemoryFile file({}, EWP_READ_SIZE);
  LocalInput *input = nullptr;
  // Wiring must come before the two VwSetSoRtn calls, because it empties the routine table and
  // would wipe them out.
  VwLocalUp(&file.slots, &input, p.get());
  VwSetSoRtn(EWP_SLOT_CHAR_OUT, RoutineA(), p.get());
  VwSetSoRtn(EWP_SLOT_FORMAT_OUT, RoutineB(), p.get());
  VwSetUser(0xDEADBEEFu, 0x0BADF00Du, p.get());
  // Nonzero values go into fields outside the save area, so that a copy running too far would
  // change something visible.
  p->lineContinues = 1;
  p->recordLen = 0x1234;
  p->textLen = -2;
  p->tabCount = 7;
  p->reserved = 0x55AA55AAu;
  // Taken after the last of these assignments. It runs from the end of the save area to the end of
  // the record, which covers the routine table, the user words and the handle as well.
  const Bytes restBefore = RecordBytes(p.get(), kSaveSize, sizeof(FilterProc));

  // A source longer than the save area: nothing past byte 660 may be taken.
  Bytes source(kSaveSize + 64);
  // The first bytes are 3, 10, 17 and 24, or 0x03, 0x0A, 0x11, 0x18. Read low byte first they give
  // the 0x18110A03 expected in resumePos. As 7 is odd, the pattern repeats only after 256 bytes,
  // so a shifted copy shows.
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<std::uint8_t>(i * 7 + 3);
  VwSetData(source.data(), p.get());

  EXPECT_EQ(SaveArea(p.get()), Bytes(source.begin(), source.begin() + kSaveSize));
  EXPECT_EQ(RecordBytes(p.get(), kSaveSize, sizeof(FilterProc)), restBefore);
  // Fields land where the layout puts them: the first word is resumePos, the
  // last entry of tabs ends the area.
  EXPECT_EQ(p->resumePos, 0x18110A03u);
  std::int16_t lastType;
  // memcpy is used because a byte buffer promises no alignment for a 16-bit read at this offset.
  std::memcpy(&lastType, source.data() + kSaveSize - 2, sizeof lastType);
  EXPECT_EQ(p->tabs[ewp::kMaxTabs - 1].type, lastType);

  HostFile *back = nullptr;
  // Releasing the input hands back the same HostFile pointer that VwLocalUp was given. It is done
  // here, before p goes out of scope and frees the record.
  VwLocalDown(input, &back);
  EXPECT_EQ(back, &file.slots);
}

TEST_F(Boundary, GetDataThenSetDataIsARoundTrip) {
  const Bytes doc = {0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  Stream s(doc);
  ASSERT_EQ(VwStreamOpen(s.input, 0, 0, nullptr, s.proc.get()), 0);
  // The first and last of the 160 entries are filled, so a copy that stops short or starts late
  // fails. The column of -1 checks that the sign survives.
  s.proc->tabs[0] = {12, 2};
  s.proc->tabs[159] = {-1, 3};
  const Bytes saved = SaveArea(s.proc.get());

  // This record has no input wired to it, so the test also shows that loading a save area does not
  // need one.
  ProcPtr other = AllocProc();
  ASSERT_NE(other, nullptr);
  VwSetData(saved.data(), other.get());
  EXPECT_EQ(SaveArea(other.get()), saved);
  EXPECT_EQ(other->tabs[159].column, -1);
  EXPECT_EQ(other->rulerPos, -1);
}

// ---- routine slots --------------------------------------------------------

struct SlotCase {
  // The whole 32-bit word as the host passes it. For example 0x10001 has the low half 1 and fills
  // slot 1, while 0x10000 has the low half 0 and fills none.
  std::int32_t index;
  int slot; // the slot that changes, 0 for none
};

class SetSoRtn : public Boundary, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SetSoRtn, FillsOnlySlotsOneToHundredTwo) {
  const SlotCase c = GetParam();
  Stream s({});
  VwSetSoRtn(c.index, RoutineA(), s.proc.get());
  for (int slot = 1; slot <= EWP_ROUTINE_SLOTS; ++slot) {
    // With c.slot at 0 the comparison never holds, since the loop starts at 1, so the whole table
    // must have stayed empty.
    const SoRoutine expected = slot == c.slot ? RoutineA() : Empty(slot);
    ASSERT_EQ(s.proc->soRtns[slot - 1], expected) << "slot " << slot;
  }
}

// Only the low 16 bits of the index word count, as a signed value.
INSTANTIATE_TEST_SUITE_P(Indices, SetSoRtn,
                         ::testing::Values(SlotCase{1, 1}, SlotCase{2, 2}, SlotCase{101, 101},
                                           SlotCase{102, 102}, SlotCase{0, 0}, SlotCase{103, 0},
                                           SlotCase{-1, 0}, SlotCase{-32768, 0},
                                           SlotCase{0x10000, 0}, SlotCase{0x10001, 1},
                                           SlotCase{0x7FFF0005, 5}));

TEST_F(Boundary, NullRoutineEmptiesTheSlotAsWiringDoes) {
  Stream s({});
  for (int slot = 1; slot <= EWP_ROUTINE_SLOTS; ++slot) {
    // A routine goes in first, so the null call that follows has something to replace and the
    // check cannot pass on an untouched slot.
    VwSetSoRtn(slot, RoutineA(), s.proc.get());
    VwSetSoRtn(slot, nullptr, s.proc.get());
    ASSERT_EQ(s.proc->soRtns[slot - 1], Empty(slot)) << "slot " << slot;
  }
}

TEST_F(Boundary, LaterCallsReplaceEarlierValues) {
  Stream s({});
  VwSetSoRtn(EWP_SLOT_MARK_END, RoutineA(), s.proc.get());
  VwSetSoRtn(EWP_SLOT_MARK_END, RoutineB(), s.proc.get());
  VwSetUser(1, 2, s.proc.get());
  VwSetUser(3, 4, s.proc.get());
  EXPECT_EQ(s.proc->soRtns[EWP_SLOT_MARK_END - 1], RoutineB());
  EXPECT_EQ(s.proc->user1, 3u);
  EXPECT_EQ(s.proc->user2, 4u);
}

TEST_F(Boundary, WiringReplacesRoutinesInstalledBeforeIt) {
  ProcPtr p = AllocProc();
  ASSERT_NE(p, nullptr);
  VwSetSoRtn(1, RoutineA(), p.get());
  VwSetSoRtn(102, RoutineB(), p.get());
  MemoryFile file({}, EWP_READ_SIZE);
  for (int round = 0; round < 2; ++round) { // a second VwLocalUp empties the table again
    LocalInput *input = nullptr;
    VwLocalUp(&file.slots, &input, p.get());
    for (int slot = 1; slot <= EWP_ROUTINE_SLOTS; ++slot)
      ASSERT_EQ(p->soRtns[slot - 1], Empty(slot)) << "round " << round << " slot " << slot;
    HostFile *back = nullptr;
    VwLocalDown(input, &back);
    // Installed after the input is released, so the second round starts with a filled slot and
    // shows that a repeated wiring really empties it.
    VwSetSoRtn(EWP_SLOT_CHAR_OUT, RoutineA(), p.get());
  }
}

// Each slot the filter calls, called as the filter calls it. Where the type
// of a call is checked (WebAssembly traps on a mismatch) this also shows
// that an empty slot holds a routine of the slot's own type.
struct TypedCall {
  int slot;
  // A plain function pointer is enough, because the lambdas in the table capture nothing and
  // convert to one.
  std::int32_t (*call)(SoRoutine routine);
};

template <typename Fn>
Fn As(SoRoutine r) {
  // Calling through a function type other than the routine's own is undefined, so the type chosen
  // in kTypedCalls must be the one that belongs to the slot.
  return reinterpret_cast<Fn>(r);
}

// It lives at namespace scope so that a lambda without captures can take its address.
const TabStopRecord kStop = {EWP_TAB_DECIMAL, '.', 0, 288};

const TypedCall kTypedCalls[] = {
    {EWP_SLOT_CHAR_OUT, [](SoRoutine r) { return As<CharOutFn>(r)('A', 1, 2); }},
    {EWP_SLOT_SPECIAL_OUT, [](SoRoutine r) { return As<SpecialOutFn>(r)(EWP_SPECIAL_TAB, 1, 2); }},
    {EWP_SLOT_CHAR_HEIGHT_OUT, [](SoRoutine r) { return As<CharHeightOutFn>(r)(24, 1, 2); }},
    {EWP_SLOT_TAB_STOP_OUT, [](SoRoutine r) { return As<TabStopOutFn>(r)(&kStop, 1, 2); }},
    {EWP_SLOT_BREAK_OUT,
     [](SoRoutine r) { return As<BreakOutFn>(r)(EWP_BREAK_PARAGRAPH, 0, 1, 2); }},
    {EWP_SLOT_SECTION_OUT, [](SoRoutine r) { return As<SectionOutFn>(r)(0, 0, 0, 1, 2); }},
    {EWP_SLOT_MARK_BEGIN,
     [](SoRoutine r) { return As<MarkBeginFn>(r)(EWP_MARK_ID, 2045, 0, 1, 2); }},
    {EWP_SLOT_MARK_END, [](SoRoutine r) { return As<MarkEndFn>(r)(EWP_MARK_ID, -1, 1, 2); }},
    {EWP_SLOT_FORMAT_OUT,
     [](SoRoutine r) { return As<FormatOutFn>(r)(EWP_FMT_INDENTS, 144, 0, 144, 1, 2); }},
};

// 0 everywhere: an empty BreakOut slot never asks a read to stop.
TEST_F(Boundary, EmptySlotsAnswerZeroThroughTheirOwnTypes) {
  // The two passes cover both ways a slot becomes empty: by the wiring in Stream, and by a null
  // routine after a real one.
  for (bool nulled : {false, true}) {
    SCOPED_TRACE(nulled ? "emptied with null" : "emptied by wiring");
    Stream s({});
    for (const TypedCall &c : kTypedCalls) {
      if (nulled) {
        VwSetSoRtn(c.slot, RoutineA(), s.proc.get());
        VwSetSoRtn(c.slot, nullptr, s.proc.get());
      }
      EXPECT_EQ(c.call(s.proc->soRtns[c.slot - 1]), 0) << "slot " << c.slot;
    }
  }
}

// ---- information items ----------------------------------------------------

struct InfoCase {
  std::uint32_t id;
  // The expected bytes in memory order, low byte first: 0x94, 0x02 stands for 0x0294, which is
  // 660.
  Bytes written;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InfoCase. Failures then name the id and not a dump of the struct's bytes.
void PrintTo(const InfoCase &c, std::ostream *os) { *os << "id 0x" << std::hex << c.id; }

class GetInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(GetInfo, WritesExactlyTheAnswer) {
  const InfoCase &c = GetParam();
  std::array<std::uint8_t, 32> buffer;
  buffer.fill(kGuard);
  EXPECT_EQ(VwGetInfo(buffer.data(), c.id), 1);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.written.size()), c.written);
  // The rest of the 32 bytes must still be guard bytes: 30 of them after a two-byte answer, 28
  // after a four-byte one.
  EXPECT_EQ(Bytes(buffer.begin() + c.written.size(), buffer.end()),
            Bytes(buffer.size() - c.written.size(), kGuard));
}

// The id 12 constant is ours: its bytes spell "EWP3".
INSTANTIATE_TEST_SUITE_P(
    FixedItems, GetInfo,
    ::testing::Values(InfoCase{1, {0x94, 0x02}}, InfoCase{2, {0xA0, 0x02}},
                      InfoCase{3, {0x00, 0x00}}, InfoCase{4, {0x90, 0x01}},
                      InfoCase{5, {0xB8, 0x01}}, InfoCase{6, {0x01, 0x00}},
                      InfoCase{7, {0x16, 0x04}}, InfoCase{10, {0x00, 0x00}},
                      InfoCase{11, {0x00, 0x00}}, InfoCase{12, {'E', 'W', 'P', '3'}},
                      InfoCase{13, {0x00, 0x00, 0x00, 0x00}},
                      // The id is a 16-bit value; the high half of its word is ignored.
                      InfoCase{0x10001, {0x94, 0x02}}, InfoCase{0xFFFF0007, {0x16, 0x04}}));

TEST(GetInfoUnknown, AnswersZeroAndWritesNothing) {
  // These are the values next to the known range and words whose low half falls outside it:
  // 0x10000 counts as 0 and 0xFFFF000E as 14.
  for (std::uint32_t id : {0u, 14u, 15u, 0xFFu, 0x100u, 0xFFFFu, 0x10000u, 0xFFFF000Eu}) {
    std::array<std::uint8_t, 32> buffer;
    buffer.fill(kGuard);
    EXPECT_EQ(VwGetInfo(buffer.data(), id), 0) << "id " << id;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](auto b) { return b == kGuard; }))
        << "id " << id;
  }
}

// size counts the terminating NUL and must stay below the 32 bytes of the buffer, because the byte
// after the text is checked too.
std::string InfoText(std::uint32_t id, std::size_t size) {
  std::array<char, 32> buffer;
  buffer.fill(static_cast<char>(kGuard));
  EXPECT_EQ(VwGetInfo(buffer.data(), id), 1);
  EXPECT_EQ(buffer[size - 1], '\0') << "id " << id;
  EXPECT_EQ(static_cast<std::uint8_t>(buffer[size]), kGuard) << "id " << id;
  // The length is passed explicitly, so a NUL inside the text would stay in the string and fail
  // the caller's checks, where a plain C string would be cut there.
  return std::string(buffer.data(), size - 1);
}

// The range from + n must lie within the string. Both callers assert the length first, since
// nothing is checked here.
bool AllDigits(const std::string &s, std::size_t from, std::size_t n) {
  return std::all_of(s.begin() + from, s.begin() + from + n,
                     [](char c) { return c >= '0' && c <= '9'; });
}

TEST(GetInfoBuildTexts, DateIsMonthDayYear) {
  const std::string date = InfoText(EWP_INFO_BUILD_DATE, EWP_BUILD_DATE_SIZE);
  ASSERT_EQ(date.size(), 11u) << date;
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::size_t month = kMonths.find(date.substr(0, 3));
  // The remainder rules out matches that straddle two names: "nFe" is found at position 2, which
  // is no multiple of 3.
  EXPECT_TRUE(month != std::string::npos && month % 3 == 0) << date;
  EXPECT_EQ(date[3], ' ') << date;
  // The day: two characters, a space before a single digit, 1 to 31.
  EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) << date;
  EXPECT_TRUE(AllDigits(date, 5, 1)) << date;
  // A leading space counts as zero tens, so " 7" gives 7 and "31" gives 31. The range check then
  // rejects 0 and 32 to 39, which the character checks let through.
  const int day = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
  EXPECT_TRUE(day >= 1 && day <= 31) << date;
  EXPECT_EQ(date[6], ' ') << date;
  EXPECT_TRUE(AllDigits(date, 7, 4)) << date;
  // A second call must give the same text, which rules out one worked out afresh from the clock.
  EXPECT_EQ(InfoText(EWP_INFO_BUILD_DATE, EWP_BUILD_DATE_SIZE), date) << "fixed at build time";
}

TEST(GetInfoBuildTexts, TimeIsHoursMinutesSeconds) {
  const std::string time = InfoText(EWP_INFO_BUILD_TIME, EWP_BUILD_TIME_SIZE);
  ASSERT_EQ(time.size(), 8u) << time;
  EXPECT_TRUE(AllDigits(time, 0, 2) && AllDigits(time, 3, 2) && AllDigits(time, 6, 2)) << time;
  EXPECT_EQ(time[2], ':') << time;
  EXPECT_EQ(time[5], ':') << time;
  EXPECT_LT(std::stoi(time.substr(0, 2)), 24) << time;
  EXPECT_LT(std::stoi(time.substr(3, 2)), 60) << time;
  EXPECT_LT(std::stoi(time.substr(6, 2)), 61) << time; // a leap second
  EXPECT_EQ(InfoText(EWP_INFO_BUILD_TIME, EWP_BUILD_TIME_SIZE), time) << "fixed at build time";
}

} // namespace
