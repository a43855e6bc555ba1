// Record headers and the classification of the line they introduce. Both run
// once per record, so the read call compiles them into its own loop: a
// header whose bytes are all buffered is read with the cursor in a register,
// and only a header at the end of the buffer goes through LocalGetByte, out
// of line. The read loop takes a marked line header, the header of nearly
// every record, and its classification in one stretch (NextRecord).
#pragma once

#include "decode/decode.h"

#include <array>

namespace ewp {

// What a header sets, held in registers while its bytes are read and stored
// into the FilterProc once at the end.
struct RecordHeader {
  std::int16_t recordLen;
  std::int16_t textLen;
  std::uint8_t lineFlags;
  std::uint8_t readState;
  std::uint8_t recordKind;
  bool atEnd;
};

// What a flag byte means for its header and for the classification of its
// line, as bits of one table entry: a load instead of a branch per row of
// the rules, whose outcomes would follow the text.
namespace line {

enum Class : std::uint8_t {
  kContinues = 0x01,  // lineContinues 1 (the bit is the value)
  kZeroIndent = 0x02, // the break comes at zero indent
  kHasCount = 0x04,   // a line header carries a text-count byte (length 0..254)
  kRuler = 0x08,      // ParseRuler reads the body
  kPassOver = 0x10,   // the body is read and dropped
  kText = 0x20,       // readState 2: text follows
  kIfBody = 0x40,     // lineContinues 1 only when recordLen is not 0
  // A text line whose lineContinues the flags alone decide, nearly every
  // line: kText without kConsumes or kIfBody, one bit to test. Not for flags
  // with the skip bit, so that the bit also tells the read loop's own way
  // for a marked line header from that of a skip header.
  kPlainText = 0x80,
};
inline constexpr std::uint8_t kConsumes = kRuler | kPassOver;

inline constexpr std::uint8_t kRulerMask = 0x09; // bit 3 set, bit 0 clear: a ruler
inline constexpr std::uint8_t kRulerFlags = 0x08;
inline constexpr std::uint8_t kPassOverFlags = 0x50;     // exactly: a record passed over
inline constexpr std::uint8_t kTextBits = 0x76;          // any: the record holds text
inline constexpr std::uint8_t kEndsParagraph = 0x04;     // the line ends its paragraph
inline constexpr std::uint8_t kEndsParagraphPair = 0x42; // ... and so do both of these
inline constexpr std::uint8_t kZeroIndentBreak = 0x70;   // the break comes at zero indent

inline constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> t{};
  for (int f = 0; f < 256; ++f) {
    std::uint8_t c = f != 0 && (f & kFlagsNoCount) == 0 ? kHasCount : 0;
    if ((f & kRulerMask) == kRulerFlags) {
      c |= kRuler | kContinues;
    } else if (f == kPassOverFlags) {
      c |= kPassOver | kContinues;
    } else if (f == 0) {
      c |= kText | kIfBody;
    } else {
      if (f & kTextBits)
        c |= kText;
      if (!(f & kEndsParagraph) && (f & kEndsParagraphPair) != kEndsParagraphPair)
        c |= kContinues;
      if (f & kZeroIndentBreak)
        c |= kZeroIndent;
    }
    if ((c & (kText | kConsumes | kIfBody)) == kText && (f & kFlagSkip) == 0)
      c |= kPlainText;
    t[static_cast<std::size_t>(f)] = c;
  }
  return t;
}();

} // namespace line

namespace header {

// A line record's header carries a text-count byte unless its flags say not.
inline bool LineHasCount(std::uint8_t flags) { return line::kClasses[flags] & line::kHasCount; }

inline std::int16_t Word16(std::uint32_t v) { return static_cast<std::int16_t>(v); }

// The high byte of a two-byte length, added in 16-bit arithmetic.
template <class Bytes> void AddHighByte(Bytes &in, RecordHeader *h) {
  const std::uint16_t high = in.Get();
  h->recordLen = Word16(static_cast<std::uint16_t>(h->recordLen) + high * 256u);
}

// Length L of a line record, then its count byte where the flags carry one.
template <class Bytes> void ReadLineLength(Bytes &in, RecordHeader *h, std::uint16_t length) {
  h->recordLen = Word16(length);
  if (!LineHasCount(h->lineFlags)) {
    h->textLen = Word16(length);
  } else if (length != 0) {
    h->textLen = Word16(in.Get());
    h->recordLen = Word16(length - 1u);
  }
}

inline void EndOfText(RecordHeader *h) {
  h->atEnd = true;
  h->recordLen = 0;
  h->textLen = 0;
}

// A line record's length byte that a byte follows before its count.
inline constexpr std::uint16_t kLongLineLength = 0xFF;

// The one reading of a header, over either byte source of local_input.h.
template <class Bytes> void Read(Bytes &in, RecordHeader *h) {
  const std::uint16_t first = in.Get();
  if (first == kEndOfData) {
    // The data ran out without the end-of-text pattern: end the document
    // here, so that a truncated file is delivered up to where it breaks off.
    EndOfText(h);
    return;
  }
  const std::uint8_t b0 = static_cast<std::uint8_t>(first);
  const std::uint16_t b1 = in.Get();

  if (b1 != kMarker && h->recordKind != kNoMarkedHeader) {
    // Continuation header: the length alone, under the last marked flags.
    in.PutBack();
    if (h->recordKind == kSkipRecord) {
      h->recordLen = b0;
      if (h->lineFlags & kFlagLongLength)
        AddHighByte(in, h);
    } else {
      ReadLineLength(in, h, b0);
    }
    return;
  }

  h->lineFlags = b0;
  if (b1 != kMarker) {
    // Plain header: flags and length in one byte; text follows unclassified.
    in.PutBack();
    if (b0 != 0) {
      h->recordLen = h->textLen = b0;
      h->readState = kReadText;
    }
    return;
  }

  if (b0 & kFlagSkip) {
    h->readState = kReadSkip;
    h->recordKind = kSkipRecord;
    h->recordLen = Word16(in.Get());
    if (h->lineFlags & kFlagLongLength)
      AddHighByte(in, h);
    return;
  }

  h->readState = kReadHeader;
  h->recordKind = kLineRecord;
  const std::uint16_t length = in.Get();
  if (length != kLongLineLength) {
    ReadLineLength(in, h, length);
    return;
  }
  const std::uint16_t next = in.Get();
  if (next == kMarker) {
    EndOfText(h);
    return;
  }
  in.PutBack();
  h->recordLen = 255;
  if (h->lineFlags & kFlagNoCount255) {
    h->textLen = 255;
  } else {
    h->textLen = Word16(in.Get());
    h->recordLen = 254;
  }
}

// The most bytes a header reads: flags, marker, length and a count byte (or
// the high byte of a length).
inline constexpr std::int16_t kLongest = 4;

inline RecordHeader Begin(const FilterProc *p) {
  return {0, 0, p->lineFlags, p->readState, p->recordKind, false};
}

inline void Store(const RecordHeader &h, FilterProc *p) {
  p->recordLen = h.recordLen;
  p->textLen = h.textLen;
  p->lineFlags = h.lineFlags;
  p->readState = h.readState;
  p->recordKind = h.recordKind;
  if (h.atEnd)
    p->atEnd = 1;
}

} // namespace header

// A header with fewer than header::kLongest bytes left in the buffer, read
// byte by byte through the input (which fills where it must).
void ReadRecordHeaderByInput(LocalInput *in, FilterProc *proc);

// Reads one record header into proc; leaves the input at the first body byte.
inline void ReadRecordHeader(LocalInput *in, FilterProc *p) {
  // With the longest header's worth buffered no byte read can fill, so the
  // cursor stays in a register and the input moves once.
  if (in->avail < header::kLongest) [[unlikely]] {
    ReadRecordHeaderByInput(in, p);
    return;
  }
  RecordHeader h = header::Begin(p);
  BufferedBytes bytes(in);
  header::Read(bytes, &h);
  bytes.Advance(in);
  header::Store(h, p);
}

namespace line {

// The lineContinues a class sets.
inline std::uint8_t Continues(std::uint8_t c, std::int16_t recordLen) {
  if (c & kIfBody) [[unlikely]]
    return recordLen != 0 ? 1 : 0;
  return c & kContinues;
}
// Whether the break of a line of class c comes at zero indent. The read
// loop keeps the class itself for its line end and asks this there, which
// costs a bit test where taking the bit out at the header cost two steps.
inline bool BreaksAtZeroIndent(std::uint8_t c) { return (c & kZeroIndent) != 0; }

// A ruler, or a record passed over: the body is consumed here.
void Consume(LocalInput *in, FilterProc *p, std::uint8_t c);

// Sets what the classification of a line of class c sets and consumes the
// body that it consumes; true when text follows.
inline bool Classify(LocalInput *in, FilterProc *p, std::uint8_t c, std::int16_t recordLen,
                     std::uint8_t *lineClass) {
  *lineClass = c;
  if (c & kPlainText) [[likely]] {
    p->lineContinues = c & kContinues;
    return true;
  }
  p->lineContinues = Continues(c, recordLen);
  if (c & kConsumes) [[unlikely]] {
    Consume(in, p, c);
    return false;
  }
  return (c & kText) != 0;
}

} // namespace line

// Decides what the record just read is; may consume it (rulers, records
// passed over).
inline void ClassifyLine(LocalInput *in, FilterProc *p, std::uint8_t *lineClass) {
  if (line::Classify(in, p, line::kClasses[p->lineFlags], p->recordLen, lineClass))
    p->readState = kReadText;
}

// NextRecord for every header but a buffered marked line header.
bool NextRecordByInput(LocalInput *in, FilterProc *p, std::uint8_t *lineClass, std::int16_t *tail);

// ReadRecordHeader, then ClassifyLine unless the header ended the text or
// sent its record straight to text (a plain header), with readState 1 on
// entry, then TrySpecialRecord. True when the record's text is to be
// decoded now: readState is then 1 again, as the text path sets it, so that
// the state record never holds the 2 in between; *text is then the record's
// textLen and *tail the bytes of its body after the text (RecordTail).
//
// A marked line header, nearly every header of a document, is read and
// classified on a cursor in a register when all its bytes are buffered,
// and leaves readState as it found it. That of a plain text line, nearly
// every one, goes a way of its own, found by one bit of its class: without
// a count byte its text is the whole body, no tail, so no special record,
// which only a line with a count byte can be. The input moves last, after
// the byte stores that the compiler must take to reach it too, so that the
// text loop that follows finds its cursor and count of bytes left in
// registers.
inline bool NextRecord(LocalInput *in, FilterProc *p, std::uint8_t *lineClass, std::ptrdiff_t *text,
                       std::int16_t *tail) {
  if (in->avail >= header::kLongest) [[likely]] {
    BufferedBytes bytes(in);
    const std::uint8_t flags = static_cast<std::uint8_t>(bytes.Get());
    const std::uint8_t c = line::kClasses[flags];
    const bool marked = bytes.Get() == kMarker;
    const std::uint16_t length = bytes.Get();
    if (marked && length != header::kLongLineLength) [[likely]] {
      RecordHeader h{0, 0, flags, kReadHeader, kLineRecord, false};
      // readState is 1 already, as this header would set it.
      const auto store = [&] {
        *lineClass = c;
        p->lineFlags = flags;
        p->recordKind = kLineRecord;
        p->recordLen = h.recordLen;
        p->textLen = h.textLen;
        bytes.Advance(in);
        *text = h.textLen;
      };
      // store() on each way that returns, not once before the test of the
      // count byte: taken once, it cost short records about 3 instructions
      // a record more.
      if (c & line::kPlainText) [[likely]] {
        header::ReadLineLength(bytes, &h, length);
        p->lineContinues = c & line::kContinues;
        if (!(c & line::kHasCount)) [[likely]] {
          store();
          *tail = 0;
          return true;
        }
        store();
        *tail = static_cast<std::int16_t>(h.recordLen - h.textLen);
        return !TrySpecialRecord(in, p, *tail);
      }
      if (!(flags & kFlagSkip)) {
        header::ReadLineLength(bytes, &h, length);
        store();
        if (!line::Classify(in, p, c, h.recordLen, lineClass))
          return false;
        *tail = static_cast<std::int16_t>(h.recordLen - h.textLen);
        return !TrySpecialRecord(in, p, *tail);
      }
    }
  }
  // A tail of its own for the call to take the address of: with the
  // caller's passed on, every record paid for it.
  std::int16_t tailByInput;
  if (!NextRecordByInput(in, p, lineClass, &tailByInput))
    return false;
  *text = p->textLen;
  *tail = tailByInput;
  return true;
}

} // namespace ewp
