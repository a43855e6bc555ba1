/*
 * Gives a test its own folder for as long as a ScratchDir lives, with helpers that read and write
 * whole files in binary, so that line ends pass unchanged.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <iterator>

#include "host/core/utf8_path.h"
#include "support/scratch_file.h"

namespace ewptest {

ScratchDir::ScratchDir() {
  // Inside this process's scratch folder; the counter keeps apart two
  // folders of one test.
  static std::atomic<unsigned> next{0};
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "dir-" + std::to_string(next++);
  // Null when no test is running; the name is then the counter alone, as in dir-0.
  if (test)
    name += std::string("-") + test->test_suite_name() + "-" + test->name();
  // A parameterised test's names hold slashes, which would nest folders: dir-0-A/B-C/1 becomes
  // dir-0-A_B-C_1.
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
      c = '_';
  path_ = ScratchPath(name);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // With an error code, a removal that fails does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::File(const std::string &name) const { return Utf8(path_ / name); }

std::string Utf8(const std::filesystem::path &path) { return ewphost::Utf8FromPath(path); }

std::string Contents(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteContents(const std::filesystem::path &path, const std::string &text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

} // namespace ewptest
