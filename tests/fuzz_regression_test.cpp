// The stream fuzz target's inputs, replayed by the suite with the target's own
// check: every input that ever made it fail (fuzz/regressions) and its seed
// corpus (fuzz/corpus). Once through the linked test build, whose heap layer
// can fail and counts blocks, and once through the shipped library as a host
// loads it.
#include "fuzz/stream_check.h"

#include "host/filter_api.h"
#include "host/host_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs() {
  std::vector<fs::path> files;
  for (const char *dir : {"regressions", "corpus"}) {
    const fs::path path = fs::path(EWP_FUZZ_DIR) / dir;
    if (!fs::is_directory(path))
      continue;
    for (const fs::directory_entry &e : fs::directory_iterator(path)) {
      if (e.is_regular_file() && e.path().filename().string().front() != '.')
        files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

void Replay(const ewphost::FilterApi &api, bool countHeap) {
  const std::vector<fs::path> files = Inputs();
  ASSERT_FALSE(files.empty()) << "no fuzz inputs under " << EWP_FUZZ_DIR;
  for (const fs::path &file : files) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ewphost::ReadFileBytes(file.string(), &bytes, &error)) << error;
    const std::vector<std::string> failures = ewpcheck::CheckStream(api, bytes, countHeap);
    std::string all;
    for (const std::string &f : failures)
      all += "\n  " + f;
    EXPECT_TRUE(failures.empty()) << file.parent_path().filename().string() << "/"
                                  << file.filename().string() << ":" << all;
  }
}

TEST(FuzzReplay, EveryInputKeepsTheRulesInTheTestBuild) {
  Replay(ewphost::FromEntryTable(&VwGetRtns), true);
}

TEST(FuzzReplay, EveryInputKeepsTheRulesInTheShippedLibrary) {
  std::string error;
  const auto library = ewphost::FilterLibrary::Load(EWPFILTER_LIBRARY_FILE, &error);
  ASSERT_TRUE(library) << error;
  Replay(library->api(), false);
}

// The plan in front of each input reads back as it was written, so that the
// corpus generator and the target agree on what a seed asks of the host.
TEST(FuzzReplay, PlansReadBackAsWritten) {
  using ewpcheck::FaultKind;
  const std::vector<uint8_t> document = {0, 0, 0, 6, 0, 0, 0x00, 0xFF, 0xFF, 0xFF};
  std::vector<ewpcheck::HostPlan> plans(4);
  plans[1].shortRead = 7;
  plans[1].fault = FaultKind::Tell;
  plans[1].faultAt = 256;
  plans[1].faultPersists = true;
  plans[2].fault = FaultKind::Lock;
  plans[2].faultAt = 4;
  plans[2].stopPattern = 0xA55A;
  plans[2].answerHighHalf = true;
  plans[3].fault = FaultKind::Read;
  plans[3].faultAt = 1;
  plans[3].resumeMask = 0x81;
  for (const ewpcheck::HostPlan &plan : plans) {
    const std::vector<uint8_t> input = ewpcheck::EncodeInput(plan, document);
    const ewpcheck::CheckInput back = ewpcheck::DecodeInput(input);
    EXPECT_TRUE(back.plan == plan);
    EXPECT_EQ(std::vector<uint8_t>(back.document.begin(), back.document.end()), document);
  }
  // Inputs shorter than the plan are documents of nothing under defaults.
  const uint8_t shortInput[] = {0x01, 0x02};
  const ewpcheck::CheckInput s = ewpcheck::DecodeInput(shortInput);
  EXPECT_EQ(s.plan.shortRead, 1u);
  EXPECT_EQ(s.plan.faultAt, 3u);
  EXPECT_TRUE(s.document.empty());
}

} // namespace
