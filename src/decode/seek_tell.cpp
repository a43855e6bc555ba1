// Returning to a place where a read stopped.
#include "decode/decode.h"

extern "C" {

EWP_API std::int16_t EWP_CALL VwStreamTell(LocalInput *in, std::uint32_t *target) {
  if (target)
    *target = ewp::LocalTell(in);
  return 0;
}

EWP_API std::int16_t EWP_CALL VwStreamSeek(LocalInput *in, FilterProc *p) {
  using namespace ewp;
  // The save area holds the tab types but not their count; the ruler in
  // force is read again for the columns. With no ruler in force there are
  // no tab stops, as after the open.
  if (p->rulerPos >= 0)
    RescanRuler(in, p);
  else
    p->tabCount = 0;
  // A read stops only at a paragraph break, which leaves no line continuing;
  // that is not saved, and a line under a plain header (never classified)
  // goes by it, so the stream is put back as the stop left it.
  p->lineContinues = 0;
  LocalSeek(in, p->resumePos, EWP_SEEK_SET);
  return 0;
}

} // extern "C"
