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

#include "host/convert/prose_break.h"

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
// How the characters of a line lie in its bytes: UTF-8, or a byte each (the
// document's own bytes, not yet converted, every one a character).
enum class LineBytes : uint8_t { Utf8, Characters };

// FindBreak for a line longer than `room`, the columns from `start` to
// `edge`, a byte at a time.
BreakSearch FindBreakByBytes(std::string_view line, size_t room, size_t floor, bool hard,
                             LineBytes bytes = LineBytes::Utf8);
// In line, as the writer asks it for every line it wraps: a line of prose
// is mostly settled by the search of prose_break.h, where the target has it.
// Given a line of LineBytes::Characters, what it gives for the line's UTF-8,
// in characters rather than bytes.
inline BreakSearch FindBreak(std::string_view line, int32_t start, int32_t edge, size_t floor,
                             bool hard, LineBytes bytes = LineBytes::Utf8) {
  // A character takes a byte at least, so a line no longer in bytes than the
  // room left fits.
  const size_t room = edge > start ? static_cast<size_t>(edge - start) : 0;
  if (line.size() <= room)
    return {};
#if defined(__SSE2__)
  const prose_break::Settled quick = bytes == LineBytes::Utf8
                                         ? prose_break::FindProseBreak(line, room, floor)
                                         : prose_break::FindProseBreakOfBytes(line, room, floor);
  if (quick.what == prose_break::Settled::What::Fits)
    return {};
  if (quick.what == prose_break::Settled::What::Breaks)
    return {true, {quick.keep, quick.resume, true}};
#endif
  return FindBreakByBytes(line, room, floor, hard, bytes);
}

// `line` (which takes `columns` columns) widened to `target` columns by
// adding spaces to the runs of spaces after `floor`, spread evenly, the
// runs further right taking the extra ones first. A line without such a run
// is returned as it is.
std::string Justify(std::string_view line, int32_t columns, int32_t target, size_t floor);

// The words of `text` filled into lines of at most `width` columns (a longer
// word is a line of its own, broken at the width).
std::vector<std::string> FillWords(std::string_view text, int32_t width);

} // namespace ewphost
