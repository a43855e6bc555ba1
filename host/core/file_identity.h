// Telling whether two names reach the same file, so that a tool never writes
// over a file it is reading: by the file itself (device and inode; volume
// serial and file index on Windows), whatever the names, links or case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ewphost {

struct FileIdentity {
  // Zero where the system did not tell the volume (Wine, for a handle a
  // Unix shell opened): then the file's index alone decides.
  static constexpr uint64_t kUnknownVolume = 0;
  uint64_t volume = kUnknownVolume;
  uint64_t index = 0;
  friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
  bool SameFileAs(const FileIdentity &other) const {
    return index == other.index &&
           (volume == other.volume || volume == kUnknownVolume || other.volume == kUnknownVolume);
  }
};

// The identity of the regular file `path` (UTF-8) reaches, links followed;
// none when it reaches nothing or something other than a regular file (a
// device or a pipe is no file's contents to destroy).
std::optional<FileIdentity> RegularFileIdentity(const std::string &path);

enum class StandardStream { Input, Output };
// The identity of the regular file a standard stream is redirected to.
std::optional<FileIdentity> RegularFileIdentity(StandardStream stream);

// A form of a file name that is equal for two names the file system takes
// for the same: the name itself, and on Windows its upper case.
std::string FileNameKey(const std::string &name);

// The files a run reads, each under the name the user gave it.
class InputFiles {
public:
  void Add(const std::string &name, std::optional<FileIdentity> identity);
  // The name of the input that `identity` is, if it is one.
  const std::string *Find(const std::optional<FileIdentity> &identity) const;
  // The name of the input that the regular file `path` reaches is, if any.
  const std::string *FindPath(const std::string &path) const;

private:
  struct Input {
    std::string name;
    FileIdentity identity;
  };
  std::vector<Input> inputs_;
};

} // namespace ewphost
