/*
 * Builds a document by appending to one byte vector, each call returning the object so that calls
 * chain. Line derives the length and count bytes from the sizes of its text and tail, once
 * LineRecordProblem has found nothing against them. Ruler and Special only put together a text and
 * a tail and pass them to Line, so its limits hold for them too. A refusal throws before the
 * record adds a byte to the builder.
 */
#include "host/document/doc_bytes.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ewphost {

namespace {

[[noreturn]] void Refuse(const std::string &why) { throw std::invalid_argument(why); }

} // namespace

// Appends like the other calls, so it has to come first. The offset is not compared with what
// follows: after FileHeader(16), PadTo(16) brings the next record to the place named.
Bytes &Bytes::FileHeader(uint16_t startOffset, uint8_t byte5) {
  Fill(kFileHeaderLead, 0);
  U16(startOffset);
  return Byte(byte5);
}

Bytes &Bytes::PadTo(size_t offset, uint8_t fill) {
  // Without this test, resize would cut off bytes already written.
  if (bytes_.size() < offset)
    bytes_.resize(offset, fill);
  return *this;
}

Bytes &Bytes::MarkedHeader(uint8_t flags, uint8_t length) { return Raw({flags, kMarker, length}); }

Bytes &Bytes::MarkedHeader(uint8_t flags, uint8_t length, uint8_t count) {
  return Raw({flags, kMarker, length, count});
}

Bytes &Bytes::SkipHeader(uint8_t flags, uint16_t length) {
  Raw({flags, kMarker, static_cast<uint8_t>(length & 0xFF)});
  // A length of 300 (0x012C) gives 2C, then 01 here; without the flag bit only the low byte is
  // written.
  if (flags & kLongLengthBit)
    Byte(static_cast<uint8_t>(length >> 8));
  return *this;
}

Bytes &Bytes::PlainHeader(uint8_t flagsAndLength) { return Byte(flagsAndLength); }

Bytes &Bytes::ContinuationHeader(uint8_t length) { return Byte(length); }

Bytes &Bytes::ContinuationHeader(uint8_t length, uint8_t count) { return Raw({length, count}); }

Bytes &Bytes::EndOfText(uint8_t flags) {
  if (flags & kSkipBit)
    Refuse("an end of text with flag 0x01 is a skip record");
  return Raw({flags, kMarker, kMarker, kMarker});
}

namespace {

// Whether a line record of this body has a count byte. With one, the length
// byte counts it too.
bool Countable(uint8_t flags, size_t body) {
  return flags != 0 && (flags & kFlagsWithoutCount) == 0 && body != 0;
}

} // namespace

std::string LineRecordProblem(uint8_t flags, size_t textSize, size_t tailSize) {
  const size_t body = textSize + tailSize;
  if ((flags & kSkipBit) != 0)
    return "a line record cannot have flag 0x01";
  const bool countable = Countable(flags, body);
  // The count byte is part of the length: five bytes of text and no tail give length 6 and count
  // 5, or length 5 when there is no count.
  const size_t length = countable ? body + 1 : body;
  if (length > kMaxRecordLength)
    return "record body of " + std::to_string(body) + " bytes is too long for one record";
  // The count is what marks the end of the text, so without it a tail would run into the text.
  if (!countable && tailSize != 0)
    return "flags without a count byte give a record no room after its text";
  return {};
}

Bytes &Bytes::Line(uint8_t flags, const Bytes &text, const Bytes &tail) {
  if (const std::string why = LineRecordProblem(flags, text.size(), tail.size()); !why.empty())
    Refuse(why);
  const size_t body = text.size() + tail.size();
  if (Countable(flags, body))
    MarkedHeader(flags, static_cast<uint8_t>(body + 1), static_cast<uint8_t>(text.size()));
  else
    MarkedHeader(flags, static_cast<uint8_t>(body));
  Append(text);
  return Append(tail);
}

Bytes &Bytes::Ruler(std::string_view line, uint8_t type, size_t extra) {
  Bytes text;
  text.Byte(0).Chars(line); // body byte 0 is not interpreted
  Bytes tail;
  tail.Fill(kTypeByteGap).Byte(type).Fill(extra);
  // For "L....T....R" the text is 12 bytes and the tail 11 when extra is 0, which gives length 24
  // and count 12.
  return Line(kRulerFlags, text, tail);
}

Bytes &Bytes::Special(uint8_t type, const Bytes &text, size_t extra, uint8_t flags) {
  Bytes tail;
  tail.Fill(kTypeByteGap).Byte(type).Fill(extra);
  // The tail holds at least the type byte, so the record cannot do without a count.
  if (flags == 0 || (flags & kFlagsWithoutCount) != 0)
    Refuse("a special record needs flags with a count byte");
  return Line(flags, text, tail);
}

Bytes &Bytes::SkipRecord(uint16_t length) {
  // The flags chosen here decide whether SkipHeader writes the high byte; 255 is the last length
  // that fits in one.
  SkipHeader(length > 0xFF ? kSkipLongFlags : kSkipFlags, length);
  return Fill(length);
}

// Nothing is escaped, which is how a ruler line can carry its F4 runs through here.
Bytes &Bytes::Chars(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

Bytes &Bytes::Tab() { return Byte(kTabByte); }

Bytes &Bytes::Run(uint8_t count, uint8_t c) { return Raw({kRunByte, count, c}); }

Bytes &Bytes::Indent(uint8_t columns) { return Raw({kIndentByte, columns}); }

Bytes &Bytes::Attr(uint8_t code) { return Raw({kAttrByte, code}); }

Bytes &Bytes::Byte(uint8_t b) {
  bytes_.push_back(b);
  return *this;
}

Bytes &Bytes::Raw(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes &Bytes::Raw(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes &Bytes::Fill(size_t count, uint8_t value) {
  bytes_.insert(bytes_.end(), count, value);
  return *this;
}

Bytes &Bytes::U16(uint16_t value) {
  return Raw({static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
}

std::vector<uint8_t> Bytes::Prefix(size_t n) const {
  // The smaller of the two sizes keeps the copy in range when n is past the end; unlike Take, this
  // leaves the builder as it was.
  return {bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes_.size()))};
}

} // namespace ewphost
