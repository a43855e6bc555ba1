// The record layout of an "Enable Word Processor 3.x" document as the host
// side knows it: the byte builder, the composer, the record walk and the
// document check all take it from here. It is kept apart from the filter's
// own copy on purpose, so that what the host builds and checks stays an
// independent oracle of what the filter reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ewphost {

// ---- The file header: three bytes the filter passes over, the offset of the
// first record (little-endian), one more byte.
inline constexpr size_t kFileHeaderSize = 6;
inline constexpr size_t kFileHeaderLead = 3;
inline constexpr size_t kStartOffsetAt = 3;
inline constexpr size_t kByte5At = 5;
// A larger byte 5 is not a document the filter opens.
inline constexpr uint8_t kMaxByte5 = 63;

// ---- Record headers: F FF L [C] (marked), or a plain byte.
inline constexpr uint8_t kMarker = 0xFF;

// Record flag bytes.
//
// A line record's flag byte decides three things (the bits by value):
//   - whether its header has a text-count byte: only when the flags are not 0
//     and have none of 0x02, 0x04, 0x20 (for a length byte of 255 only 0x02
//     suppresses it);
//   - whether its text is decoded: flags 0, or any of 0x02, 0x04, 0x10, 0x20,
//     0x40 (0x08 without 0x01 is a ruler, exactly 0x50 is passed over);
//   - whether the line ends a paragraph: flags with 0x04, or with both 0x02
//     and 0x40; flags 0 only for a record of length 0, or when no single-byte
//     character has been sent since the last break while the left margin is 0.
//     Flags with 0x10, 0x20 or 0x40 send that break at zero indent.
// The composer uses 0x02 for a line that continues its paragraph and 0x06 for
// the line that ends it: no count byte at any length, always decoded, no
// zero-indent break, and (unlike flags 0) independent of what the line holds.
inline constexpr uint8_t kLineContinues = 0x02;
inline constexpr uint8_t kEndsParagraph = 0x06;
// A ruler: bit 0x08 without 0x01 (flags & kRulerMask == kRulerFlags). It has
// a count byte.
inline constexpr uint8_t kRulerFlags = 0x08;
inline constexpr uint8_t kRulerMask = 0x09;
// A record whose tail after the text is a special record: it needs a count
// byte (textLen below recordLen) and decoded text, hence 0x10.
inline constexpr uint8_t kSpecialFlags = 0x10;
// Marked records skipped by their length: one length byte, or two with 0x08.
inline constexpr uint8_t kSkipFlags = 0x01;
inline constexpr uint8_t kSkipLongFlags = 0x09;
// The bits behind those: a record passed over by its length, and a length
// with a high byte.
inline constexpr uint8_t kSkipBit = 0x01;
inline constexpr uint8_t kLongLengthBit = 0x08;
// Exactly this flag byte: a line record passed over unread.
inline constexpr uint8_t kPassOverFlags = 0x50;
// The end of the text, F FF FF FF: any F without kSkipBit ends it, and the
// composer writes this one.
inline constexpr uint8_t kEndOfTextFlags = 0x00;
inline constexpr size_t kEndOfTextSize = 4;

// Flag bits that leave out the text-count byte, and the one bit that does at
// a length byte of kLongLength.
inline constexpr uint8_t kFlagsWithoutCount = 0x26;
inline constexpr uint8_t kFlagWithoutCountAtLongLength = 0x02;
// A length byte read differently: with the count byte left out the text is
// 255 bytes, otherwise the record is 254 and the text runs to the count.
inline constexpr uint8_t kLongLength = 255;
inline constexpr uint8_t kLongLengthCounted = kLongLength - 1;

// Bytes between a record's text and the type byte of a ruler or special record.
inline constexpr size_t kTypeByteGap = 10;
// The longest body a composed line or ruler record has: a length byte of 255
// is read differently (and could be taken for the end of the text).
inline constexpr size_t kMaxRecordLength = 254;

// ---- Text items: their first byte, and their length with it.
inline constexpr uint8_t kTabByte = 0x09;
inline constexpr uint8_t kRunByte = 0xF4;    // count, character
inline constexpr uint8_t kIndentByte = 0xF5; // columns
inline constexpr uint8_t kAttrByte = 0xF8;   // attribute code
inline constexpr size_t kRunItemSize = 3;
inline constexpr size_t kIndentItemSize = 2;
inline constexpr size_t kAttrItemSize = 2;
// An attribute code of this set is followed by two more bytes, and changes
// no attribute.
inline constexpr std::array<uint8_t, 7> kAttrSkipCodes = {0xF1, 0xF4, 0xF5, 0xF8,
                                                          0xF9, 0xFC, 0xFD};
inline constexpr size_t kAttrSkipItemSize = 4;
// What the other attribute codes do is in host/core/attributes.h.

// ---- Special record types.
inline constexpr uint8_t kSpecialMark1 = 1; // also 2
inline constexpr uint8_t kSpecialMark2 = 3; // also 16
inline constexpr uint8_t kSpecialPageBreak = 10;
inline constexpr uint8_t kSpecialNothing = 0;
// A ruler's type byte: 0 applies it.
inline constexpr uint8_t kRulerApplied = 0;

// True when a line record header with these flags and length byte carries a
// text-count byte.
constexpr bool HasCountByte(uint8_t flags, uint8_t length) {
  if (length == kLongLength)
    return (flags & kFlagWithoutCountAtLongLength) == 0;
  return flags != 0 && (flags & kFlagsWithoutCount) == 0 && length != 0;
}

// Single bytes of a text that reach the host as characters: these two, and
// every byte from kFirstPlainByte on but the text item bytes. The others need
// a run of one.
inline constexpr std::array<uint8_t, 2> kLowPlainBytes = {0x10, 0x11};
inline constexpr uint8_t kFirstPlainByte = 0x1E;

constexpr bool IsPlainTextByte(uint8_t c) {
  if (c == kLowPlainBytes[0] || c == kLowPlainBytes[1])
    return true;
  return c >= kFirstPlainByte && c != kRunByte && c != kIndentByte && c != kAttrByte;
}

// True when attribute code `a` is followed by two more bytes.
constexpr bool IsAttrSkipCode(uint8_t a) {
  for (uint8_t s : kAttrSkipCodes)
    if (a == s)
      return true;
  return false;
}

} // namespace ewphost
