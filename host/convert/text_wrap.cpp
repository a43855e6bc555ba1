#include "host/convert/text_wrap.h"

#include <algorithm>
#include <bit>

#include "host/convert/tab_layout.h"
#include "host/core/byte_words.h"
#include "host/core/utf8.h"

namespace ewphost {
namespace {

bool StartsCharacter(char c) { return !IsUtf8Continuation(static_cast<uint8_t>(c)); }

// The bytes of the first `columns` characters of `text`.
size_t BytesOfColumns(std::string_view text, int32_t columns) {
  size_t i = 0;
  int32_t seen = 0;
  for (; i < text.size(); ++i) {
    if (StartsCharacter(text[i])) {
      if (seen == columns)
        break;
      ++seen;
    }
  }
  return i;
}

// The bytes of `text` from `at` on, up to a word of them; bytes past its
// end read as zero, which neither continues a character nor is a space.
ByteWord WordFrom(std::string_view text, size_t at) {
  const size_t left = text.size() - at;
  return left >= kWordBytes ? LoadWord(text.data() + at) : LoadUpToWord(text.data() + at, left);
}

// The byte where character `n` begins, or the end of `text` when it has no
// more; `n` is less than the size of `text`. Each character takes a byte at
// least, and each byte among the first `n` that continues one puts character
// `n` one character further on: those are counted in one pass whose length
// is the same for every line of a paragraph, and the few characters still to
// pass are then mostly found in the next word without a branch.
size_t ByteOfCharacter(std::string_view text, size_t n) {
  size_t at = n;
  size_t left = CountContinuations(text.substr(0, n)); // characters still to pass
  while (at < text.size()) {
    const ByteWord starts = ~Utf8Continuations(WordFrom(text, at)) & kTopBits;
    const size_t begun = CountFound(starts);
    if (begun > left) {
      // Each byte the count of characters begun up to it (at most eight,
      // so no byte carries into the next); the bytes before the one where
      // the count passes `left` are those still short of left + 1.
      const ByteWord upTo = (starts >> 7) * kEachByte;
      const ByteWord reached = (upTo + kEachByte * (0x80 - (left + 1))) & kTopBits;
      return std::min(at + kWordBytes - CountFound(reached), text.size());
    }
    left -= begun;
    at += kWordBytes;
  }
  return text.size();
}

// The first byte at or after `at` that is not a space: the run's length from
// the low bytes of a word, as a run of spaces is mostly none or one.
size_t SkipSpaces(std::string_view text, size_t at) {
  while (at < text.size()) {
    const ByteWord others = ~BytesEqual(WordFrom(text, at), ' ') & kTopBits;
    if (others != 0)
      return at + static_cast<size_t>(std::countr_zero(others)) / 8;
    at += kWordBytes;
  }
  return text.size();
}

// One past the last space before byte `end` of `text`, or 0 when there is
// none: two words at a time from the end, the last space of the later one
// that has any found by its top bit, so that a line of prose costs no branch
// on where its last word begins.
size_t LastSpaceBefore(std::string_view text, size_t end) {
  const char *const p = text.data();
  constexpr size_t kPair = 2 * kWordBytes;
  while (end >= kPair) {
    const ByteWord near = BytesEqual(LoadWord(p + end - kWordBytes), ' ');
    const ByteWord far = BytesEqual(LoadWord(p + end - kPair), ' ');
    const ByteWord spaces = near != 0 ? near : far;
    const size_t base = near != 0 ? end - kWordBytes : end - kPair;
    if (spaces != 0)
      return base + static_cast<size_t>(63 - std::countl_zero(spaces)) / 8 + 1;
    end -= kPair;
  }
  while (end > 0 && p[end - 1] != ' ')
    --end;
  return end;
}

} // namespace

BreakSearch FindBreakByBytes(std::string_view line, size_t room, size_t floor, bool hard,
                             LineBytes bytes) {
  const bool utf8 = bytes == LineBytes::Utf8;
  // The first character other than a space at the edge or past it: the line
  // breaks before it, or it runs on. Before it, every space run but one at
  // the line's start begins by the edge.
  const size_t over = SkipSpaces(line, utf8 ? ByteOfCharacter(line, room) : room);
  if (over == line.size())
    return {}; // it fits; spaces at the end wait for what follows them
  // The last run of spaces before it.
  size_t after = LastSpaceBefore(line, over);
  if (after > 0) {
    size_t at = after - 1;
    while (at > 0 && line[at - 1] == ' ')
      --at;
    if (at > floor)
      return {true, {at, after, true}};
  }
  if (hard && over > floor)
    return {true, {over, over, false}};
  // Nothing fitted: the first break after the overlong word.
  size_t i = over + 1;
  while (i < line.size()) {
    if (line[i] == ' ') {
      size_t end = i;
      while (end < line.size() && line[end] == ' ')
        ++end;
      if (end == line.size())
        return {};
      if (i > floor)
        return {true, {i, end, true}};
      i = end;
      continue;
    }
    if (hard && i > floor && (!utf8 || StartsCharacter(line[i])))
      return {true, {i, i, false}};
    ++i;
  }
  return {};
}

std::string Justify(std::string_view line, int32_t columns, int32_t target, size_t floor) {
  struct Gap {
    size_t at;
  };
  std::vector<Gap> gaps;
  for (size_t i = floor; i < line.size(); ++i)
    if (line[i] == ' ' && i > floor && line[i - 1] != ' ')
      gaps.push_back({i});
  const int32_t extra = target - columns;
  if (gaps.empty() || extra <= 0)
    return std::string(line);
  const int32_t count = static_cast<int32_t>(gaps.size());
  const int32_t each = extra / count;
  const int32_t longer = extra % count; // the rightmost gaps take one more
  std::string out;
  out.reserve(line.size() + static_cast<size_t>(extra));
  size_t from = 0;
  for (int32_t g = 0; g < count; ++g) {
    const size_t at = gaps[static_cast<size_t>(g)].at;
    out.append(line, from, at - from);
    out.append(static_cast<size_t>(each + (g >= count - longer ? 1 : 0)), ' ');
    from = at;
  }
  out.append(line, from);
  return out;
}

std::vector<std::string> FillWords(std::string_view text, int32_t width) {
  std::vector<std::string> lines;
  std::string line;
  int32_t lineColumns = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ')
      ++i;
    const size_t end = std::min(text.find(' ', i), text.size());
    std::string_view word = text.substr(i, end - i);
    i = end;
    while (!word.empty()) {
      const int32_t wordColumns = ColumnsOf(word);
      if (lineColumns > 0 && lineColumns + 1 + wordColumns <= width) {
        line += ' ';
        line += word;
        lineColumns += 1 + wordColumns;
        break;
      }
      if (lineColumns > 0) {
        lines.push_back(std::move(line));
        line.clear();
        lineColumns = 0;
      }
      const size_t take = wordColumns > width ? BytesOfColumns(word, width) : word.size();
      line.assign(word.substr(0, take));
      lineColumns = ColumnsOf(line);
      word.remove_prefix(take);
      if (!word.empty()) {
        lines.push_back(std::move(line));
        line.clear();
        lineColumns = 0;
      }
    }
  }
  if (lineColumns > 0)
    lines.push_back(std::move(line));
  return lines;
}

} // namespace ewphost
