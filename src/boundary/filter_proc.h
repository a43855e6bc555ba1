// The per-stream state record. Everything a stream knows between two calls
// lives here; the host holds the address and passes it back on every call.
// The first kSaveDataSize bytes are the save area, the part a host copies
// out at a place in the document and puts back to return there, so their
// layout is fixed byte for byte on every build.
#pragma once

#include "ewpfilter/ewpfilter.h"
#include "platform/global_heap.h"

#include <cstddef>
#include <cstdint>

namespace ewp {

inline constexpr std::size_t kSaveDataSize = EWP_SAVE_DATA_SIZE;
inline constexpr std::size_t kRoutineTableOffset = EWP_ROUTINE_TABLE_OFFSET;
inline constexpr int kRoutineSlots = EWP_ROUTINE_SLOTS;
inline constexpr int kMaxTabs = 160;

// What the decoder reads next.
enum ReadState : std::uint8_t {
  kReadHeader = 1,
  kReadText = 2,
  kReadSkip = 3,
};

// Kind of the last marked record header.
enum RecordKind : std::uint8_t {
  kNoMarkedHeader = 0,
  kLineRecord = 1,
  kSkipRecord = 3,
};

/*
   How the decoder's state moves, call by call. readState, recordKind and
   atEnd are in the save area and come back with VwSetData; lineContinues is
   not. A header is marked when its second byte is FF; flag values are
   hexadecimal.

   VwStreamOpen           readState 1, recordKind 0, lineContinues 1, atEnd 0

   VwStreamRead, readState 1 (and atEnd 0): ReadRecordHeader, then
   ClassifyLine unless the header left readState 2.
     ReadRecordHeader
       end-of-text pattern, or the data ends at the header
                                          -> atEnd 1; this read and every
                                             later one end with BreakOut(2)
       continuation (recordKind not 0)    -> readState, recordKind kept
       plain header (recordKind 0), length not 0
                                          -> readState 2, not classified
       plain header 00                    -> kept; classified as flags 0
       marked, flag bit 01                -> readState 3, recordKind 3
       marked, other flags                -> readState 1, recordKind 1
     ClassifyLine                         -> lineContinues 1, then by flags:
       ruler (flags & 09 is 08)           -> ParseRuler reads it; kept
       exactly 50                         -> body passed over; kept
       00                                 -> readState 2; lineContinues 0
                                             when the body is empty
       any of 76                          -> readState 2
       04, or both of 42                  -> lineContinues 0
   VwStreamRead, readState 3              -> body passed over; readState 2,
                                             lineContinues 0, an empty text
   VwStreamRead, readState 2              -> readState 1, then either
                                             TrySpecialRecord takes the
                                             record, or its text is decoded
                                             and EndLine ends the line:
       flags 00 and no character counted since this read's last break
       (a left margin other than 0 counts one)
                                          -> lineContinues 0
       lineContinues 0                    -> BreakOut(1); the read returns
                                             when the host asks to stop and
                                             no mark is open
   VwStreamSeek                           -> lineContinues 0; the rest as the
                                             save area put back has it
*/

// A tab stop as the state holds it.
struct TabEntry {
  std::int16_t column;
  std::int16_t type; // 0 left, 1 right (no ruler gives it), 2 centre, 3 decimal
};

using SoRtnTable = SoRoutine[kRoutineSlots];

} // namespace ewp

// The public header's opaque FilterProc.
struct FilterProc {
  // ---- save area ----------------------------------------------------------
  std::uint32_t resumePos; // where VwStreamSeek resumes; written by VwStreamTell
  std::int32_t rulerPos;   // position of the text-length byte of the ruler in force; -1: none
  std::uint16_t atEnd;     // 1 once the end of the text has been read
  std::uint8_t attrBits;   // character attributes the host was last told are on
  std::uint8_t readState;  // a ReadState
  std::uint8_t recordKind; // a RecordKind
  std::uint8_t markState;  // 0 no mark open, else the kind (1 or 2) of the open mark
  std::uint8_t justified;  // 1 while the ruler in force justifies the text
  std::uint8_t lineFlags;  // flag byte of the current record header
  std::uint8_t leftMargin; // left margin column (low 8 bits)
  std::uint8_t rightMargin;   // right margin column (low 8 bits)
  std::uint16_t charHeight;   // sent through CharHeightOut at the start of every read
  ewp::TabEntry tabs[ewp::kMaxTabs];    // tab stops in force; the first tabCount are valid
  // ---- outside the save area ---------------------------------------------
  std::uint8_t lineContinues; // 1 while no paragraph break is due after the current line
  std::int16_t recordLen;     // body length of the current record
  std::int16_t textLen;       // text bytes at the start of the current body
  std::int16_t tabCount;      // valid entries of tabs, 0..kMaxTabs; rebuilt on seek
  std::uint32_t reserved;     // never read or written
  ewp::SoRtnTable soRtns;          // host routine slots 1..102, at index slot - 1
  std::uintptr_t user1;       // handed back, unread, on every routine call
  std::uintptr_t user2;
  ewp::platform::HeapHandle hSelf; // the block that holds this record
};

namespace ewp {

static_assert(sizeof(TabEntry) == 4);
static_assert(offsetof(FilterProc, resumePos) == 0);
static_assert(offsetof(FilterProc, rulerPos) == 4);
static_assert(offsetof(FilterProc, atEnd) == 8);
static_assert(offsetof(FilterProc, attrBits) == 10);
static_assert(offsetof(FilterProc, readState) == 11);
static_assert(offsetof(FilterProc, recordKind) == 12);
static_assert(offsetof(FilterProc, markState) == 13);
static_assert(offsetof(FilterProc, justified) == 14);
static_assert(offsetof(FilterProc, lineFlags) == 15);
static_assert(offsetof(FilterProc, leftMargin) == 16);
static_assert(offsetof(FilterProc, rightMargin) == 17);
static_assert(offsetof(FilterProc, charHeight) == 18);
static_assert(offsetof(FilterProc, tabs) == 20);
static_assert(offsetof(FilterProc, lineContinues) == kSaveDataSize);
static_assert(offsetof(FilterProc, recordLen) == 662);
static_assert(offsetof(FilterProc, textLen) == 664);
static_assert(offsetof(FilterProc, tabCount) == 666);
static_assert(offsetof(FilterProc, reserved) == 668);
static_assert(offsetof(FilterProc, soRtns) == kRoutineTableOffset);
static_assert(sizeof(SoRoutine) == sizeof(void *));
static_assert(offsetof(FilterProc, user1) == kRoutineTableOffset + kRoutineSlots * sizeof(void *));
static_assert(offsetof(FilterProc, user2) == offsetof(FilterProc, user1) + sizeof(std::uintptr_t));
static_assert(offsetof(FilterProc, hSelf) == offsetof(FilterProc, user2) + sizeof(std::uintptr_t));
static_assert(kSaveDataSize % 4 == 0, "the save area is copied as 32-bit words");

// The do-nothing routine of the slots the filter never calls. A slot it
// calls holds instead a do-nothing routine of the type it calls that slot
// with, which ignores its arguments and answers 0 as this one does: 0 lets a
// read whose BreakOut slot is empty run on to the end of the document.
extern "C" std::int32_t EWP_CALL DoNothingRtn();

// What slot `slot` (1..kRoutineSlots) holds while the host has not filled it.
SoRoutine EmptySlotRoutine(int slot);

// Empties every routine slot. A new stream's input (VwLocalUp) does it, so
// that a host may install only the routines it wants.
void ResetRoutineTable(FilterProc *proc);

} // namespace ewp
