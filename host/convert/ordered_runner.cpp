#include "host/convert/ordered_runner.h"

namespace ewphost {

unsigned DefaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

} // namespace ewphost
