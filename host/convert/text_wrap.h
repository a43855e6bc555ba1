// Breaking a line of monospace text to a width, and filling a broken line out
// to it. Text is well-formed UTF-8 (as everything the listener hands on);
// every character takes one column (tab_layout.h).
//
// A line breaks at a run of spaces: the spaces go, what follows starts the
// next line. Only spaces at or after `floor` (a byte offset) count, so that
// what a tab laid out before it is never split. A word too long for the width
// is broken inside only where the caller allows it (`hard`); otherwise the line
// runs on to the first space after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ewphost {

struct LineBreak {
  size_t keep = 0;   // bytes of the line that stay on it (trailing spaces gone)
  size_t resume = 0; // where the next line's text begins
  bool atSpace = false;
};

// Where `line`, which starts at column `start`, breaks so that it ends by
// column `edge` (exclusive); `found` false when it fits, or when it cannot
// break at all.
struct BreakSearch {
  bool found = false;
  LineBreak at;
};
BreakSearch FindBreak(std::string_view line, int32_t start, int32_t edge, size_t floor, bool hard);

// `line` (which takes `columns` columns) widened to `target` columns by
// adding spaces to the runs of spaces after `floor`, spread evenly, the
// runs further right taking the extra ones first. A line without such a run
// is returned as it is.
std::string Justify(std::string_view line, int32_t columns, int32_t target, size_t floor);

// The words of `text` filled into lines of at most `width` columns (a longer
// word is a line of its own, broken at the width).
std::vector<std::string> FillWords(std::string_view text, int32_t width);

} // namespace ewphost
