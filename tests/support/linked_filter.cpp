/*
 * Builds the filter's function table once, on first use, and fails a fixture test that ends with a
 * nonzero live heap count.
 */
#include "support/linked_filter.h"

#include "platform/heap_faults.h"

namespace ewptest {

namespace faults = ewp::platform::faults;

const ewphost::FilterApi &LinkedApi() {
  static const ewphost::FilterApi api = ewphost::FromEntryTable(&VwGetRtns);
  return api;
}

void HeapCheckedTest::SetUp() {
  faults::Clear();
  faults::ResetCounts();
}

void HeapCheckedTest::TearDown() {
  faults::Clear();
  EXPECT_EQ(faults::Counts().live, 0) << "heap blocks left allocated";
}

} // namespace ewptest
