// The inline markup of a paragraph in the composer's description format
// (host/document/composer.md): text, tabs, attributes, marks, runs and codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/document/composer.h"

namespace ewphost::compose {

// Parses the inline markup of a paragraph (UTF-8, characters mapped to code
// page 437); false with the reason in *error.
bool ParseInline(std::string_view markup, std::vector<Inline> *out, std::string *error);

// A paragraph from markup, for tests and programs; throws
// std::invalid_argument for bad markup.
Paragraph Para(std::string_view markup, int indent = 0);

} // namespace ewphost::compose
