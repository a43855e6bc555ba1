// Files a test writes for itself. The test executable runs as several
// processes at once (shards under Wine, one process per test natively), and
// other builds on the same machine run the same tests: a name in the shared
// temporary folder, or the C runtime's own tmpfile() (which under Wine names
// its files from a counter every process starts afresh), lets one test read
// another's bytes. Every name here lies in a folder of this process's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ewptest {

// A path in this process's scratch folder; `name` must be unique within the
// process. The folder is made on first use and removed at exit.
std::string ScratchPath(const std::string &name);

// A new, empty file opened for reading and writing, deleted when closed, as
// std::tmpfile() promises. Null if it cannot be made.
std::FILE *OpenScratchFile();

// A scratch file holding `bytes`, positioned at its end.
std::FILE *OpenScratchFile(const std::vector<uint8_t> &bytes);

} // namespace ewptest
