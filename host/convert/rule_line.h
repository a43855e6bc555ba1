// A line drawn with rule characters (box drawing, '-', '=', '_'), such as the
// one under a table's heading: the block formats take it for the table's
// rule, the page keeps it whole and with the rows it rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ewphost {

inline constexpr size_t kMinRuleCharacters = 3;

inline bool IsRuleCharacter(char32_t c) {
  return (c >= 0x2500 && c <= 0x257F) || c == U'-' || c == U'=' || c == U'_';
}

// Follows a paragraph's text (UTF-8, in pieces) to tell whether it is a
// ruled line: rule characters and spaces only, enough of them.
class RuleLineCheck {
public:
  void Add(std::string_view utf8) {
    // Most text ends the check at its first character, a letter or a digit:
    // that needs no call.
    if (!utf8.empty()) {
      const auto lead = static_cast<uint8_t>(utf8[0]);
      if (lead < 0x80 && lead != ' ' && !IsRuleCharacter(lead)) {
        onlyRule_ = false;
        return;
      }
    }
    AddCharacters(utf8);
  }
  bool IsRule() const { return onlyRule_ && count_ >= kMinRuleCharacters; }
  // Something other than a rule character or a space has come.
  bool Spoilt() const { return !onlyRule_; }

private:
  void AddCharacters(std::string_view utf8);

  size_t count_ = 0;
  bool onlyRule_ = true;
};

} // namespace ewphost
