// The command line of ewpconv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/convert/formats.h"
#include "host/convert/writer.h"
#include "host/core/charset.h"

namespace ewpconv {

using ewphost::Charset;
using ewphost::Format;
using ewphost::FormatInfo;

inline constexpr std::string_view kDefaultMatch = "*.ewp";
inline constexpr unsigned kMaxJobs = 256;

struct Options {
  Format format = Format::Text;
  Charset charset = ewphost::kDefaultCharset;
  int32_t width = ewphost::kDefaultTextWidth;
  std::optional<std::string> output;
  std::optional<std::string> filter;
  bool info = false;
  bool strict = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> inputs;
  // Batches.
  bool recursive = false;
  std::string match = std::string(kDefaultMatch);
  std::optional<std::string> filesFrom;
  bool nulSeparated = false;
  std::optional<unsigned> jobs;
  bool quiet = false;
  std::optional<std::string> report;

  // Whether the inputs are converted as a batch (in parallel, reported).
  bool batch() const { return recursive || filesFrom || jobs || report || inputs.size() > 1; }
};

// The name and output extension of a format.
const FormatInfo &InfoOf(Format format);

// How the documents of one run follow one another on standard output.
struct StreamJoin {
  Format format;
  bool joinable;              // an HTML page or a JSON value holds one document
  std::string_view separator; // written between two documents
};
const StreamJoin &JoinOf(Format format);

// Parses the arguments; false with the reason in *error.
bool ParseArguments(const std::vector<std::string> &args, Options *o, std::string *error);

} // namespace ewpconv
