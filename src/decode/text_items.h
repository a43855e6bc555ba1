// The text of a record: the classification of its bytes and the attribute
// codes. Kept as tables, since the per-byte path runs through them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace ewp {

// What the first byte of a text item is.
enum class TextByte : std::uint8_t {
  Ignore,   // sends nothing
  Char,     // CharOut, counted
  Tab,      // SpecialOut(tab)
  Run,      // 0xF4 n c: n times c
  Indent,   // 0xF5 n: indent n columns past the left margin
  Attribute // 0xF8 a: an attribute code, or a four-byte item to drop
};

inline constexpr std::uint8_t kTabByte = 0x09;
inline constexpr std::uint8_t kAttrByte = 0xF8;

inline constexpr std::array<TextByte, 256> kTextBytes = [] {
  std::array<TextByte, 256> t{}; // Ignore: 0x00..0x08, 0x0A..0x0F, 0x12..0x1D
  t[kTabByte] = TextByte::Tab;
  t[0x10] = t[0x11] = TextByte::Char;
  for (int b = 0x1E; b <= 0xFF; ++b)
    t[b] = TextByte::Char;
  t[0xF4] = TextByte::Run;
  t[0xF5] = TextByte::Indent;
  t[kAttrByte] = TextByte::Attribute;
  return t;
}();

// What the byte after 0xF8 does.
enum class AttrCode : std::uint8_t {
  Set,      // 0x00..0xCE: attribute 10 off, then add (or, without any bit, clear) the rest
  Toggle10, // 0xD0..0xDF: attribute 10 changes over
  Off10,    // attribute 10 off, nothing else
  SkipTwo   // not a code: two more bytes follow and are dropped
};

// The five attributes, in the order they are always sent: the bit that holds
// each in attrBits, the number the host receives, and the code bit that
// switches it on (0: no code bit; attribute 10 has codes of its own).
struct Attribute {
  std::uint8_t stateBit;
  std::uint8_t number;
  std::uint8_t codeBit;
};

inline constexpr Attribute kAttributes[] = {
    {0x01, 2, 0x04}, {0x04, 3, 0x08}, {0x02, 4, 0x40}, {0x08, 11, 0x80}, {0x10, 10, 0x00},
};
inline constexpr std::uint8_t kAttr10Bit = 0x10;

// The attributes that codes switch on are the first four of kAttributes. A
// set of them is a mask of their indices there, bit i for kAttributes[i],
// so that a loop over its bits visits them in the order they are sent.
inline constexpr int kCodedAttributes = 4;
inline constexpr std::uint8_t kCodedStateBits = 0x0F; // their attrBits bits
static_assert(kAttributes[kCodedAttributes].codeBit == 0);

// The coded attributes that attrBits & kCodedStateBits holds on.
inline constexpr std::array<std::uint8_t, kCodedStateBits + 1> kStateAttributes = [] {
  std::array<std::uint8_t, kCodedStateBits + 1> t{};
  for (int bits = 0; bits <= kCodedStateBits; ++bits)
    for (int i = 0; i < kCodedAttributes; ++i)
      if (bits & kAttributes[i].stateBit)
        t[bits] |= static_cast<std::uint8_t>(1u << i);
  return t;
}();

inline constexpr std::uint8_t kAttr10Number = 10;

// The rows of kAttrSteps: one for each code that can make exactly one call,
// by what it does; kNoStep for the others (Set, SkipTwo).
enum AttrRow : std::uint8_t {
  kNoStep = 0,
  kSetOneRow = 1, // + the index in kAttributes of the one it names
  kClearRow = kSetOneRow + kCodedAttributes,
  kToggle10Row,
  kOff10Row,
  kAttrRows
};

// The states a step of kAttrSteps depends on: attribute 10 and the coded
// attributes.
inline constexpr std::uint8_t kStepStateBits = kCodedStateBits | kAttr10Bit;
inline constexpr int kStepStates = kStepStateBits + 1;

// What an attribute code does, in one entry, so that the code's way costs a
// single load: its kind; the coded attributes it names, for Set; and where
// its row of kAttrSteps starts.
struct AttrAction {
  AttrCode kind;
  std::uint8_t named;
  std::uint16_t steps;
};
static_assert(sizeof(AttrAction) == 4);

inline constexpr std::array<AttrAction, 256> kAttrActions = [] {
  std::array<AttrAction, 256> t{};
  for (int code = 0; code < 256; ++code) {
    AttrAction &a = t[static_cast<std::size_t>(code)];
    if (code >= 0xCF) {
      const bool toggles = code >= 0xD0 && code <= 0xDF;
      a.kind = toggles ? AttrCode::Toggle10 : AttrCode::Off10;
      a.steps = (toggles ? kToggle10Row : kOff10Row) * kStepStates;
      continue;
    }
    int count = 0;
    for (int i = 0; i < kCodedAttributes; ++i) {
      if (code & kAttributes[i].codeBit) {
        a.named |= static_cast<std::uint8_t>(1u << i);
        a.steps = static_cast<std::uint16_t>((kSetOneRow + i) * kStepStates);
        ++count;
      }
    }
    a.kind = AttrCode::Set;
    if (count != 1)
      a.steps = count == 0 ? kClearRow * kStepStates : kNoStep;
  }
  for (int code : {0xF1, 0xF4, 0xF5, 0xF8, 0xF9, 0xFC, 0xFD}) {
    t[static_cast<std::size_t>(code)].kind = AttrCode::SkipTwo;
    t[static_cast<std::size_t>(code)].steps = kNoStep;
  }
  return t;
}();

// A code that makes exactly one call, as nearly every code of a document
// does, as data: for its row and the attributes in force, the call and how
// attrBits changes around it, so that every such code takes the same
// instructions whatever it does and which code comes next, which the
// document decides, costs no branch. attrBits is read again after the
// call, as a host routine may have put another save area in place. A code
// that makes no call or more than one (attribute 10 to switch off first, a
// switched-on attribute already on) has a step of number 0 and goes the
// long way, which ApplyAttrCode takes by kind.
struct AttrStep {
  std::uint8_t number; // the attribute the call sends; 0: the long way
  std::uint8_t on;     // 1 when it sends it switched on
  std::uint8_t flip;   // the attrBits bits that change before the call
  std::uint8_t unused; // a step of eight bytes is found by a shift
  // What is left after the call, in adjacent bytes that the read loop takes
  // as one word: the attrBits bits kept (none for a code that clears
  // them); the attrBits bits of the coded attributes that a code clearing
  // them has still to switch off when they are on after the call, those
  // after the one it sent, as its loop would; and the index in kAttributes
  // that loop would go on from.
  std::uint8_t keep;
  std::uint8_t more;
  std::uint8_t next;
  std::uint8_t unused2;
};
static_assert(sizeof(AttrStep) == 8 && offsetof(AttrStep, keep) == 4 &&
              offsetof(AttrStep, more) == 5 && offsetof(AttrStep, next) == 6);

inline constexpr std::array<AttrStep, kAttrRows * kStepStates> kAttrSteps = [] {
  std::array<AttrStep, kAttrRows * kStepStates> t{};
  const auto at = [&t](int row, int state) -> AttrStep & {
    return t[static_cast<std::size_t>(row * kStepStates + state)];
  };
  // One call, with nothing left after it but the bits it keeps.
  const auto one = [](std::uint8_t number, bool on, std::uint8_t flip) {
    return AttrStep{number, on ? std::uint8_t{1} : std::uint8_t{0}, flip, 0, 0xFF, 0, 0, 0};
  };
  for (int state = 0; state < kStepStates; ++state) {
    const bool on10 = (state & kAttr10Bit) != 0;
    at(kToggle10Row, state) = one(kAttr10Number, !on10, kAttr10Bit);
    if (on10) {
      at(kOff10Row, state) = one(kAttr10Number, false, kAttr10Bit);
      continue; // every other code switches attribute 10 off first: two calls
    }
    for (int i = 0; i < kCodedAttributes; ++i)
      if ((state & kAttributes[i].stateBit) == 0)
        at(kSetOneRow + i, state) = one(kAttributes[i].number, true, kAttributes[i].stateBit);
    const unsigned coded = kStateAttributes[static_cast<std::size_t>(state & kCodedStateBits)];
    if (coded != 0) {
      const int first = std::countr_zero(coded);
      std::uint8_t after = 0;
      for (int i = first + 1; i < kCodedAttributes; ++i)
        after |= kAttributes[i].stateBit;
      at(kClearRow, state) = {
          kAttributes[first].number, 0, 0, 0, 0, after, static_cast<std::uint8_t>(first + 1), 0};
    }
  }
  return t;
}();

} // namespace ewp
