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
#include <string>
#include <string_view>
#include <vector>

#include "host/document/record_layout.h"

namespace ewphost {

// Why a line record with these flags, `textSize` bytes of text and
// `tailSize` after them cannot be written; empty when it can. Bytes::Line
// throws this reason; a caller that must not throw asks first.
std::string LineRecordProblem(uint8_t flags, size_t textSize, size_t tailSize);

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
