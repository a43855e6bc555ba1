#include "host/convert/html_escape.h"

#include <array>
#include <cstdint>

#include "host/core/byte_words.h"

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
constexpr std::string_view kNoBreakSpace = "&nbsp;";

// The bytes of `w` that have an entity: the pairs '"' '&' and '<' '>' each
// differ in one bit, so that two tests find all four.
constexpr ByteWord WithEntities(ByteWord w) {
  static_assert(('"' | 0x04) == '&' && ('<' | 0x02) == '>');
  return BytesEqual(w & ~(kEachByte * 0x04), '"') | BytesEqual(w & ~(kEachByte * 0x02), '<');
}

// Escapes `text`, spaces too when `kSpaces` (see AppendEscapedProse). Each
// stretch without an entity is copied at once, and words of eight bytes
// with none are passed over at a few operations each.
template <bool kSpaces> void Append(std::string &out, std::string_view text, bool *afterSpace) {
  bool after = kSpaces && *afterSpace;
  size_t from = 0;
  // The byte at `i`: its entity, if it has one, ends the stretch.
  const auto take = [&](size_t i) {
    const char c = text[i];
    std::string_view entity = kEntities[static_cast<uint8_t>(c)];
    if (kSpaces) {
      const bool space = c == ' ';
      if (space && after)
        entity = kNoBreakSpace;
      after = space;
    }
    if (entity.empty())
      return;
    out.append(text, from, i - from);
    out.append(entity);
    from = i + 1;
  };
  size_t i = 0;
  for (; text.size() - i >= kWordBytes; i += kWordBytes) {
    const ByteWord w = LoadWord(text.data() + i);
    ByteWord marked = WithEntities(w);
    const bool before = after;
    if (kSpaces) {
      const ByteWord spaces = BytesEqual(w, ' ');
      const ByteWord spaceBefore = (spaces << 8) | (after ? ByteWord{0x80} : 0);
      marked |= spaces & spaceBefore;
      after = (spaces >> (8 * kWordBytes - 1)) != 0;
    }
    if (marked == 0)
      continue;
    after = before;
    for (size_t k = 0; k < kWordBytes; ++k)
      take(i + k);
  }
  for (; i < text.size(); ++i)
    take(i);
  out.append(text, from);
  if (kSpaces)
    *afterSpace = after;
}

} // namespace

void AppendEscaped(std::string &out, std::string_view text) { Append<false>(out, text, nullptr); }

void AppendEscapedProse(std::string &out, std::string_view text, bool *afterSpace) {
  Append<true>(out, text, afterSpace);
}

} // namespace ewphost
