// Record headers and the classification of the line they introduce. Both run
// once per record, so the read call compiles them into its own loop: a
// header whose bytes are all buffered is read with the cursor in a register,
// and only a header at the end of the buffer goes through LocalGetByte, out
// of line.
#pragma once

#include "decode/decode.h"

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

namespace header {

// A line record's header carries a text-count byte unless its flags say not.
inline bool LineHasCount(std::uint8_t flags) { return flags != 0 && (flags & kFlagsNoCount) == 0; }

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
  if (length != 0xFF) {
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

inline constexpr std::uint8_t kRulerMask = 0x09; // bit 3 set, bit 0 clear: a ruler
inline constexpr std::uint8_t kRulerFlags = 0x08;
inline constexpr std::uint8_t kPassOverFlags = 0x50;     // exactly: a record passed over
inline constexpr std::uint8_t kTextBits = 0x76;          // any: the record holds text
inline constexpr std::uint8_t kEndsParagraph = 0x04;     // the line ends its paragraph
inline constexpr std::uint8_t kEndsParagraphPair = 0x42; // ... and so do both of these
inline constexpr std::uint8_t kZeroIndentBreak = 0x70;   // the break comes at zero indent

} // namespace line

// Decides what the record just read is; may consume it (rulers, records
// passed over).
inline void ClassifyLine(LocalInput *in, FilterProc *p, std::uint8_t *pendingBreak) {
  using namespace line;
  *pendingBreak = 0;
  p->lineContinues = 1;
  const std::uint8_t f = p->lineFlags;

  if ((f & kRulerMask) == kRulerFlags) {
    ParseRuler(in, p);
    return;
  }
  if (f == kPassOverFlags) {
    LocalSkip(in, p->recordLen);
    return;
  }
  if (f == 0) {
    p->readState = kReadText;
    p->lineContinues = p->recordLen == 0 ? 0 : 1;
    return;
  }
  if (f & kTextBits)
    p->readState = kReadText;
  if ((f & kEndsParagraph) || (f & kEndsParagraphPair) == kEndsParagraphPair)
    p->lineContinues = 0;
  if (f & kZeroIndentBreak)
    *pendingBreak = 1;
}

} // namespace ewp
