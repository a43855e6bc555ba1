#include "host/convert/rule_line.h"

#include <optional>

#include "host/core/utf8.h"

namespace ewphost {

void RuleLineCheck::Add(std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size() && onlyRule_) {
    const size_t start = pos;
    const std::optional<char32_t> c = DecodeUtf8(utf8, &pos);
    if (!c)
      pos = start + 1;
    if (c == U' ')
      continue;
    if (c && IsRuleCharacter(*c))
      ++count_;
    else
      onlyRule_ = false;
  }
}

} // namespace ewphost
