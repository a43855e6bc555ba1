// The out-of-line half of the record header: a header that meets the end of
// the buffer, read through the input so that the fill happens where it must;
// the headers and lines that the read loop does not take on its own way.
#include "decode/record_header.h"

namespace ewp {

void ReadRecordHeaderByInput(LocalInput *in, FilterProc *p) {
  RecordHeader h = header::Begin(p);
  InputBytes bytes(in);
  header::Read(bytes, &h);
  header::Store(h, p);
}

void line::Consume(LocalInput *in, FilterProc *p, std::uint8_t c) {
  if (c & kRuler)
    ParseRuler(in, p);
  else
    LocalSkip(in, p->recordLen);
}

bool NextRecordByInput(LocalInput *in, FilterProc *p, std::uint8_t *lineClass, std::int16_t *tail) {
  ReadRecordHeader(in, p);
  if (p->atEnd)
    return false;
  if (p->readState != kReadText)
    ClassifyLine(in, p, lineClass);
  if (p->readState != kReadText)
    return false;
  p->readState = kReadHeader;
  *tail = RecordTail(p);
  return !TrySpecialRecord(in, p, *tail);
}

} // namespace ewp
