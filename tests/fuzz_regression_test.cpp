// The fuzz targets' inputs, replayed by the suite with each target's own
// check: every input that ever made a target fail (fuzz/regressions/<target>)
// and its seed corpus (fuzz/corpus/<target>). The stream target's inputs run
// once through the linked test build, whose heap layer can fail and counts
// blocks, and once through the shipped library as a host loads it.
#include "fuzz/convert_check.h"
#include "fuzz/stream_check.h"

#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "support/linked_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The committed inputs of one fuzz target: fuzz/regressions/<target> and
// fuzz/corpus/<target>.
std::vector<fs::path> Inputs(const char *target) {
  std::vector<fs::path> files;
  for (const char *dir : {"regressions", "corpus"}) {
    const fs::path path = fs::path(EWP_FUZZ_DIR) / dir / target;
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

std::string Name(const fs::path &file) {
  return file.parent_path().parent_path().filename().string() + "/" +
         file.parent_path().filename().string() + "/" + file.filename().string();
}

// Runs `check` over every committed input of `target`.
template <class Check> void Replay(const char *target, Check check) {
  const std::vector<fs::path> files = Inputs(target);
  ASSERT_FALSE(files.empty()) << "no " << target << " fuzz inputs under " << EWP_FUZZ_DIR;
  for (const fs::path &file : files) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ewphost::ReadFileBytes(file.string(), &bytes, &error)) << error;
    const std::vector<std::string> failures = check(bytes);
    std::string all;
    for (const std::string &f : failures)
      all += "\n  " + f;
    EXPECT_TRUE(failures.empty()) << Name(file) << ":" << all;
  }
}

TEST(FuzzReplay, StreamInputsKeepTheRulesInTheTestBuild) {
  const ewphost::FilterApi &api = ewptest::LinkedApi();
  Replay("stream",
         [&](const std::vector<uint8_t> &in) { return ewpcheck::CheckStream(api, in, true); });
}

TEST(FuzzReplay, StreamInputsKeepTheRulesInTheShippedLibrary) {
  std::string error;
  const auto library = ewphost::FilterLibrary::Load(EWPFILTER_LIBRARY_FILE, &error);
  ASSERT_TRUE(library) << error;
  Replay("stream", [&](const std::vector<uint8_t> &in) {
    return ewpcheck::CheckStream(library->api(), in, false);
  });
}

TEST(FuzzReplay, ConvertInputsKeepTheRules) {
  const ewphost::FilterApi &api = ewptest::LinkedApi();
  Replay("convert",
         [&](const std::vector<uint8_t> &in) { return ewpcheck::CheckConvert(api, in); });
}

// The checks of the converter's output catch what they are there for.
TEST(FuzzReplay, OutputChecksFindBadUtf8BadNestingAndBadJson) {
  EXPECT_EQ(ewpcheck::Utf8Problem("plain, \xC3\xA9, \xE2\x82\xAC, \xF0\x9F\x98\x80"), "");
  for (const char *bad :
       {"\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE2\x82"})
    EXPECT_NE(ewpcheck::Utf8Problem(bad), "") << bad;
  EXPECT_EQ(ewpcheck::HtmlNestingProblem("<!DOCTYPE html><p class=\"x\">a<br><b>b</b></p><hr>"),
            "");
  for (const char *bad : {"<p><b>a</p></b>", "<p>a", "</p>", "<p>1 < 2</p>", "<p"})
    EXPECT_NE(ewpcheck::HtmlNestingProblem(bad), "") << bad;
  EXPECT_EQ(ewpcheck::JsonProblem("{\"a\":[1,\"]}\\\"\"],\"b\":{}}\n"), "");
  for (const char *bad : {"{\"a\":[}\n", "[\"a]\n", "[1]]\n", "[1][2]\n", "[\"\x01\"]\n", ""})
    EXPECT_NE(ewpcheck::JsonProblem(bad), "") << bad;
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
