// The filter linked into the test binary, and the fixture that holds every
// test to the heap's rules: no block left behind, no armed fault outliving
// its test.
#pragma once

#include "host/core/filter_api.h"

#include <gtest/gtest.h>

namespace ewptest {

// The linked filter, through its entry table.
const ewphost::FilterApi &LinkedApi();

class HeapCheckedTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

} // namespace ewptest
