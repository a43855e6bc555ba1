// Documents that between them hold every structure the decoder knows: the
// header forms, every kind of line and record, rulers with every kind of
// ruler-line item, special records, every kind of text item, damaged and
// refused files, and documents of several buffers made by the composer. The
// seed corpus of the stream fuzz target is made of them, and the fault sweep
// runs over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ewpcheck {

struct NamedDocument {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<NamedDocument> SeedDocuments();

// The example documents (examples/*.ewp under `examplesDir`), sorted by name;
// none when the directory does not exist.
std::vector<NamedDocument> ExampleDocuments(const std::string &examplesDir);

} // namespace ewpcheck
