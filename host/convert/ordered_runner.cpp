#include "host/convert/ordered_runner.h"

#include <algorithm>

namespace ewphost {

namespace {

// Past about eight threads a batch of small documents gets slower, not
// faster: each document still costs the process a mapping of its own (the
// filter's input block, mapped and unmapped with a guard page) and a file
// created and renamed, and more threads only wait longer on the process's
// address-space lock and flush more processors' address caches at every
// unmap. On 15 cores, 10,000 documents of about 1.5 KB took 0.55 s with 8
// threads and 0.66 s with 15; 60 documents of 1 MiB, where the decoding
// dominates, 0.045 s and 0.041 s. More are had with -j.
constexpr unsigned kMostDefaultThreads = 8;

} // namespace

unsigned DefaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : std::min(n, kMostDefaultThreads);
}

} // namespace ewphost
