// The steps of the decoder, shared between its files.
#pragma once

#include "boundary/filter_proc.h"
#include "input/local_input.h"

namespace ewp {

// Flag-byte bits of a record header.
inline constexpr std::uint8_t kFlagSkip = 0x01;      // marked: a record to pass over
inline constexpr std::uint8_t kFlagLongLength = 0x08; // skip record: two-byte length
// A line record has no text-count byte when its flags have any of these bits
// (or are 0).
inline constexpr std::uint8_t kFlagsNoCount = 0x26;
// Only this bit suppresses the count byte of a line record of length 255.
inline constexpr std::uint8_t kFlagNoCount255 = 0x02;
inline constexpr std::uint16_t kMarker = 0xFF;

// ReadRecordHeader and ClassifyLine: decode/record_header.h.

// The bytes of the current record's body after its text.
inline std::int16_t RecordTail(const FilterProc *proc) {
  return static_cast<std::int16_t>(proc->recordLen - proc->textLen);
}

// Skips what follows the text of the current record (the read call keeps
// the tail from before the text and skips by that).
inline void SkipRecordRest(LocalInput *in, const FilterProc *proc) {
  LocalSkip(in, RecordTail(proc));
}

// Reads a ruler record, applies it when its type byte says so.
void ParseRuler(LocalInput *in, FilterProc *proc);
// Restates the tab stops in force.
void SendTabStops(const FilterProc *proc);
// Rebuilds the tab columns, count and margins from the ruler at rulerPos.
void RescanRuler(LocalInput *in, FilterProc *proc);

// The bytes after the text of a special record up to and including its type
// byte; a record with fewer cannot be one.
inline constexpr std::int16_t kSpecialTypeOffset = 10;
inline constexpr std::int16_t kMinSpecialTail = kSpecialTypeOffset + 1;

// The part of TrySpecialRecord that reads the type byte.
std::int16_t ReadSpecialRecord(LocalInput *in, FilterProc *proc);

// 1 when the current record, whose tail (RecordTail) is `tail`, was a
// special record and has been consumed. Most records are too short to be
// one, which needs no read. The read call passes the tail it keeps for the
// skip after the text.
inline std::int16_t TrySpecialRecord(LocalInput *in, FilterProc *proc, std::int16_t tail) {
  return tail < kMinSpecialTail ? 0 : ReadSpecialRecord(in, proc);
}
inline std::int16_t TrySpecialRecord(LocalInput *in, FilterProc *proc) {
  return TrySpecialRecord(in, proc, RecordTail(proc));
}

} // namespace ewp
