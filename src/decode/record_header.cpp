// The out-of-line half of the record header: a header that meets the end of
// the buffer, read through the input so that the fill happens where it must.
#include "decode/record_header.h"

namespace ewp {

void ReadRecordHeaderByInput(LocalInput *in, FilterProc *p) {
  RecordHeader h = header::Begin(p);
  InputBytes bytes(in);
  header::Read(bytes, &h);
  header::Store(h, p);
}

} // namespace ewp
