#include "host/convert/tab_layout.h"

#include "host/core/byte_words.h"
#include "host/core/utf8.h"

#include <algorithm>
#include <array>
#include <bit>

namespace ewphost {
namespace {

// A tab's spaces with the markup around them, when they fit.
constexpr size_t kMarkedTabBytes = 256;

constexpr bool IsAscii(uint8_t b) { return b < 0x80; }

// Columns before the first `alignChar` in `plain`, or -1 when it has none.
int32_t ColumnsBefore(std::string_view plain, char32_t alignChar) {
  // The usual case first: an ASCII alignment character in ASCII text, one
  // column a byte. A byte above 0x7F sends the rest the long way.
  size_t pos = 0;
  if (alignChar < 0x80) {
    for (; pos < plain.size(); ++pos) {
      const auto b = static_cast<uint8_t>(plain[pos]);
      if (b == alignChar)
        return static_cast<int32_t>(pos);
      if (!IsAscii(b))
        break;
    }
    if (pos == plain.size())
      return -1;
  }
  int32_t columns = static_cast<int32_t>(pos);
  while (pos < plain.size()) {
    const size_t start = pos;
    const std::optional<char32_t> ch = DecodeUtf8(plain, &pos);
    if (!ch) {
      pos = start + 1;
    } else if (*ch == alignChar) {
      return columns;
    }
    ++columns;
  }
  return -1;
}

// The word case of MeasureDecimal: a width of -1 when the text is longer
// than a word or not all ASCII, or the alignment character is not ASCII.
[[gnu::always_inline]] inline DecimalColumns MeasureDecimalWord(std::string_view plain,
                                                                char32_t alignChar) {
  if (alignChar >= 0x80 || plain.size() > kWordBytes)
    return {-1, -1};
  return MeasureLoadedDecimal(LoadUpToWord(plain.data(), plain.size()), plain.size(), alignChar);
}

// The columns of the text after a decimal tab, and those before its
// alignment character: for ASCII in one pass, as a table's numbers are, and
// for a number of a word or less as one word, without a branch on where its
// point is or how long it is.
DecimalColumns MeasureDecimal(std::string_view plain, char32_t alignChar) {
  if (const DecimalColumns columns = MeasureDecimalWord(plain, alignChar); columns.width >= 0)
    return columns;
  if (alignChar < 0x80) {
    int32_t before = -1;
    size_t pos = 0;
    for (; pos < plain.size(); ++pos) {
      const auto b = static_cast<uint8_t>(plain[pos]);
      if (!IsAscii(b))
        break;
      if (b == alignChar && before < 0)
        before = static_cast<int32_t>(pos);
    }
    if (pos == plain.size())
      return {static_cast<int32_t>(pos), before};
  }
  return {ColumnsOf(plain), ColumnsBefore(plain, alignChar)};
}

} // namespace

void TabLayout::Put(std::string_view rendered, int32_t width) {
  if (held_.active) {
    heldOutput_.append(rendered);
    held_.width += width;
    if (heldOutput_.size() > kMaxHeldBytes)
      ReleaseHeld();
  } else {
    Emit(rendered);
    column_ += width;
  }
}

// A table's decimal cell, a number of a word or less after the tab, first
// and apart: it needs a few registers, where the rest of HeldText needs
// every one the call saves. A line's text is its own plain form.
void TabLayout::HeldLineText(std::string_view rendered, std::string_view plain) {
  const bool same = rendered.data() == plain.data() && rendered.size() == plain.size();
  if (!same || !HeldCellInRoom(plain))
    HeldText(rendered, plain);
}

void TabLayout::HeldText(std::string_view rendered, std::string_view plain) {
  if (held_.align == TabAlign::Decimal) {
    const auto [width, before] = MeasureDecimal(plain, held_.alignChar);
    if (before >= 0) {
      // The alignment character fixes where the text goes: no need to wait,
      // nor to hold this text when it is all there is (a table's cell).
      const int32_t heldBefore = held_.width + before;
      held_.width += width;
      if (heldOutput_.empty()) {
        Release(heldBefore, rendered);
        return;
      }
      heldOutput_.append(rendered);
      Release(heldBefore, {});
      return;
    }
    Put(rendered, width);
    return;
  }
  Put(rendered, ColumnsOf(plain));
}

void TabLayout::Markup(std::string_view rendered) { Put(rendered, 0); }

const TabStop *TabLayout::Tab(std::span<const TabStop> stops) {
  ReleaseHeld();
  return StartTab(StopAfter(stops, column_));
}

void TabLayout::ReleaseHeldText() {
  switch (held_.align) {
  case TabAlign::Centre:
    Release(held_.width / 2, {});
    break;
  case TabAlign::Left:
  case TabAlign::Right:
  case TabAlign::Decimal:
    Release(held_.width, {});
    break;
  }
}

// Inline where it is called: a table's decimal cell comes whole, and is
// released as soon as it is measured.
[[gnu::always_inline]] inline void TabLayout::Release(int32_t before, std::string_view rest) {
  const int32_t spaces = ReleaseSpaces(before);
  WriteTabSpaces(spaces);
  // In one write, as it was held.
  Emit(rest.empty() ? std::string_view(heldOutput_) : rest);
  column_ = held_.tabColumn + spaces + held_.width;
  ClearHeld();
}

void TabLayout::WriteSinkTabSpaces(int32_t count) {
  // One write, as a sink may act on where writes end: without markup around
  // them, from a stretch of spaces, else, as a table has a tab every few
  // characters, built on the stack or, for a long one, in a buffer that is
  // kept.
  const auto spaces = static_cast<size_t>(count);
  if (tabOpen_.empty() && tabClose_.empty() && spaces <= kSpaceRun.size()) {
    out_->Write(std::string_view(kSpaceRun.data(), spaces));
    return;
  }
  const size_t total = tabOpen_.size() + spaces + tabClose_.size();
  if (total <= kMarkedTabBytes) {
    std::array<char, kMarkedTabBytes> marked;
    char *at = marked.data();
    // copy_n, not memcpy: either view may be empty with null data, which
    // memcpy must not be handed even for no bytes.
    at = std::copy_n(tabOpen_.data(), tabOpen_.size(), at);
    at = std::fill_n(at, spaces, ' ');
    std::copy_n(tabClose_.data(), tabClose_.size(), at);
    out_->Write(std::string_view(marked.data(), total));
    return;
  }
  spaces_.assign(tabOpen_);
  spaces_.append(static_cast<size_t>(count), ' ');
  spaces_.append(tabClose_);
  out_->Write(spaces_);
}

} // namespace ewphost
