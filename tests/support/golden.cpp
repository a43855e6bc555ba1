#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ewptest {

std::string GoldenPath(const std::string &name) {
  // This file lies in tests/support/; the golden files in tests/golden/.
  std::string here = __FILE__;
  const std::size_t slash = here.find_last_of("/\\");
  const std::string support = here.substr(0, slash);
  const std::string tests = support.substr(0, support.find_last_of("/\\"));
  return tests + "/golden/" + name;
}

void ExpectGolden(const std::string &name, const std::string &actual) {
  const std::string path = GoldenPath(name);
  const char *update = std::getenv("EWP_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << actual;
    ADD_FAILURE() << "wrote " << path << " (" << actual.size()
                  << " bytes); review it line by line before taking it";
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no golden file " << path;
  std::ostringstream expected;
  expected << in.rdbuf();
  // Compared line by line first, so that a failure names the first line
  // that differs rather than printing two whole files.
  std::istringstream want(expected.str()), got(actual);
  std::string w, g;
  for (int line = 1;; ++line) {
    const bool moreWant = static_cast<bool>(std::getline(want, w));
    const bool moreGot = static_cast<bool>(std::getline(got, g));
    if (!moreWant && !moreGot)
      break;
    ASSERT_EQ(moreGot ? g : "<end of output>", moreWant ? w : "<end of golden file>")
        << path << " line " << line;
  }
  EXPECT_EQ(actual, expected.str()) << path;
}

} // namespace ewptest
