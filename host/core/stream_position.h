// Positions in a C stream as 64-bit numbers on every platform: a long is 32
// bits on Windows, where fseek and ftell would stop at 2 GiB.
#pragma once

#include <cstdint>
#include <cstdio>

namespace ewphost {

// As fseek: 0 on success.
int SeekStream(std::FILE *stream, int64_t offset, int whence);
// As ftell: -1 on failure.
int64_t TellStream(std::FILE *stream);

} // namespace ewphost
