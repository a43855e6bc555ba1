#include "host/core/glob_match.h"

#include <cstddef>

namespace ewphost {

namespace {

constexpr char kAnyRun = '*';
constexpr char kAnyOne = '?';
constexpr char kSetOpen = '[';
constexpr char kSetClose = ']';
constexpr char kSetNegate = '!';
constexpr char kSetRange = '-';
constexpr char kEscape = '\\';

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches the set that opens at pattern[at] against `c`. Returns the index
// past the set, or npos when the set is not closed (then `[` is literal).
size_t MatchSet(std::string_view pattern, size_t at, char c, bool *matched) {
  size_t i = at + 1;
  bool negate = false;
  if (i < pattern.size() && pattern[i] == kSetNegate) {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true; // a ']' right after the opening is a member
  const char folded = Fold(c);
  while (i < pattern.size() && (first || pattern[i] != kSetClose)) {
    first = false;
    char lo = pattern[i];
    if (lo == kEscape && i + 1 < pattern.size())
      lo = pattern[++i];
    char hi = lo;
    if (i + 2 < pattern.size() && pattern[i + 1] == kSetRange && pattern[i + 2] != kSetClose) {
      hi = pattern[i + 2];
      if (hi == kEscape && i + 3 < pattern.size())
        hi = pattern[++i + 2];
      i += 2;
    }
    const char flo = Fold(lo), fhi = Fold(hi);
    if ((folded >= flo && folded <= fhi) || (c >= lo && c <= hi))
      found = true;
    ++i;
  }
  if (i >= pattern.size())
    return std::string_view::npos;
  *matched = found != negate;
  return i + 1;
}

} // namespace

bool GlobMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  // Where to resume after the last `*`: the pattern past it, and the name
  // position it has swallowed up to. One star's backtracking is enough,
  // because a later star can absorb whatever an earlier one would have.
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == kAnyRun) {
        starP = ++p;
        starN = n;
        continue;
      }
      if (pc == kAnyOne) {
        ++p;
        ++n;
        continue;
      }
      if (pc == kSetOpen) {
        bool matched = false;
        const size_t next = MatchSet(pattern, p, name[n], &matched);
        if (next != std::string_view::npos) {
          if (matched) {
            p = next;
            ++n;
            continue;
          }
        } else if (name[n] == kSetOpen) {
          ++p;
          ++n;
          continue;
        }
      } else {
        char literal = pc;
        size_t width = 1;
        if (pc == kEscape && p + 1 < pattern.size()) {
          literal = pattern[p + 1];
          width = 2;
        }
        if (Fold(literal) == Fold(name[n])) {
          p += width;
          ++n;
          continue;
        }
      }
    }
    if (starP == std::string_view::npos)
      return false;
    p = starP;
    n = ++starN;
  }
  while (p < pattern.size() && pattern[p] == kAnyRun)
    ++p;
  return p == pattern.size();
}

} // namespace ewphost
