// The listener: between the filter's routine calls and a writer.
//
// It keeps the formatting state the calls build up (indent, alignment, the
// attributes on, the tab stops in force, the open marks), coalesces characters
// into runs of one style, and hands the writer the balanced event model of
// writer.h: a paragraph is begun at its first content (or at its break, when
// it has none) with the indent and alignment then in force, and every
// paragraph, and the document, is ended, also when the filter never says so.
//
// What the calls mean to this host:
//   CharOut          a character, read in the chosen character set;
//   SpecialOut(1)    a tab;  SpecialOut(4)  a page break;  other codes are
//                    shown as U+FFFD;
//   FmtAttr n        the attribute of number n (attributes.h) on or off;
//   FmtIndents x     the left indent, x / 144 columns (the first value counts;
//                    a change after a paragraph's first content applies from
//                    the next paragraph on);
//   FmtAlign 4 / 1   justified / not;
//   FmtTabsBegin, TabStopOut..., FmtTabsEnd   the tab stops in force; stop
//                    types 1 left, 2 right, 3 centre, 4 decimal (any other
//                    is left), position / 144 columns; the writer gets them
//                    sorted, as they are resolved once for each ruler
//                    rather than for each tab;
//   MarkBegin / MarkEnd   a mark opens inside the open ones / the innermost
//                    closes; a MarkEnd with none open is counted and ignored;
//   BreakOut(1)      the end of a paragraph (answered EWP_BREAK_STOP, so
//                    each read call delivers one paragraph, unless the
//                    listener reads through breaks: see ReadThroughBreaks);
//   BreakOut(2)      the end of the document; calls after it are ignored;
//   CharHeightOut, SectionOut and other FormatOut codes carry nothing shown.
//
// Memory stays bounded whatever the document: a run is handed on when it
// reaches kMaxRunBytes, and at most kMaxTabStops tab stops are kept.
//
// CharOut is the call made for nearly every byte of a document, so its path
// is kept short: the byte is put in a buffer, behind one bound test. The
// buffer's bytes become UTF-8 (through the set's table, a word of ASCII at a
// time) in bulk, before anything else reaches the run or the run is handed
// on; a run is still handed on at the very character that brings it to
// kMaxRunBytes. A writer that lays out the document's bytes itself, at that
// moment (Writer::TakesBytesNow), gets a run that is the buffer's bytes
// alone as they stand, when it ends short of the bound. Whether the
// document is begun, a paragraph open and the run in the style in force is
// settled once, after whichever call last changed one of them, not for
// every character: a change sets the bound so that the next character takes
// the routine's cold path, which settles them.
//
// A table has a tab every few characters. A tab that comes with all that
// settled waits in the buffer, where it stands among the characters: the
// cells and their tabs are handed on together when the buffer is converted,
// each cell's bytes then long stored, rather than each cell converted and
// handed on as the bytes just stored are read back at its tab.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/convert/writer.h"
#include "host/core/routine_sink.h"

namespace ewphost {

struct ListenerStats {
  uint64_t paragraphs = 0;
  uint64_t characters = 0; // CharOut calls
  uint64_t tabs = 0;
  uint64_t pageBreaks = 0;
  uint64_t marks = 0;         // MarkBegin calls
  uint64_t strayMarkEnds = 0; // MarkEnd with no mark open
  uint64_t marksLeftOpen = 0; // open at the end of the document
  uint64_t unknownCalls = 0;  // attribute numbers, SpecialOut and FormatOut codes not known
};

class Listener : public RoutineSink {
public:
  static constexpr size_t kMaxRunBytes = 4096;
  static constexpr size_t kMaxTabStops = 1024;

  Listener(Writer &writer, DocumentInfo info);

  void CharOut(uint32_t code) final { TakeChar(code); }
  // CharOut as the CharOut routine makes it (DirectCharOut): its answer, 0,
  // is the routine's, so that the cold path is a tail call and the routine
  // needs no stack frame.
  int32_t TakeChar(uint32_t code) {
    const size_t at = rawBytes_;
    if (code >= kByteValues || at >= rawLimit_) [[unlikely]]
      return TakeCharCold(code, *this);
    raw_[at] = static_cast<uint8_t>(code);
    rawBytes_ = at + 1;
    return 0;
  }
  SoRoutine routine(int32_t slot) const override;
  void SpecialOut(uint32_t code) override {
    // With the text ready (so the document begun and not ended), the run's
    // style is the tab's and the paragraph open: the tab can wait in the
    // buffer with the cells around it. In line, a table's tab takes no
    // registers to be saved.
    if (code == EWP_SPECIAL_TAB && textReady_ && heldTabs_ < kMaxHeldTabs) [[likely]] {
      ++stats_.tabs;
      cellEnds_[heldTabs_++] = static_cast<uint32_t>(rawBytes_);
      return;
    }
    SpecialOutRest(code);
  }
  void CharHeightOut(uint32_t) override {}
  void TabStopOut(const TabStopRecord &stop) override;
  int32_t BreakOut(uint32_t type, uint32_t second) override;
  void SectionOut(uint32_t, uint32_t, uint32_t) override { Begin(); }
  void MarkBegin(uint32_t markId, uint32_t position, uint32_t third) override;
  void MarkEnd(uint32_t markId, int32_t second) override;
  void FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c) override;

  // Lets a read call go on past paragraph breaks where a stop would change
  // nothing shown. Every read call begins by restating the formatting in
  // force; of what it restates, only the indent can differ from what this
  // listener already holds, after an indent item inside a paragraph. So a
  // break is answered with a stop only when the call sent an indent beyond
  // its restatement: the next call's restatement then puts it back, as it
  // would after a stop at every break. The drive loop must call
  // ReadCallEnded after every read call.
  void ReadThroughBreaks() { readThroughBreaks_ = true; }
  void ReadCallEnded() { indentsThisCall_ = 0; }

  // Ends whatever is open, and the document, if the filter has not ended it.
  // Nothing is written for a stream that never made a call.
  void Finish();

  bool begun() const { return begun_; }
  bool ended() const { return ended_; }
  uint64_t ends() const override { return ended_ ? 1 : 0; }
  ListenerStats stats() const {
    ListenerStats s = stats_;
    s.characters += rawBytes_;
    return s;
  }

private:
  static constexpr uint32_t kByteValues = 0x100;

  // Begins the document at the first call that is not ignored.
  void Begin() {
    if (!begun_) [[unlikely]]
      BeginNow();
  }
  // Apart, with the rare cases of FormatOut, so that a call that only
  // turns an attribute on or off saves two registers rather than five.
  [[gnu::noinline]] void BeginNow();
  [[gnu::noinline]] void EndTabs();
  // SpecialOut but for a tab that waits.
  [[gnu::noinline]] void SpecialOutRest(uint32_t code);
  void OpenParagraph();
  // Converts the buffered bytes and hands the run on.
  void FlushRun();
  // Hands the run on as it stands.
  void HandOnRun();
  // Settles what the next character needs (see textReady_); false once the
  // document has ended.
  bool PrepareText();
  // Marks what the next character needs as unsettled.
  void Unsettle() {
    textReady_ = false;
    rawLimit_ = 0;
  }
  // TakeChar's cold path: settles, converts a full buffer, or takes a value
  // beyond a byte. Its arguments are in the order of the routine's, so that
  // the routine's jump to it moves no register.
  [[gnu::cold, gnu::noinline]] static int32_t TakeCharCold(uint32_t code, Listener &self);
  void AppendChar(PackedUtf8 ch);
  // The buffered bytes into the run, handing it on at every character that
  // brings it to kMaxRunBytes, and each tab held among them on after its
  // cell; then the buffer's bound for what follows.
  void ConvertRaw();
  // The bytes at `from` into the run, handing it on at every character
  // that brings it to kMaxRunBytes.
  void Convert(const uint8_t *from, size_t count);
  // Hands on the cells and tabs held in the buffer (see cellEnds_); returns
  // where the bytes after the last of them begin.
  [[gnu::noinline]] const uint8_t *HandOnCells();
  // Convert for bytes that may bring the run to kMaxRunBytes.
  [[gnu::noinline]] void ConvertNearTheBound(const uint8_t *from, size_t count);
  // Copies a character into the run, with everything settled: the whole
  // word, whatever the length (the run has room for it).
  void PutChar(PackedUtf8 ch) {
    std::memcpy(run_.data() + runBytes_, &ch, kPackedUtf8Bytes);
    runBytes_ += PackedLength(ch);
    if (runBytes_ >= kMaxRunBytes)
      HandOnRun();
  }
  // Sorts the stops in force for the writer (see Writer::Tab).
  void ResolveTabs();
  void EndDocument();
  // False once the document has ended: later calls are not rendered.
  bool Live() {
    Begin();
    return !ended_;
  }

  Writer &writer_;
  DocumentInfo info_;
  bool begun_ = false;
  bool ended_ = false;
  bool inParagraph_ = false;

  int32_t indentUnits_ = 0;
  bool readThroughBreaks_ = false;
  uint32_t indentsThisCall_ = 0; // FmtIndents calls since the read call began
  bool justified_ = false;
  std::vector<TabStop> tabs_; // as the ruler gave them
  std::vector<TabStop> newTabs_;
  std::vector<TabStop> resolvedTabs_; // tabs_ as the writer takes them
  bool buildingTabs_ = false;
  InlineStyle style_;
  const Utf8Table &utf8_; // of info_.charset

  // True while a character can go straight into the run: the document begun
  // and not ended, a paragraph open, runStyle_ equal to style_. Every change
  // to one of those clears it (Unsettle).
  bool textReady_ = false;

  // The bytes CharOut took since the run was last brought up to date: the
  // characters that follow the run, in its style. The buffer takes bytes up
  // to rawLimit_: no more than can be added to the run before it might
  // reach kMaxRunBytes, and none while textReady_ is false.
  std::array<uint8_t, kMaxRunBytes + kUtf8SlackBytes> raw_{};
  size_t rawBytes_ = 0;
  size_t rawLimit_ = 0;

  // The tabs held in the buffer (see the top of this file): the count of
  // its bytes before each. They came while textReady_ was true, so their
  // style is runStyle_; they go to resolvedTabs_, which is not changed
  // while one is held.
  static constexpr size_t kMaxHeldTabs = 64;
  std::array<uint32_t, kMaxHeldTabs> cellEnds_{};
  size_t heldTabs_ = 0;

  // The characters of one style not yet handed on. Characters are stored
  // as whole words, so the buffer has room for that past kMaxRunBytes.
  std::array<char, kMaxRunBytes + kUtf8SlackBytes> run_{};
  size_t runBytes_ = 0;
  InlineStyle runStyle_;

  ListenerStats stats_;
};

} // namespace ewphost
