// The output formats, with their names as the command line takes them and
// the extensions of their output files.
#pragma once

#include <cstdint>
#include <string_view>

namespace ewphost {

enum class Format : uint8_t { Text, Html, Markdown, Json, Raw };

// Format names as the command line takes them, and output file extensions.
struct FormatInfo {
  Format format;
  std::string_view name;
  std::string_view extension; // with its dot
};
inline constexpr FormatInfo kFormats[] = {
    {Format::Text, "text", ".txt"},
    {Format::Html, "html", ".html"},
    {Format::Markdown, "markdown", ".md"},
    {Format::Json, "json", ".json"},
    {Format::Raw, "raw", ".trace"},
};

} // namespace ewphost
