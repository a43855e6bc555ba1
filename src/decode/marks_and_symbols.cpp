// The typed tail after a text record's text that opens or closes a mark,
// stands for a special character the host draws itself, or is consumed unseen.
#include "boundary/host_calls.h"
#include "decode/decode.h"

#include <array>

namespace ewp {
namespace {

enum class Special : std::uint8_t { NotSpecial, Consumed, FirstMark, SecondMark, SpecialChar };

// The kind of mark each mark type opens, as markState records it.
constexpr std::uint8_t kFirstMarkKind = 1;
constexpr std::uint8_t kSecondMarkKind = 2;

constexpr std::array<Special, 256> kSpecialTypes = [] {
  std::array<Special, 256> t{}; // NotSpecial: 14, 15, 19..23, 25..255
  for (int type : {0, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24})
    t[type] = Special::Consumed;
  t[1] = t[2] = Special::FirstMark;
  t[3] = t[16] = Special::SecondMark;
  t[10] = Special::SpecialChar;
  return t;
}();

// Closes the mark of this kind when it is the one open; else opens it, even
// over a mark of the other kind.
void ToggleMark(LocalInput *in, FilterProc *p, std::uint8_t kind) {
  if (p->markState == kind) {
    p->markState = 0;
    host::MarkEnd(p);
  } else {
    p->markState = kind;
    host::MarkBegin(p, LocalTell(in));
  }
}

// A special record whose type byte has just been read: its one host call,
// if any, and the skip of the rest of its body.
std::int16_t Consume(LocalInput *in, FilterProc *p, Special kind, std::int16_t tail) {
  switch (kind) {
  case Special::FirstMark:
    ToggleMark(in, p, kFirstMarkKind);
    break;
  case Special::SecondMark:
    ToggleMark(in, p, kSecondMarkKind);
    break;
  case Special::SpecialChar:
    host::SpecialOut(p, EWP_SPECIAL_CHAR);
    break;
  case Special::NotSpecial: // never here
  case Special::Consumed:
    break;
  }
  LocalSkip(in, static_cast<std::int16_t>(tail - kMinSpecialTail));
  return 1;
}

} // namespace

// Only for a record whose tail can hold the type byte (TrySpecialRecord).
std::int16_t ReadSpecialRecord(LocalInput *in, FilterProc *p) {
  const std::int16_t tail = static_cast<std::int16_t>(p->recordLen - p->textLen);

  // A type byte in the buffer is looked at where it lies: the seek to it
  // and back would stay inside the buffer and call no host routine.
  const int typeAt = p->textLen + kSpecialTypeOffset;
  if (typeAt >= 0 && typeAt < in->avail) {
    const Special kind = kSpecialTypes[in->next[typeAt]];
    if (kind == Special::NotSpecial)
      return 0;
    in->next += typeAt + 1;
    in->avail = static_cast<std::int16_t>(in->avail - (typeAt + 1));
    return Consume(in, p, kind, tail);
  }

  const std::uint32_t start = LocalTell(in);
  LocalSeek(in, start + static_cast<std::uint32_t>(typeAt), EWP_SEEK_SET);
  const std::uint16_t type = LocalGetByte(in);
  const Special kind = type > 0xFF ? Special::NotSpecial : kSpecialTypes[type];
  if (kind == Special::NotSpecial) {
    LocalSeek(in, start, EWP_SEEK_SET);
    return 0;
  }
  return Consume(in, p, kind, tail);
}

} // namespace ewp
