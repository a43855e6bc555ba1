// Why the last system call failed, in the system's own words.
#pragma once

#include <string>

namespace ewphost {

// The text of the last failed system call: errno's, and on Windows
// GetLastError's.
std::string LastSystemError();

} // namespace ewphost
