#include "host/convert/html_escape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "host/core/byte_blocks.h"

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

// Whether any byte of the block at `at` has an entity or, when `kSpaces`,
// is a space followed by one: the byte after the block is read too. The
// pairs '"' '&' and '<' '>' each differ in one bit, so that two tests find
// all four.
template <bool kSpaces> bool BlockMarked(const char *at) {
  static_assert(('"' | 0x04) == '&' && ('<' | 0x02) == '>');
  Bytes16 v;
  LoadBlock(at, v);
  auto marked =
      ((v & static_cast<uint8_t>(~0x04)) == '"') | ((v & static_cast<uint8_t>(~0x02)) == '<');
  if (kSpaces) {
    Bytes16 next;
    LoadBlock(at + 1, next);
    marked |= (v == ' ') & (next == ' ');
  }
  return AnyLane(marked);
}

// Where the blocks from byte `i` of `text` on that have no byte to escape
// end; `*after` (a space just before, when `kSpaces`) follows them. A loop
// of its own, without calls, so that its constants stay in registers. The
// text's last bytes are tested in the block that ends near it, which takes
// bytes already seen again: one of them that was escaped sends the rest to
// the byte loop, which is only slower.
template <bool kSpaces>
[[gnu::noinline]] size_t PlainBlocks(std::string_view text, size_t i, bool *afterSpace) {
  const char *const p = text.data();
  const size_t n = text.size();
  // A space where a space was just before is marked, across the blocks'
  // edges too: within the text by the byte after each block, at its start
  // by `after`.
  if (kSpaces && *afterSpace && i < n && p[i] == ' ')
    return i;
  if (n - i > kBlockBytes) {
    // On a cursor against the last block's start, not on what is left,
    // which would be worked out again for every block.
    const char *at = p + i;
    const char *const lastBlock = p + n - kBlockBytes;
    while (at < lastBlock && !BlockMarked<kSpaces>(at))
      at += kBlockBytes;
    i = static_cast<size_t>(at - p);
  }
  // The block ending a byte short of the text tests the spaces up to its
  // end; the last byte's entity is looked up.
  if (n - i <= kBlockBytes && n > kBlockBytes && !BlockMarked<kSpaces>(p + n - kBlockBytes - 1) &&
      kEntities[static_cast<uint8_t>(p[n - 1])].empty())
    i = n;
  if (kSpaces && i > 0)
    *afterSpace = p[i - 1] == ' ';
  return i;
}

// Escapes `text`, spaces too when `kSpaces` (see AppendEscapedProse). Each
// stretch without an entity is copied at once, and blocks of sixteen bytes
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
  while (i < text.size()) {
    i = PlainBlocks<kSpaces>(text, i, &after);
    const size_t stop = std::min(text.size(), i + kBlockBytes);
    for (; i < stop; ++i)
      take(i);
  }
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
