// What an output path names, which decides how it may be written: a new
// name or a regular file is replaced (or rewritten, when it has several
// names), anything else is written straight through.
#pragma once

#include <cstdint>
#include <string>

namespace ewphost {

struct OutputTarget {
  enum class Kind {
    New,     // nothing there yet
    Regular, // a regular file
    Other,   // a device, a FIFO, a pipe, standard output, NUL, CON
  };
  Kind kind = Kind::New;
  // Where the file is: a link is followed to its target, which is what gets
  // replaced while the link stays. For Other, the path as given.
  std::string path;
  // For Regular: the file's names (hard links), its permission bits (on
  // Windows its attributes) and owner.
  uint32_t links = 1;
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
};

// Finds what the UTF-8 `destination` names. False, with the reason, when it
// cannot be told or cannot be an output (a directory, a loop of links).
bool InspectOutput(const std::string &destination, OutputTarget *target, std::string *error);

// Whether two output paths (UTF-8) would write one file: the same regular
// file (links followed), or for names not there yet the same place, as the
// file system compares names. A device named twice is written twice.
bool SameOutput(const std::string &a, const std::string &b);

} // namespace ewphost
