// Ruler records: the layout of the lines that follow them.
#include "boundary/host_calls.h"
#include "decode/decode.h"
#include "decode/ruler_line.h"

namespace ewp {
namespace {

// Body offsets of a ruler record, from its first body byte.
constexpr std::int16_t kTypeByteAfterText = 10; // the type byte follows the text by 10 bytes
constexpr std::uint16_t kApplied = 0;

// TabStopRecord type for each TabEntry type 0..3; anything else is a left stop.
constexpr std::uint32_t kHostTabType[] = {EWP_TAB_LEFT, EWP_TAB_RIGHT, EWP_TAB_CENTRE,
                                          EWP_TAB_DECIMAL};
constexpr std::uint32_t kDecimalAlignChar = '.';

void ApplyMargins(FilterProc *p, const RulerScan &scan) {
  if (scan.leftMargin >= 0)
    p->leftMargin = static_cast<std::uint8_t>(scan.leftMargin);
  if (scan.rightMargin >= 0)
    p->rightMargin = static_cast<std::uint8_t>(scan.rightMargin);
}

} // namespace

void SendTabStops(const FilterProc *p) {
  host::FormatOut(p, EWP_FMT_TABS_BEGIN, 0, 0, 0);
  const std::int16_t count = p->tabCount < kMaxTabs ? p->tabCount : kMaxTabs;
  for (std::int16_t i = 0; i < count; ++i) {
    const TabEntry &e = p->tabs[i];
    TabStopRecord stop;
    stop.type = (e.type >= 0 && e.type <= 3) ? kHostTabType[e.type] : EWP_TAB_LEFT;
    stop.alignChar = stop.type == EWP_TAB_DECIMAL ? kDecimalAlignChar : 0;
    stop.reserved = 0;
    stop.position = static_cast<std::int32_t>(e.column) * EWP_UNITS_PER_COLUMN;
    host::TabStopOut(p, &stop);
  }
  host::FormatOut(p, EWP_FMT_TABS_END, 0, 0, 0);
}

void ParseRuler(LocalInput *in, FilterProc *p) {
  const std::uint32_t bodyStart = LocalTell(in);

  // The type byte stands after the text. Body byte 0 is part of the text
  // and is passed over. Only an empty text has no byte 0, and the record
  // ends at bodyStart + recordLen like any other; a count byte that came as
  // the end-of-data value is not empty.
  const std::int16_t typeAt = static_cast<std::int16_t>(p->textLen + kTypeByteAfterText);
  bool applied;
  if (typeAt < in->avail) [[likely]] {
    // Buffered, as nearly every ruler is: read where it stands, and move
    // past byte 0 as the seek back to it would.
    applied = in->next[typeAt] == kApplied;
    if (p->textLen != 0) {
      ++in->next;
      --in->avail;
    }
  } else {
    // Read ahead to it, then come back.
    LocalGetByte(in);
    LocalSkip(in, static_cast<std::int16_t>(typeAt - 1));
    applied = LocalGetByte(in) == kApplied;
    LocalSeek(in, p->textLen != 0 ? bodyStart + 1 : bodyStart, EWP_SEEK_SET);
  }

  RulerScan scan;
  if (applied) {
    p->rulerPos = static_cast<std::int32_t>(bodyStart - 1);
    scan.tabs = p->tabs;
  }
  // A ruler that is not applied is still read through, to end where it ends.
  ScanRulerLine(in, static_cast<std::int16_t>(p->textLen - 1), &scan);

  if (applied) {
    p->tabCount = scan.tabCount;
    ApplyMargins(p, scan);
    host::IndentsOut(p, p->leftMargin);
    SendTabStops(p);
    if (scan.justification >= 0 && scan.justification != p->justified) {
      host::AlignOut(p, scan.justification == 1);
      p->justified = static_cast<std::uint8_t>(scan.justification);
    }
  }
  SkipRecordRest(in, p);
}

void RescanRuler(LocalInput *in, FilterProc *p) {
  LocalSeek(in, static_cast<std::uint32_t>(p->rulerPos), EWP_SEEK_SET);
  p->tabCount = 0;
  // rulerPos names the ruler's text-length byte; body byte 0 follows it.
  const std::int16_t textLen = static_cast<std::int16_t>(LocalGetByte(in));
  LocalGetByte(in);

  RulerScan scan;
  scan.tabs = p->tabs;
  scan.keepTypes = true;
  ScanRulerLine(in, static_cast<std::int16_t>(textLen - 1), &scan);
  p->tabCount = scan.tabCount;
  ApplyMargins(p, scan);
}

} // namespace ewp
