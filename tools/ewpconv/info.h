// What ewpconv tells of the filter and of documents: --info and --version.
#pragma once

#include <string>

#include "host/core/filter_api.h"
#include "tools/ewpconv/options.h"

namespace ewpconv {

// The filter library's own information: its format, kind, file kind ids
// and build.
void PrintFilterInfo(const ewphost::FilterApi &api, const std::string &path);

// Whether the filter accepts `input`, where its first record is and how many
// records, paragraphs and characters it holds; the exit status.
int PrintDocumentInfo(const ewphost::FilterApi &api, const std::string &input);

// The converter's version, and the filter library it loads with its build.
int PrintVersion(const Options &o);

} // namespace ewpconv
