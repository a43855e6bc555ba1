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

} // namespace

// Only for a record whose tail can hold the type byte (TrySpecialRecord).
std::int16_t ReadSpecialRecord(LocalInput *in, FilterProc *p) {
  const std::int16_t tail = static_cast<std::int16_t>(p->recordLen - p->textLen);

  const std::uint32_t start = LocalTell(in);
  LocalSeek(in, start + static_cast<std::uint32_t>(p->textLen + kSpecialTypeOffset), EWP_SEEK_SET);
  const std::uint16_t type = LocalGetByte(in);
  const Special kind = type > 0xFF ? Special::NotSpecial : kSpecialTypes[type];

  switch (kind) {
  case Special::NotSpecial:
    LocalSeek(in, start, EWP_SEEK_SET);
    return 0;
  case Special::FirstMark:
    ToggleMark(in, p, kFirstMarkKind);
    break;
  case Special::SecondMark:
    ToggleMark(in, p, kSecondMarkKind);
    break;
  case Special::SpecialChar:
    host::SpecialOut(p, EWP_SPECIAL_CHAR);
    break;
  case Special::Consumed:
    break;
  }
  LocalSkip(in, static_cast<std::int16_t>(tail - kMinSpecialTail));
  return 1;
}

} // namespace ewp
