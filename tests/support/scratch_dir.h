// A folder of a test's own in the process's scratch folder, named after the
// test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

namespace ewptest {

class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::filesystem::path &path() const { return path_; }
  // `name` inside the folder, as the UTF-8 string the host code takes.
  std::string File(const std::string &name) const;

private:
  std::filesystem::path path_;
};

// The UTF-8 form of a path, and a file's contents (empty when unreadable);
// writing makes the folders on the way.
std::string Utf8(const std::filesystem::path &path);
std::string Contents(const std::filesystem::path &path);
void WriteContents(const std::filesystem::path &path, const std::string &text);

} // namespace ewptest
