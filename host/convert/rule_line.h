// A line drawn with rule characters (box drawing, '-', '=', '_'), such as the
// one under a table's heading: the block formats take it for the table's
// rule, the page keeps it with the rows it rules.
#pragma once

#include <cstddef>

namespace ewphost {

inline constexpr size_t kMinRuleCharacters = 3;

inline bool IsRuleCharacter(char32_t c) {
  return (c >= 0x2500 && c <= 0x257F) || c == U'-' || c == U'=' || c == U'_';
}

} // namespace ewphost
