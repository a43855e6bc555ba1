// Opening a document: the host's information record, the initial decoding
// state, and the six-byte file header.
#include "boundary/file_kind.h"
#include "boundary/host_calls.h"
#include "decode/decode.h"

#include <cstddef>
#include <cstring>

namespace ewp {
namespace {

constexpr std::int16_t kRejected = -7;
// The byte at file offset 5 must stay below this.
constexpr std::uint16_t kHeaderByteLimit = 64;
constexpr int kIgnoredHeaderBytes = 3;

constexpr std::uint8_t kInitialRightMargin = 80;
constexpr std::uint16_t kInitialCharHeight = 24;

static_assert(offsetof(FilterInfo, kind) == 0 && offsetof(FilterInfo, infoWord) == 4 &&
                  offsetof(FilterInfo, name) == 8,
              "the host's information record is a fixed byte layout");

// The host's record may stand at any address, so it is written byte by byte
// and never through a FilterInfo lvalue.
void FillInfo(FilterInfo *info) {
  const FileKind &row = kFileKindTable[0];
  const std::uint32_t kind = row.kind;
  const std::uint32_t infoWord = EWP_INFO_WORD;
  auto *out = reinterpret_cast<unsigned char *>(info);
  std::memcpy(out + offsetof(FilterInfo, kind), &kind, sizeof kind);
  std::memcpy(out + offsetof(FilterInfo, infoWord), &infoWord, sizeof infoWord);
  std::memcpy(out + offsetof(FilterInfo, name), row.name, sizeof EWP_FORMAT_NAME);
}

void SetInitialState(FilterProc *p) {
  p->resumePos = 0;
  p->rulerPos = -1;
  p->atEnd = 0;
  p->attrBits = 0;
  p->readState = kReadHeader;
  p->recordKind = kNoMarkedHeader;
  p->markState = 0;
  p->justified = 0;
  p->lineFlags = 1;
  p->leftMargin = 0;
  p->rightMargin = kInitialRightMargin;
  p->charHeight = kInitialCharHeight;
  p->lineContinues = 1;
  p->tabCount = 0;
}

} // namespace
} // namespace ewp

extern "C" {

EWP_API std::int16_t EWP_CALL VwStreamOpen(LocalInput *in, std::uintptr_t, std::uintptr_t,
                                           FilterInfo *info, FilterProc *proc) {
  using namespace ewp;
  if (info)
    FillInfo(info);
  SetInitialState(proc);

  // A file too short to hold the header (or whose first read failed) yields
  // end-of-data values there; it is refused like any other bad header.
  bool truncated = false;
  for (int i = 0; i < kIgnoredHeaderBytes; ++i)
    truncated |= LocalGetByte(in) == kEndOfData;
  const std::uint16_t low = LocalGetByte(in);
  const std::uint16_t high = LocalGetByte(in);
  const std::uint16_t check = LocalGetByte(in);
  truncated |= low == kEndOfData || high == kEndOfData;
  if (check >= kHeaderByteLimit || truncated)
    return kRejected;

  LocalSeek(in, low + 256u * high, EWP_SEEK_SET);
  return 0;
}

EWP_API std::int16_t EWP_CALL VwStreamSection(LocalInput *, FilterProc *proc) {
  ewp::host::SectionOut(proc);
  return 0;
}

} // extern "C"
