// The list of inputs that --files-from reads: one path a line, or, for
// names that may hold line breaks (what `find -print0` gives), one path
// before each NUL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ewphost {

enum class ListSeparator : char { Line = '\n', Nul = '\0' };

// The paths in `text`. Empty entries are dropped; with Line, a carriage
// return before the line end belongs to the line end (lists made on
// Windows), and a last line without its end still counts.
std::vector<std::string> ParseFileList(std::string_view text, ListSeparator separator);

} // namespace ewphost
