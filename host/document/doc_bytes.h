// A byte builder for "Enable Word Processor 3.x" documents, with one call per
// thing a document is made of, so that a test fixture reads as what it is:
//
//   auto doc = Bytes().FileHeader(6)
//                  .Ruler("L....T....R")
//                  .Line(kEndsParagraph, Bytes().Chars("Hello").Tab().Chars("world"))
//                  .EndOfText()
//                  .Take();
//
// The header calls write exactly the bytes named; the record calls (Line,
// Ruler, Special) work out their header from the body they are given and
// throw std::invalid_argument for a body that no header can describe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace ewphost {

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
// A ruler: bit 0x08 without 0x01. It has a count byte.
inline constexpr uint8_t kRulerFlags = 0x08;
// A record whose tail after the text is a special record: it needs a count
// byte (textLen below recordLen) and decoded text, hence 0x10.
inline constexpr uint8_t kSpecialFlags = 0x10;
// Marked records skipped by their length: one length byte, or two with 0x08.
inline constexpr uint8_t kSkipFlags = 0x01;
inline constexpr uint8_t kSkipLongFlags = 0x09;
// Exactly this flag byte: a line record passed over unread.
inline constexpr uint8_t kPassOverFlags = 0x50;

inline constexpr uint8_t kMarker = 0xFF;
inline constexpr size_t kFileHeaderSize = 6;
// Bytes between a record's text and the type byte of a ruler or special record.
inline constexpr size_t kTypeByteGap = 10;
// The longest body a composed line or ruler record has: a length byte of 255
// is read differently (and could be taken for the end of the text).
inline constexpr size_t kMaxRecordLength = 254;

// Text item bytes.
inline constexpr uint8_t kTabByte = 0x09;
inline constexpr uint8_t kRunByte = 0xF4;
inline constexpr uint8_t kIndentByte = 0xF5;
inline constexpr uint8_t kAttrByte = 0xF8;

// Special record types.
inline constexpr uint8_t kSpecialMark1 = 1; // also 2
inline constexpr uint8_t kSpecialMark2 = 3; // also 16
inline constexpr uint8_t kSpecialPageBreak = 10;
inline constexpr uint8_t kSpecialNothing = 0;
// A ruler's type byte: 0 applies it.
inline constexpr uint8_t kRulerApplied = 0;

// True when a line record header with these flags and length byte carries a
// text-count byte.
bool HasCountByte(uint8_t flags, uint8_t length);

// True when `c` can stand in a text as a single byte that reaches the host as
// a character (the others need a run of one).
bool IsPlainTextByte(uint8_t c);

class Bytes {
public:
  Bytes() = default;
  Bytes(std::initializer_list<uint8_t> bytes) : bytes_(bytes) {}

  // ---- The file header and padding
  // Three bytes the filter passes over, startOffset (little-endian), byte5.
  Bytes &FileHeader(uint16_t startOffset, uint8_t byte5 = 0);
  // Fills with `fill` up to `offset` (nothing when already there).
  Bytes &PadTo(size_t offset, uint8_t fill = 0);

  // ---- Record headers, byte for byte
  Bytes &MarkedHeader(uint8_t flags, uint8_t length);                // F FF L
  Bytes &MarkedHeader(uint8_t flags, uint8_t length, uint8_t count); // F FF L C
  // F FF lo, and hi when the flags have 0x08.
  Bytes &SkipHeader(uint8_t flags, uint16_t length);
  Bytes &PlainHeader(uint8_t flagsAndLength);
  Bytes &ContinuationHeader(uint8_t length);
  Bytes &ContinuationHeader(uint8_t length, uint8_t count);
  // F FF FF FF: the end of the text (F must not have 0x01).
  Bytes &EndOfText(uint8_t flags = 0x00);

  // ---- Whole records, header included
  // A line record: header F FF L [C] with body = text then tail.
  Bytes &Line(uint8_t flags, const Bytes &text, const Bytes &tail = {});
  // A ruler record: body 0, the ruler line, ten zeros, the type byte, `extra`
  // zeros. The line is raw bytes: letters, '.', and runs F4 n x.
  Bytes &Ruler(std::string_view line, uint8_t type = kRulerApplied, size_t extra = 0);
  // A special record: its (never decoded) text, ten zeros, the type, `extra` zeros.
  Bytes &Special(uint8_t type, const Bytes &text = {}, size_t extra = 0,
                 uint8_t flags = kSpecialFlags);
  // A marked skip record of `length` zero bytes (two-byte length above 255).
  Bytes &SkipRecord(uint16_t length);

  // ---- Text items
  Bytes &Chars(std::string_view text); // bytes as they are
  Bytes &Tab();
  Bytes &Run(uint8_t count, uint8_t c); // F4 n c
  Bytes &Indent(uint8_t columns);       // F5 n
  Bytes &Attr(uint8_t code);            // F8 a

  // ---- Anything else
  Bytes &Byte(uint8_t b);
  Bytes &Raw(std::initializer_list<uint8_t> bytes);
  Bytes &Raw(std::span<const uint8_t> bytes);
  Bytes &Append(const Bytes &other) { return Raw(other.bytes_); }
  Bytes &Fill(size_t count, uint8_t value = 0);
  Bytes &U16(uint16_t value); // little-endian

  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const std::vector<uint8_t> &bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }
  operator std::span<const uint8_t>() const { return bytes_; }
  // The first `n` bytes: a truncated document.
  std::vector<uint8_t> Prefix(size_t n) const;

private:
  std::vector<uint8_t> bytes_;
};

} // namespace ewphost
