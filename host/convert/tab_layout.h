// One line of a monospace page: counts the columns of what is written and
// turns each tab into the spaces that bring the text to its tab stop.
//
// A tab goes to the first stop to the right of the current column (a tab
// with no stop to its right is one space). What follows it, up to the next
// tab or the end of the line, is aligned at that stop:
//   Left      starts at the stop;
//   Right     ends just before the stop;
//   Centre    is centred on the stop (for an even width, the stop takes the
//             character just right of the middle);
//   Decimal   has its alignment character at the stop, or, without one, ends
//             just before it.
// A tab always gives at least one space, so text that does not fit before its
// stop is pushed right rather than overwritten. Text held for alignment is
// bounded (kMaxHeldBytes); a longer stretch is aligned by what was held.
//
// Writers give the rendered form of their text (escaped, tagged) together
// with its plain characters, which alone count as columns. A table has a tab
// every few characters, so the layout can append straight to a line of its
// owner's instead of writing through a sink, and a cell whose alignment is
// settled by the text that follows its tab goes out without being held.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/convert/line_buffer.h"
#include "host/convert/writer.h"
#include "host/core/byte_words.h"
#include "host/core/utf8.h"

namespace ewphost {

// Columns taken by UTF-8 text on a monospace page: one per character.
inline int32_t ColumnsOf(std::string_view utf8) {
  return static_cast<int32_t>(utf8.size() - CountContinuations(utf8));
}

struct DecimalColumns {
  int32_t width;
  int32_t before; // -1 without the alignment character
};

// MeasureDecimalWord of the text's `bytes` (a word or less) loaded in `w`,
// for an ASCII alignment character.
[[gnu::always_inline]] inline DecimalColumns MeasureLoadedDecimal(ByteWord w, size_t bytes,
                                                                  char32_t alignChar) {
  if ((w & kTopBits) != 0)
    return {-1, -1};
  // The bytes past the text are zero: only those of the text may match.
  const ByteWord inText = bytes == 0 ? 0 : ~ByteWord{0} >> (8 * (kWordBytes - bytes));
  const ByteWord at = BytesEqual(w, static_cast<uint8_t>(alignChar)) & inText;
  return {static_cast<int32_t>(bytes), at == 0 ? -1 : std::countr_zero(at) / 8};
}

class TabLayout {
public:
  static constexpr size_t kMaxHeldBytes = 16 * 1024;

  explicit TabLayout(OutputSink &out) : out_(&out) {}
  // The spaces of each tab are written between `open` and `close` (markup
  // that takes no columns), so that they can be told from the text's own.
  TabLayout(OutputSink &out, std::string_view open, std::string_view close)
      : out_(&out), tabOpen_(open), tabClose_(close) {}
  // Appends the output to `line`, which the owner empties as it likes; the
  // spaces of a tab are not marked.
  explicit TabLayout(LineBuffer &line) : line_(&line) {}

  // Starts a line whose text begins at `column` (the indent, already written
  // by the caller).
  void BeginLine(int32_t column) {
    ClearHeld();
    column_ = column;
  }
  // The usual case, text with nothing held, where the writer can inline it.
  void Text(std::string_view rendered, std::string_view plain) {
    if (held_.active) {
      if (line_)
        HeldLineText(rendered, plain);
      else
        HeldText(rendered, plain);
      return;
    }
    Emit(rendered);
    column_ += ColumnsOf(plain);
  }
  // Text and the start of a tab as a table's line takes them, appended to
  // a line with room (see LineBuffer::HasRoom) without a call: false, with
  // nothing done, for anything else (text held, text longer than a word,
  // more spaces than a block, no room). `utf8` is both rendered and plain.
  bool TextInRoom(std::string_view utf8) {
    if (held_.active || !line_ || utf8.size() > kWordBytes || !line_->HasRoom(kWordBytes))
      return false;
    // Loaded once, to be stored and counted: the store would have it
    // loaded again.
    const ByteWord w = LoadUpToWord(utf8.data(), utf8.size());
    column_ += static_cast<int32_t>(utf8.size() - CountFound(Utf8Continuations(w)));
    line_->AppendLoadedWordUnchecked(w, utf8.size());
    return true;
  }
  bool StartTabInRoom(const TabStop &stop) {
    if (held_.active || !line_ || !line_->HasRoom(LineBuffer::kSpaceBlock))
      return false;
    if (stop.align != TabAlign::Left) {
      HoldFor(stop);
      return true;
    }
    const int32_t spaces = stop.column - column_;
    if (spaces > static_cast<int32_t>(LineBuffer::kSpaceBlock))
      return false;
    column_ = stop.column;
    line_->AppendSpacesUnchecked(static_cast<size_t>(spaces));
    return true;
  }
  bool holding() const { return held_.active; }
  // The text after an aligned tab, with something held, as a table's decimal
  // cell comes (a number of a word or less, its point placed): released
  // straight into a line with room for the tab's spaces and the text, and
  // true; false, with nothing done, for anything else. `utf8` is both
  // rendered and plain. Inline, so that its caller needs no frame; the
  // cell's word is loaded once, both to find the point in and to be stored.
  [[gnu::always_inline]] bool HeldCellInRoom(std::string_view utf8) {
    const size_t bytes = utf8.size();
    if (!line_ || held_.align != TabAlign::Decimal || !heldOutput_.empty() ||
        held_.alignChar >= 0x80 || bytes > kWordBytes)
      return false;
    const ByteWord w = LoadUpToWord(utf8.data(), bytes);
    const DecimalColumns cell = MeasureLoadedDecimal(w, bytes, held_.alignChar);
    const int32_t spaces = ReleaseSpaces(held_.width + cell.before);
    if (cell.before < 0 || spaces > static_cast<int32_t>(LineBuffer::kSpaceBlock) ||
        !line_->HasRoom(LineBuffer::kSpaceBlock + kWordBytes))
      return false;
    // Release, knowing where the output goes and that nothing is held; the
    // layout's own fields set before the stores into the line.
    column_ = held_.tabColumn + spaces + held_.width + cell.width;
    held_.active = false;
    line_->AppendSpacesAndWordUnchecked(static_cast<size_t>(spaces), w, bytes);
    return true;
  }
  // Output that takes no columns (tags, a form feed).
  void Markup(std::string_view rendered);
  // Returns the stop the tab goes to, or null when none is to its right.
  // `stops` are sorted by column, one a column, as Writer::Tab has them.
  const TabStop *Tab(std::span<const TabStop> stops);
  // The same, given StopAfter(stops, column()) as the caller found it.
  const TabStop *Tab(std::span<const TabStop> stops, const TabStop *stopAfterColumn) {
    // With nothing held, column() is where the tab starts.
    return held_.active ? Tab(stops) : StartTab(stopAfterColumn);
  }
  // Writes out whatever is held for alignment.
  void EndLine() { ReleaseHeld(); }
  // The same before a tab, for a caller that needs to know which stop the
  // tab goes to: held text ends, and so the tab starts, only where it is
  // released. Nearly always nothing is held, which costs no call.
  void ReleaseHeld() {
    if (held_.active)
      ReleaseHeldText();
  }

  // The stop a tab at `column` goes to, or null when none is to its right
  // (`stops` sorted by column).
  static const TabStop *StopAfter(std::span<const TabStop> stops, int32_t column) {
    for (const TabStop &stop : stops)
      if (stop.column > column)
        return &stop;
    return nullptr;
  }

  // The column the next character takes.
  int32_t column() const { return held_.active ? held_.tabColumn + held_.width : column_; }

private:
  struct Held {
    bool active = false;
    TabAlign align = TabAlign::Left;
    char32_t alignChar = U'.';
    int32_t stop = 0;
    int32_t tabColumn = 0; // where the tab began
    int32_t width = 0;     // columns held so far
  };

  [[gnu::always_inline]] void Emit(std::string_view bytes) {
    if (line_)
      line_->Append(bytes);
    else
      out_->Write(bytes);
  }
  void Put(std::string_view rendered, int32_t width);
  void HeldText(std::string_view rendered, std::string_view plain);
  // HeldText into line_.
  void HeldLineText(std::string_view rendered, std::string_view plain);
  static constexpr int32_t kMinTabSpaces = 1;

  // Starts the tab to `stop`, found for column_ with nothing held. Inline,
  // as a table has a tab every few characters: only text for an aligned
  // stop is held, out of line.
  const TabStop *StartTab(const TabStop *stop) {
    // Nothing is held now: the spaces go straight out.
    if (!stop) {
      WriteTabSpaces(kMinTabSpaces);
      column_ += kMinTabSpaces;
    } else if (stop->align == TabAlign::Left) {
      const int32_t spaces = stop->column - column_;
      WriteTabSpaces(spaces);
      column_ += spaces;
    } else {
      HoldFor(*stop);
    }
    return stop;
  }
  // Inline in StartTab: a table holds the text after every aligned tab.
  // Nothing is held when it is called, and heldOutput_ is empty.
  void HoldFor(const TabStop &stop) {
    held_.active = true;
    held_.align = stop.align;
    held_.alignChar = stop.alignChar;
    held_.stop = stop.column;
    held_.tabColumn = column_;
    held_.width = 0;
  }
  void WriteTabSpaces(int32_t count) {
    if (line_)
      line_->AppendSpaces(static_cast<size_t>(count)); // a line takes no markup around them
    else
      WriteSinkTabSpaces(count);
  }
  // The spaces of a tab between tabOpen_ and tabClose_, straight to out_.
  void WriteSinkTabSpaces(int32_t count);
  void ClearHeld() {
    // The rest of held_ is read only while it is active, and set with it.
    held_.active = false;
    heldOutput_.clear();
  }
  // Writes the padding and the held output (or, with nothing held, `rest`),
  // aligning the text as if its width before the stop were `before`.
  void Release(int32_t before, std::string_view rest);
  // The spaces of the tab when the held text is released so aligned.
  int32_t ReleaseSpaces(int32_t before) const {
    const int32_t spaces = held_.stop - before - held_.tabColumn;
    return spaces < kMinTabSpaces ? kMinTabSpaces : spaces;
  }

  // ReleaseHeld with something held.
  void ReleaseHeldText();

  OutputSink *out_ = nullptr;
  LineBuffer *line_ = nullptr; // when set, the output goes here instead
  std::string_view tabOpen_;
  std::string_view tabClose_;
  int32_t column_ = 0;
  Held held_;
  // The output held, apart from held_ so that clearing held_ keeps its
  // buffer: a table holds the text after every aligned tab.
  std::string heldOutput_;
  std::string spaces_; // WriteTabSpaces's buffer
};

} // namespace ewphost
