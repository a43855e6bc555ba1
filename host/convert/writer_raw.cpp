/*
 * Turns each routine call into an event that Put writes as one line, while the mark and attribute
 * calls also keep the tallies Finish reports. Once the end break sets ended_, later calls neither
 * write nor count. Finish belongs after the last call, as its line is written once.
 */
#include "host/convert/writer_raw.h"

#include <string>

#include "host/core/event.h"

namespace ewphost {

void RawWriter::Put(const Event &event) {
  begun_ = true;
  if (ended_)
    return;
  std::string line = FormatEvent(event);
  line += '\n';
  out_.Write(line);
}

void RawWriter::CharOut(uint32_t code) { Put(ev::CharOut(code)); }
void RawWriter::SpecialOut(uint32_t code) { Put(ev::SpecialOut(code)); }
void RawWriter::CharHeightOut(uint32_t height) { Put(ev::CharHeightOut(height)); }

void RawWriter::TabStopOut(const TabStopRecord &s) {
  Put(ev::TabStopOut(s.type, s.alignChar, s.reserved, s.position));
}

int32_t RawWriter::BreakOut(uint32_t type, uint32_t second) {
  const bool wasEnded = ended_;
  Put(ev::BreakOut(type, second));
  if (wasEnded)
    return 0;
  // Set only after Put has run, so the ending break still gets its own line.
  if (type == EWP_BREAK_END) {
    ended_ = true;
    return 0;
  }
  return EWP_BREAK_STOP;
}

void RawWriter::SectionOut(uint32_t a, uint32_t b, uint32_t c) { Put(ev::SectionOut(a, b, c)); }

void RawWriter::MarkBegin(uint32_t markId, uint32_t position, uint32_t third) {
  if (!ended_)
    ++openMarks_;
  // The event takes position before markId, the reverse of this method's order.
  Put(ev::MarkBegin(position, markId, third));
}

void RawWriter::MarkEnd(uint32_t markId, int32_t second) {
  if (!ended_) {
    // An end with nothing open never cancels a later begin: end, then begin, counts one of each.
    if (openMarks_ > 0)
      --openMarks_;
    else
      ++strayMarkEnds_;
  }
  Put(ev::MarkEnd(markId, second));
}

void RawWriter::FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c) {
  // Numbers outside the array are written but not tracked; on twice, then off, counts as off.
  if (!ended_ && code == EWP_FMT_ATTR && a >= 0 && static_cast<size_t>(a) < attributeOn_.size())
    attributeOn_[static_cast<size_t>(a)] = b != 0;
  Put(ev::FormatOut(code, a, b, c));
}

void RawWriter::Finish() {
  if (!begun_ || finished_)
    return;
  finished_ = true;
  int attributesOn = 0;
  for (bool on : attributeOn_)
    attributesOn += on ? 1 : 0;
  out_.Write("Unbalanced: " + std::to_string(openMarks_) + " MarkBegin without MarkEnd, " +
             std::to_string(strayMarkEnds_) + " MarkEnd without MarkBegin, " +
             std::to_string(attributesOn) + " attributes on\n");
}

} // namespace ewphost
