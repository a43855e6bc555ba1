// Where ewpconv finds the filter library it loads.
#pragma once

#include <string>

#include "tools/ewpconv/options.h"

namespace ewpconv {

// The library to load: --filter, $EWPFILTER_LIBRARY, or the first of the
// library names found beside the program (in a build tree, and on Windows,
// where the DLL is installed beside the executable), then in the library
// directory of an installed tree (bin/../lib).
std::string FilterPath(const Options &o);

} // namespace ewpconv
