// The entry table: what VwGetRtns writes for each table size a host gives.
#include "ewpfilter/ewpfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Entries have different signatures, so they are cast to one pointer type to be stored and
// compared; nothing here calls through the result.
template <typename Fn> VwEntry Entry(Fn fn) { return reinterpret_cast<VwEntry>(fn); }

// Differs from null, so an entry written as null can be told from one left untouched.
const VwEntry kSentinel = reinterpret_cast<VwEntry>(std::uintptr_t{0x5E5E5E5E});
// Larger than the 22 entries written at most, so a write past the end lands in sentinels and shows
// up, even for count 0xFFFF.
constexpr int kTableRoom = 40;

// Position is the table index: the two nulls are entries 15 and 16, which must be overwritten with
// null, not skipped.
std::vector<VwEntry> AlwaysWritten() {
  return {Entry(&VwStreamOpen),
          Entry(&VwStreamSection),
          Entry(&VwStreamRead),
          Entry(&VwStreamTell),
          Entry(&VwStreamSeek),
          Entry(&VwGetInfo),
          Entry(&VwGetData),
          Entry(&VwSetData),
          Entry(&VwLocalUp),
          Entry(&VwLocalDown),
          Entry(&VwAllocProc),
          Entry(&VwFreeProc),
          Entry(&VwSetUser),
          Entry(&VwSetSoRtn),
          Entry(&VwStreamClose),
          nullptr,
          nullptr,
          Entry(&VwStreamReadRecord)};
}

struct CountCase {
  std::uint32_t count;
  int written; // entries written: 18, 19 or 22
};

// GoogleTest finds this overload by argument type; hex shows the low half at once, as in 0x10012,
// where 0x12 is 18.
void PrintTo(const CountCase &c, std::ostream *os) { *os << "count 0x" << std::hex << c.count; }

class GetRtns : public ::testing::TestWithParam<CountCase> {};

TEST_P(GetRtns, WritesTheEntriesTheCountAllows) {
  const CountCase c = GetParam();
  std::vector<VwEntry> table(kTableRoom, kSentinel);
  VwGetRtns(table.data(), c.count);

  // Whatever is not overlaid below stays a sentinel and must be untouched in the real table.
  std::vector<VwEntry> expected(kTableRoom, kSentinel);
  const std::vector<VwEntry> always = AlwaysWritten();
  std::copy(always.begin(), always.end(), expected.begin());
  if (c.written > EWP_RTN_DO_SPECIAL)
    expected[EWP_RTN_DO_SPECIAL] = Entry(&VwDoSpecial);
  // With 22 written, the entries after VwDoSpecial up to index 21 must be null; with 18 or 19 the
  // loop adds nothing.
  for (int i = EWP_RTN_DO_SPECIAL + 1; i < c.written; ++i)
    expected[i] = nullptr;

  for (int i = 0; i < kTableRoom; ++i)
    EXPECT_EQ(table[i], expected[i]) << "entry " << i;
}

// The count is a 16-bit value: the high half of its word is ignored. A count
// below 18 still gets the 18 entries every host table has room for.
INSTANTIATE_TEST_SUITE_P(Counts, GetRtns,
                         ::testing::Values(CountCase{0, 18}, CountCase{17, 18}, CountCase{18, 18},
                                           CountCase{19, 19}, CountCase{20, 19}, CountCase{21, 19},
                                           CountCase{22, 22}, CountCase{30, 22},
                                           CountCase{0xFFFF, 22}, CountCase{0x10012, 18},
                                           CountCase{0xFFFF0013, 19}));

} // namespace
