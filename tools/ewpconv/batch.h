// ewpconv's batches: several inputs, folder trees or a list of files.
#pragma once

#include "host/core/filter_api.h"
#include "tools/ewpconv/options.h"

namespace ewpconv {

// Converts the inputs on -j threads, each input's messages (and output to
// standard output) told in input order, a report line for each with
// --report; the exit status of the worst.
int RunBatchOf(const ewphost::FilterApi &api, const Options &o);

} // namespace ewpconv
