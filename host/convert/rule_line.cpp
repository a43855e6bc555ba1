#include "host/convert/rule_line.h"

#include <cstdint>
#include <optional>

#include "host/core/utf8.h"

namespace ewphost {

void RuleLineCheck::AddCharacters(std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size() && onlyRule_) {
    // ASCII needs no decoding: most text ends the check at its first letter.
    const auto lead = static_cast<uint8_t>(utf8[pos]);
    std::optional<char32_t> c = lead;
    if (lead < 0x80) {
      ++pos;
    } else {
      const size_t start = pos;
      c = DecodeUtf8(utf8, &pos);
      if (!c)
        pos = start + 1;
    }
    if (c == U' ')
      continue;
    if (c && IsRuleCharacter(*c))
      ++count_;
    else
      onlyRule_ = false;
  }
}

} // namespace ewphost
