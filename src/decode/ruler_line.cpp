#include "decode/ruler_line.h"

#include <array>

namespace ewp {
namespace {

constexpr std::uint16_t kRunByte = 0xF4;

// What a single byte of the ruler line does at its column.
enum class Single : std::uint8_t { None, LeftStop, DecimalStop, LeftMargin, Justify, RightAlign };
// What a run 0xF4 n x does, by its letter x.
enum class Run : std::uint8_t {
  None,
  StopAtLast,
  DecimalAtLast,
  StopAtFirst,
  CentreStop,
  EveryColumn
};

constexpr std::int16_t kTypeLeft = 0;
constexpr std::int16_t kTypeCentre = 2;
constexpr std::int16_t kTypeDecimal = 3;

constexpr std::array<Single, 256> kSingles = [] {
  std::array<Single, 256> t{};
  for (unsigned char c : {'A', 'I', 'T', 'X', '^', 'a', 'i'})
    t[c] = Single::LeftStop;
  t['N'] = Single::DecimalStop;
  t['L'] = Single::LeftMargin;
  t['J'] = Single::Justify;
  t['R'] = Single::RightAlign;
  return t;
}();

constexpr std::array<Run, 256> kRuns = [] {
  std::array<Run, 256> t{};
  for (unsigned char c : {'A', 'I', 'a', 'i'})
    t[c] = Run::StopAtLast;
  t['N'] = Run::DecimalAtLast;
  t['X'] = Run::StopAtFirst;
  t['^'] = Run::CentreStop;
  t['T'] = Run::EveryColumn;
  return t;
}();

void AddStop(RulerScan *s, std::int32_t column, std::int16_t type) {
  if (!s->tabs || s->tabCount >= kMaxTabs)
    return;
  TabEntry &e = s->tabs[s->tabCount++];
  e.column = static_cast<std::int16_t>(column);
  if (!s->keepTypes)
    e.type = type;
}

void ApplySingle(RulerScan *s, std::uint16_t byte, std::int32_t col) {
  if (byte > 0xFF)
    return;
  switch (kSingles[byte]) {
  case Single::None:
    break;
  case Single::LeftStop:
    AddStop(s, col, kTypeLeft);
    break;
  case Single::DecimalStop:
    AddStop(s, col, kTypeDecimal);
    break;
  case Single::LeftMargin:
    s->leftMargin = col;
    break;
  case Single::Justify:
  case Single::RightAlign:
    s->rightMargin = col;
    s->justification = kSingles[byte] == Single::Justify ? 1 : 0;
    break;
  }
}

void ApplyRun(RulerScan *s, std::int32_t n, std::uint16_t letter, std::int32_t col) {
  if (letter > 0xFF)
    return;
  switch (kRuns[letter]) {
  case Run::None:
    break;
  case Run::StopAtLast:
    AddStop(s, col + n - 1, kTypeLeft);
    break;
  case Run::DecimalAtLast:
    AddStop(s, col + n - 1, kTypeDecimal);
    break;
  case Run::StopAtFirst:
    AddStop(s, col, kTypeLeft);
    break;
  case Run::CentreStop:
    AddStop(s, col + (n - 1) / 2, kTypeCentre);
    break;
  case Run::EveryColumn:
    for (std::int32_t i = 0; i < n; ++i)
      AddStop(s, col + i, kTypeLeft);
    break;
  }
}

// A run that starts at the line's last byte reads two bytes past it.
constexpr std::int32_t kMostPastLine = 2;

// The scan over either byte source of local_input.h.
template <class Bytes> void ScanLine(Bytes &in, std::int16_t lineLength, RulerScan *scan) {
  std::int32_t column = 0;
  for (std::int32_t count = 0; count < lineLength;) {
    const std::uint16_t byte = in.Get();
    if (byte != kRunByte) {
      ApplySingle(scan, byte, column);
      count += 1;
      column += 1;
      continue;
    }
    const std::uint16_t n = in.Get();
    const std::uint16_t letter = in.Get();
    count += 3;
    if (n > 0xFF)
      continue; // a run without its count covers no column
    ApplyRun(scan, n, letter, column);
    column += n;
  }
}

} // namespace

void ScanRulerLine(LocalInput *in, std::int16_t lineLength, RulerScan *scan) {
  // A line whose every byte the scan can read is buffered, nearly every
  // one, is read on a cursor in a register: none of its reads would fill.
  if (lineLength + kMostPastLine <= in->avail) [[likely]] {
    BufferedBytes bytes(in);
    ScanLine(bytes, lineLength, scan);
    bytes.Advance(in);
    return;
  }
  InputBytes bytes(in);
  ScanLine(bytes, lineLength, scan);
}

} // namespace ewp
