// File name patterns for choosing the documents of a folder tree: `*` any
// run of characters, `?` one character, `[abc]`, `[a-z]` and `[!abc]` one of
// (or none of) a set, `\x` the character x itself. A pattern is matched
// against a file's name alone, never against its folders, and letters
// match in either case (ASCII), because old collections mix "LETTER.EWP"
// and "letter.ewp" freely.
#pragma once

#include <string_view>

namespace ewphost {

// Whether `name` matches `pattern` in full. A malformed set (a `[` with no
// closing `]`) stands for the `[` character itself.
bool GlobMatch(std::string_view pattern, std::string_view name);

} // namespace ewphost
