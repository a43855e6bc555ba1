// Text in HTML: &, <, > and " as their entities, every other byte (each byte
// of a multi-byte UTF-8 character too) as itself. The HTML writer and the
// viewer page's writer escape with it.
#pragma once

#include <string>
#include <string_view>

namespace ewphost {

// Appends `text` escaped to `out`.
void AppendEscaped(std::string &out, std::string_view text);

} // namespace ewphost
