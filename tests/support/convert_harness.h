// Shared fixtures of the converter tests: documents composed from a
// description, converted through the linked filter in any format at any host
// read size, and random descriptions of the composer's whole model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/convert/formats.h"
#include "host/convert/listener.h"
#include "host/convert/writer.h"
#include "host/core/charset.h"
#include "host/document/composer.h"

namespace ewptest {

// The document a description composes to (truncation applied); fails the
// test on a bad description.
std::vector<std::uint8_t> Compose(std::string_view description);
// The same with the composer's account of the records it wrote.
ewphost::compose::Composed ComposeModel(const std::string &description);

struct Conversion {
  std::string output;
  ewphost::ListenerStats stats; // not filled for Format::Raw
};

// Converts `document` as ewpconv does, each host Read placing at most
// `readSize` bytes (0: all that is asked for).
Conversion Convert(const std::vector<std::uint8_t> &document, ewphost::Format format,
                   std::uint32_t readSize = 0, ewphost::Charset charset = ewphost::kDefaultCharset,
                   std::int32_t textWidth = ewphost::kDefaultTextWidth);

// The output of a description at every host read size; the test fails unless
// all of them agree.
std::string ConvertAtEveryReadSize(std::string_view description, ewphost::Format format);

// A description of a random document: rulers with every kind of tab stop,
// paragraphs of words, tabs, runs, attributes, marks and page breaks inside
// and between paragraphs, blank lines and indents. Always composes.
std::string RandomDescription(std::uint32_t seed);

} // namespace ewptest
