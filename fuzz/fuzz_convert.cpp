// libFuzzer target over the converter: the input's first byte picks the
// output format and character set, the rest is the document; CheckConvert
// says what the conversion must keep. A broken rule is printed and ends the
// run as a crash, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz/convert_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const ewphost::FilterApi api = ewphost::FromEntryTable(&VwGetRtns);
  const auto failures = ewpcheck::CheckConvert(api, std::span<const uint8_t>(data, size));
  if (failures.empty())
    return 0;
  for (const std::string &f : failures)
    std::fprintf(stderr, "fuzz_convert: %s\n", f.c_str());
  std::abort();
}
