// The inputs of ewpconv: files, and standard input, which the filter reads
// from a scratch copy.
#pragma once

#include <memory>
#include <string>

#include "host/core/host_file.h"

namespace ewpconv {

// The input named on the command line ("-": standard input); null with the
// reason in *error.
std::unique_ptr<ewphost::StdioFile> OpenInput(const std::string &input, std::string *error);

// The document's title: its file name, or "stdin".
std::string TitleOf(const std::string &input);

} // namespace ewpconv
