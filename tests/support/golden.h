// Golden files under tests/golden/: the expected output of a test, kept in
// the source tree and reviewed by hand when it changes.
//
// With EWP_UPDATE_GOLDEN=1 in the environment, ExpectGolden writes what the
// test produced over the golden file and fails, so that a regenerated file is
// never taken as passing before someone has read it.
#pragma once

#include <string>

namespace ewptest {

// The path of tests/golden/<name> in the source tree this binary was built from.
std::string GoldenPath(const std::string &name);

// Expects `actual` to equal the golden file's contents, byte for byte.
void ExpectGolden(const std::string &name, const std::string &actual);

} // namespace ewptest
