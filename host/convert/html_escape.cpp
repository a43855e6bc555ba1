#include "host/convert/html_escape.h"

#include <array>
#include <cstdint>

namespace ewphost {
namespace {

// What each byte becomes: its entity, or itself when empty.
using EntityTable = std::array<std::string_view, 256>;
constexpr EntityTable kEntities = [] {
  EntityTable t{};
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&quot;";
  return t;
}();

} // namespace

// Copies each stretch without an entity at once.
void AppendEscaped(std::string &out, std::string_view text) {
  size_t plainFrom = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view entity = kEntities[static_cast<uint8_t>(text[i])];
    if (entity.empty())
      continue;
    out.append(text, plainFrom, i - plainFrom);
    out.append(entity);
    plainFrom = i + 1;
  }
  out.append(text, plainFrom);
}

} // namespace ewphost
