// libFuzzer target over the whole life of a stream: the input's first bytes
// are the host's plan (break answers, short reads, a failing host call or heap
// operation, places to return to), the rest is the document. Every rule that
// CheckStream finds broken is printed and ends the run as a crash, so that
// libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz/stream_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const ewphost::FilterApi api = ewphost::FromEntryTable(&VwGetRtns);
  const auto failures = ewpcheck::CheckStream(api, std::span<const uint8_t>(data, size), true);
  if (failures.empty())
    return 0;
  for (const std::string &f : failures)
    std::fprintf(stderr, "fuzz_stream: %s\n", f.c_str());
  std::abort();
}
