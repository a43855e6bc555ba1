// Text in HTML: &, <, > and " as their entities, every other byte (each byte
// of a multi-byte UTF-8 character too) as itself. The HTML writer and the
// viewer page's writer escape with it.
#pragma once

#include <string>
#include <string_view>

namespace ewphost {

// Appends `text` escaped to `out`.
void AppendEscaped(std::string &out, std::string_view text);

// Appends `text` escaped, every space that follows a space (or comes first,
// `*afterSpace` true) as a no-break space; `*afterSpace` is left saying
// whether the text ended with a space.
void AppendEscapedProse(std::string &out, std::string_view text, bool *afterSpace);

} // namespace ewphost
