// Writes a benchmark document to a file, for the benchmarks that run whole
// programs (bench/convert.sh):
//
//   ewpbench_compose KIND MIB FILE     a document of KIND of at least MIB MiB
//   ewpbench_compose text MIB FILE     CP437 plain text of exactly MIB MiB
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/documents.h"

namespace {

bool WriteFile(const char *path, const std::vector<std::uint8_t> &bytes) {
  std::FILE *f = std::fopen(path, "wb");
  if (f == nullptr)
    return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

int Usage() {
  std::fprintf(stderr, "usage: ewpbench_compose (KIND | text) MIB FILE\nkinds:");
  for (const ewpbench::KindInfo &k : ewpbench::kKinds)
    std::fprintf(stderr, " %s", k.name);
  std::fprintf(stderr, "\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  using namespace ewpbench;
  if (argc != 4)
    return Usage();
  const std::string what = argv[1];
  const long mib = std::strtol(argv[2], nullptr, 10);
  if (mib <= 0 || mib > 2048)
    return Usage();
  const std::size_t bytes = static_cast<std::size_t>(mib) * kMiB;

  std::vector<std::uint8_t> out;
  Kind kind;
  if (what == "text")
    out = MakePlainText(bytes);
  else if (KindByName(what, &kind))
    out = MakeDocument(kind, bytes).bytes;
  else
    return Usage();

  if (!WriteFile(argv[3], out)) {
    std::fprintf(stderr, "ewpbench_compose: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
