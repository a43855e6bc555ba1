// The composer's text description format (host/document/composer.md
// describes it): one directive a line, parsed into a Document; the markup of
// a paragraph is inline_markup.h's.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/composer.h"

namespace ewphost::compose {

struct Description {
  Document document;
  // Cut the written document to this many bytes (a damaged sample).
  std::optional<size_t> truncate;
};

// Reads a description line by line and hands on each block as soon as it
// is complete, so that a description of any size takes a fixed amount of
// memory (a paragraph is held until the directive after it).
class DescriptionReader {
public:
  // Takes each block in order; false with the reason stops the reading,
  // and the reader puts the line of the block before the reason.
  using BlockHandler = std::function<bool(Block &&block, std::string *error)>;

  explicit DescriptionReader(BlockHandler onBlock);
  ~DescriptionReader();
  DescriptionReader(const DescriptionReader &) = delete;
  DescriptionReader &operator=(const DescriptionReader &) = delete;

  // One line, its line end taken off; false with "line N: reason".
  bool Line(std::string_view line, std::string *error);
  // After the last line: hands on the paragraph still open.
  bool Finish(std::string *error);

  // The `document` settings (its blocks stay empty). They come before
  // everything else, so they are final by the time the first block arrives.
  const Description &settings() const { return settings_; }

private:
  class Parser;
  Description settings_;
  std::unique_ptr<Parser> parser_;
};

// Composes the description read line by line from `in` into `sink`, in a
// fixed amount of memory whatever its size. `onSettings` gets the document
// settings once they are final, before the sink receives anything. False
// with the reason: a description error or a model no document can hold
// ("line N: ...", N the line of the block), or kReadError.
inline constexpr std::string_view kReadError = "read error";
bool ComposeStream(std::istream &in, ComposeSink &sink,
                   const std::function<void(const Description &)> &onSettings,
                   std::string *error);

// Parses a whole description; false with "line N: reason" in *error.
bool ParseDescription(std::string_view text, Description *out, std::string *error);

// Composes a description (truncation applied); false with the reason.
bool ComposeDescription(std::string_view text, std::vector<uint8_t> *bytes, std::string *error);

} // namespace ewphost::compose
