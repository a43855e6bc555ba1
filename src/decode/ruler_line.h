// The ruler-line scanner, shared by the ruler parse and the rescan that
// rebuilds the tab stops after a return to a remembered place: both must
// find the same stops, at the same columns, in the same number.
#pragma once

#include "boundary/filter_proc.h"
#include "input/local_input.h"

namespace ewp {

struct RulerScan {
  // Where the stops go, or null to consume the line and keep nothing.
  TabEntry *tabs = nullptr;
  // The rescan rebuilds columns only: the types come back with the save area.
  bool keepTypes = false;
  // Stops stored; the first kMaxTabs are kept, later ones dropped.
  std::int16_t tabCount = 0;
  // Column of the last 'L', and of the last single 'J' or 'R'; -1: none.
  std::int32_t leftMargin = -1;
  std::int32_t rightMargin = -1;
  // 1 after a 'J', 0 after an 'R' (whichever came last); -1: neither.
  std::int8_t justification = -1;
};

// Reads the ruler line of `lineLength` bytes (a signed count; none when it is
// 0 or below) from the input. A run that starts in the line's last two bytes
// still reads its count and letter.
void ScanRulerLine(LocalInput *in, std::int16_t lineLength, RulerScan *scan);

} // namespace ewp
