// Where a line breaks, against the rule stated plainly: lines of words,
// runs of spaces and characters of one to three bytes, at many widths,
// starts and floors, each also with the bytes around it taken from a
// longer text so that a search that reads past the line would be seen;
// and the same for lines of a document's bytes, a character each.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "host/convert/text_wrap.h"

namespace {

using ewphost::BreakSearch;
using ewphost::FindBreak;
using ewphost::LineBytes;

bool Continues(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// The rule, a byte at a time; `utf8` false for a line of bytes that are a
// character each. Stated here rather than taken from FindBreakByBytes: in
// the 32-bit and WebAssembly builds FindBreak is that search alone, and the
// test would hold it against itself.
BreakSearch Expected(std::string_view line, int32_t start, int32_t edge, size_t floor, bool hard,
                     bool utf8 = true) {
  const auto continues = [utf8](char c) { return utf8 && Continues(c); };
  const size_t room = edge > start ? static_cast<size_t>(edge - start) : 0;
  if (line.size() <= room)
    return {};
  // The byte where character `room` begins.
  size_t p = 0;
  for (size_t seen = 0; p < line.size(); ++p) {
    if (continues(line[p]))
      continue;
    if (seen == room)
      break;
    ++seen;
  }
  size_t over = p;
  while (over < line.size() && line[over] == ' ')
    ++over;
  if (over == line.size())
    return {};
  size_t after = over;
  while (after > 0 && line[after - 1] != ' ')
    --after;
  if (after > 0) {
    size_t at = after - 1;
    while (at > 0 && line[at - 1] == ' ')
      --at;
    if (at > floor)
      return {true, {at, after, true}};
  }
  if (hard && over > floor)
    return {true, {over, over, false}};
  for (size_t i = over + 1; i < line.size(); ++i) {
    if (line[i] == ' ') {
      size_t end = i;
      while (end < line.size() && line[end] == ' ')
        ++end;
      if (end == line.size())
        return {};
      if (i > floor)
        return {true, {i, end, true}};
      i = end - 1;
    } else if (hard && i > floor && !continues(line[i])) {
      return {true, {i, i, false}};
    }
  }
  return {};
}

// Words of characters of one to three bytes, among runs of spaces, now and
// then a word longer than any width here.
std::string Line(std::mt19937 &random, size_t bytes) {
  static const char *const kCharacters[] = {"a", "b", "\xC3\xA9", "\xE2\x94\x80", "z"};
  std::string line;
  while (line.size() < bytes) {
    const size_t word = random() % 16 == 0 ? 40 + random() % 60 : 1 + random() % 9;
    for (size_t i = 0; i < word; ++i)
      line += kCharacters[random() % 5];
    line.append(random() % 8 == 0 ? 1 + random() % 20 : 1, ' ');
  }
  line.resize(bytes);
  while (!line.empty() && Continues(line.back())) // whole characters only
    line.pop_back();
  if (!line.empty() && static_cast<uint8_t>(line.back()) >= 0xC0)
    line.pop_back();
  return line;
}

// The search of `line` against the rule, at a start, an edge, a floor and a
// hardness picked at random.
void ExpectTheRule(std::mt19937 &random, std::string_view line, LineBytes bytes) {
  const int32_t start = static_cast<int32_t>(random() % 40);
  const int32_t edge = static_cast<int32_t>(random() % 140);
  const size_t floor = random() % 4 == 0 ? random() % (line.size() + 1) : 0;
  const bool hard = random() % 3 != 0;
  const BreakSearch got = FindBreak(line, start, edge, floor, hard, bytes);
  const BreakSearch want = Expected(line, start, edge, floor, hard, bytes == LineBytes::Utf8);
  ASSERT_EQ(got.found, want.found)
      << "\"" << line << "\" " << start << " " << edge << " " << floor << " " << hard;
  if (!want.found)
    return;
  EXPECT_EQ(got.at.keep, want.at.keep) << "\"" << line << "\" " << start << " " << edge;
  EXPECT_EQ(got.at.resume, want.at.resume) << "\"" << line << "\" " << start << " " << edge;
  EXPECT_EQ(got.at.atSpace, want.at.atSpace) << "\"" << line << "\" " << start << " " << edge;
}

TEST(FindBreak, KeepsTheRuleAtEveryWidthStartAndFloor) {
  std::mt19937 random(13);
  for (int n = 0; n < 20000; ++n) {
    const std::string text = Line(random, 1 + random() % 400);
    // The line from a character boundary in the text to its end or short of it.
    size_t from = random() % (text.size() / 4 + 1);
    while (from < text.size() && Continues(text[from]))
      ++from;
    size_t to = random() % 2 == 0 ? text.size() : from + random() % (text.size() - from + 1);
    while (to < text.size() && Continues(text[to]))
      ++to;
    const std::string_view line = std::string_view(text).substr(from, to - from);
    ASSERT_NO_FATAL_FAILURE(ExpectTheRule(random, line, LineBytes::Utf8));
  }
}

// A document's bytes: letters, bytes past ASCII (those that would continue
// a character in UTF-8 among them), runs of spaces, now and then a word
// longer than any width here.
std::string Bytes(std::mt19937 &random, size_t bytes) {
  static const char kCharacters[] = {'a', 'q', '\x82', '\xA9', '\xBF', '\xC4', '\xE9', '\xFF'};
  std::string line;
  while (line.size() < bytes) {
    const size_t word = random() % 16 == 0 ? 40 + random() % 60 : 1 + random() % 9;
    for (size_t i = 0; i < word; ++i)
      line += kCharacters[random() % sizeof kCharacters];
    line.append(random() % 8 == 0 ? 1 + random() % 20 : 1, ' ');
  }
  line.resize(bytes);
  return line;
}

TEST(FindBreak, KeepsTheRuleInCharactersForALineOfBytes) {
  std::mt19937 random(14);
  for (int n = 0; n < 20000; ++n) {
    const std::string text = Bytes(random, 1 + random() % 400);
    const size_t from = random() % (text.size() / 4 + 1);
    const size_t to = random() % 2 == 0 ? text.size() : from + random() % (text.size() - from + 1);
    const std::string_view line = std::string_view(text).substr(from, to - from);
    ASSERT_NO_FATAL_FAILURE(ExpectTheRule(random, line, LineBytes::Characters));
  }
}

} // namespace
