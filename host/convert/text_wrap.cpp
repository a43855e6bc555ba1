#include "host/convert/text_wrap.h"

#include "host/convert/tab_layout.h"
#include "host/core/utf8.h"

namespace ewphost {
namespace {

bool StartsCharacter(char c) {
  return !IsUtf8Continuation(static_cast<uint8_t>(c));
}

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

} // namespace

BreakSearch FindBreak(std::string_view line, int32_t start, int32_t edge, size_t floor,
                      bool hard) {
  // A character takes a byte at least, so a line no longer in bytes than the
  // room left fits.
  if (line.size() <= static_cast<size_t>(edge > start ? edge - start : 0))
    return {};
  BreakSearch best;
  int32_t column = start;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      size_t end = i;
      while (end < line.size() && line[end] == ' ')
        ++end;
      if (end == line.size())
        break; // spaces at the end wait for what follows them
      if (i > floor && column <= edge) {
        best.found = true;
        best.at = {i, end, true};
      } else if (i > floor && !best.found) {
        // Nothing fitted: the first break after the overlong word.
        best.found = true;
        best.at = {i, end, true};
        return best;
      }
      column += static_cast<int32_t>(end - i);
      i = end;
      continue;
    }
    if (StartsCharacter(line[i])) {
      if (column >= edge) {
        if (best.found)
          return best;
        if (hard && i > floor) {
          best.found = true;
          best.at = {i, i, false};
          return best;
        }
      }
      ++column;
    }
    ++i;
  }
  if (column <= edge)
    return {}; // it fits
  return best;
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
