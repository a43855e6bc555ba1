// The composer's text description format (host/composer.md describes it):
// one directive a line, parsed into a Document.
#pragma once

#include <cstddef>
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

// Parses a whole description; false with "line N: reason" in *error.
bool ParseDescription(std::string_view text, Description *out, std::string *error);

// Parses the inline markup of a paragraph (UTF-8, characters mapped to code
// page 437); false with the reason in *error.
bool ParseInline(std::string_view markup, std::vector<Inline> *out, std::string *error);

// A paragraph from markup, for tests and programs; throws
// std::invalid_argument for bad markup.
Paragraph Para(std::string_view markup, int indent = 0);

// Composes a description (truncation applied); false with the reason.
bool ComposeDescription(std::string_view text, std::vector<uint8_t> *bytes, std::string *error);

} // namespace ewphost::compose
