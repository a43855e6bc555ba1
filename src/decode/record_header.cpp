// Record headers and the classification of the line they introduce.
#include "decode/decode.h"

namespace ewp {
namespace {

// A line record's header carries a text-count byte unless its flags say not.
bool LineHasCount(std::uint8_t flags) { return flags != 0 && (flags & kFlagsNoCount) == 0; }

std::int16_t Word16(std::uint32_t v) { return static_cast<std::int16_t>(v); }

// The high byte of a two-byte length, added in 16-bit arithmetic.
void AddHighByte(LocalInput *in, FilterProc *p) {
  const std::uint16_t high = LocalGetByte(in);
  p->recordLen = Word16(static_cast<std::uint16_t>(p->recordLen) + high * 256u);
}

// Length L of a line record, then its count byte where the flags carry one.
void ReadLineLength(LocalInput *in, FilterProc *p, std::uint16_t length) {
  p->recordLen = Word16(length);
  if (!LineHasCount(p->lineFlags)) {
    p->textLen = Word16(length);
  } else if (length != 0) {
    p->textLen = Word16(LocalGetByte(in));
    p->recordLen = Word16(length - 1u);
  }
}

void EndOfText(FilterProc *p) {
  p->atEnd = 1;
  p->recordLen = 0;
  p->textLen = 0;
}

} // namespace

void ReadRecordHeader(LocalInput *in, FilterProc *p) {
  p->recordLen = 0;
  p->textLen = 0;

  const std::uint16_t first = LocalGetByte(in);
  if (first == kEndOfData) {
    // The data ran out without the end-of-text pattern: end the document
    // here, so that a truncated file is delivered up to where it breaks off.
    EndOfText(p);
    return;
  }
  const std::uint8_t b0 = static_cast<std::uint8_t>(first);
  const std::uint16_t b1 = LocalGetByte(in);

  if (b1 != kMarker && p->recordKind != kNoMarkedHeader) {
    // Continuation header: the length alone, under the last marked flags.
    LocalPutBack(in);
    if (p->recordKind == kSkipRecord) {
      p->recordLen = b0;
      if (p->lineFlags & kFlagLongLength)
        AddHighByte(in, p);
    } else {
      ReadLineLength(in, p, b0);
    }
    return;
  }

  p->lineFlags = b0;
  if (b1 != kMarker) {
    // Plain header: flags and length in one byte; text follows unclassified.
    LocalPutBack(in);
    if (b0 != 0) {
      p->recordLen = p->textLen = b0;
      p->readState = kReadText;
    }
    return;
  }

  if (b0 & kFlagSkip) {
    p->readState = kReadSkip;
    p->recordKind = kSkipRecord;
    p->recordLen = Word16(LocalGetByte(in));
    if (p->lineFlags & kFlagLongLength)
      AddHighByte(in, p);
    return;
  }

  p->readState = kReadHeader;
  p->recordKind = kLineRecord;
  const std::uint16_t length = LocalGetByte(in);
  if (length != 0xFF) {
    ReadLineLength(in, p, length);
    return;
  }
  const std::uint16_t next = LocalGetByte(in);
  if (next == kMarker) {
    EndOfText(p);
    return;
  }
  LocalPutBack(in);
  p->recordLen = 255;
  if (p->lineFlags & kFlagNoCount255) {
    p->textLen = 255;
  } else {
    p->textLen = Word16(LocalGetByte(in));
    p->recordLen = 254;
  }
}

namespace {

constexpr std::uint8_t kRulerMask = 0x09;     // bit 3 set, bit 0 clear: a ruler
constexpr std::uint8_t kRulerFlags = 0x08;
constexpr std::uint8_t kPassOverFlags = 0x50; // exactly: a record passed over
constexpr std::uint8_t kTextBits = 0x76;      // any: the record holds text
constexpr std::uint8_t kEndsParagraph = 0x04; // the line ends its paragraph
constexpr std::uint8_t kEndsParagraphPair = 0x42; // ... and so do both of these
constexpr std::uint8_t kZeroIndentBreak = 0x70;   // the break comes at zero indent

} // namespace

void ClassifyLine(LocalInput *in, FilterProc *p, std::uint8_t *pendingBreak) {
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
