#include "support/scratch_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace ewptest {
namespace {

long ProcessId() {
#if defined(_WIN32)
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

// The folder lives as long as the process; a folder left by an earlier
// process of the same id is taken over (its files are truncated on open).
class ScratchFolder {
public:
  ScratchFolder()
      : path_(std::filesystem::path(::testing::TempDir()) /
              ("ewpfilter-tests-" + std::to_string(ProcessId()))) {
    std::error_code ec;
    std::filesystem::create_directories(path_, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

const ScratchFolder &Folder() {
  static const ScratchFolder folder;
  return folder;
}

} // namespace

std::string ScratchPath(const std::string &name) { return (Folder().path() / name).string(); }

std::FILE *OpenScratchFile() {
  static std::atomic<unsigned> next{0};
  const std::string path = ScratchPath("scratch-" + std::to_string(next++));
#if defined(_WIN32)
  // 'D': the C runtime deletes the file when the stream is closed.
  return std::fopen(path.c_str(), "w+bD");
#else
  std::FILE *f = std::fopen(path.c_str(), "w+b");
  if (f)
    std::remove(path.c_str()); // the open stream keeps the file until closed
  return f;
#endif
}

std::FILE *OpenScratchFile(const std::vector<uint8_t> &bytes) {
  std::FILE *f = OpenScratchFile();
  if (!f)
    return nullptr;
  // An empty vector's data() may be null, which fwrite must not be given.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (!written || std::fflush(f) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

} // namespace ewptest
