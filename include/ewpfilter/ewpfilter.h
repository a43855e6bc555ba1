/*
 * ewpfilter: a document stream filter for "Enable Word Processor 3.x" files.
 *
 * This is the only header a host includes. It describes what crosses the
 * boundary between a host viewer and the filter library: the information
 * record of the open, the host's file object, the records the filter hands
 * to the host's output routines, the routine slot numbers, and every entry
 * of the library with its calling convention.
 *
 * Usable from C (C99 and later) and from C++.
 *
 * Life of a stream, as a host drives it:
 *
 *   proc = VwAllocProc();
 *   VwLocalUp(&file, &input, proc);          // wraps the host's file
 *   VwSetSoRtn(EWP_SLOT_CHAR_OUT, ..., proc); // one per routine supplied
 *   VwSetUser(user1, user2, proc);
 *   if (VwStreamOpen(input, 0, 0, &info, proc) == 0) {
 *       VwStreamSection(input, proc);
 *       VwStreamRead(input, proc);            // as often as text is wanted
 *   }
 *   VwLocalDown(input, &filePtr);
 *   VwFreeProc(proc);
 *
 * Every entry and every host routine uses the convention in which the caller
 * removes the arguments (__cdecl on 32-bit Windows). Scalar arguments are
 * 32-bit words; where a value is 16 bits wide only the low half of its word
 * is read. On a 64-bit build, addresses, routine slots and the user words are
 * pointer-sized.
 */
#ifndef EWPFILTER_EWPFILTER_H
#define EWPFILTER_EWPFILTER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define EWP_CALL __cdecl
#else
#define EWP_CALL
#endif

#if defined(EWPFILTER_STATIC)
#define EWP_API
#elif defined(EWPFILTER_BUILDING)
#if defined(_WIN32)
#define EWP_API __declspec(dllexport)
#else
#define EWP_API __attribute__((visibility("default")))
#endif
#elif defined(_WIN32)
#define EWP_API __declspec(dllimport)
#else
#define EWP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Sizes a host relies on -------------------------------------------- */

/* The save area: the first bytes of the state record, copied out with
 * VwGetData and back with VwSetData to return to a place. */
#define EWP_SAVE_DATA_SIZE 660
/* Bytes of the state record before its routine table. */
#define EWP_ROUTINE_TABLE_OFFSET 672
/* Routine slots of the state record, numbered 1 to EWP_ROUTINE_SLOTS. */
#define EWP_ROUTINE_SLOTS 102
/* Entries that VwGetRtns writes in every case, and the most it ever writes. */
#define EWP_RTNS_MIN 18
#define EWP_RTNS_MAX 22
/* Size of the buffer the filter asks the host's Read to fill. */
#define EWP_READ_SIZE 2048
/* Room for the format name in FilterInfo (the open writes 26 bytes). */
#define EWP_FILTER_NAME_SIZE 41

/* ---- Opaque stream records --------------------------------------------- */

/* The per-stream state record. The host holds its address and passes it to
 * every entry that works on the stream; its first EWP_SAVE_DATA_SIZE bytes
 * are the save area, whose first 32-bit word is the resume position. */
typedef struct FilterProc FilterProc;
/* The buffered input over the host's file. */
typedef struct LocalInput LocalInput;

/* ---- The open's information record ------------------------------------- */

typedef struct FilterInfo {
  uint32_t kind;                   /* 120 */
  uint32_t infoWord;               /* 0x00010100 */
  char name[EWP_FILTER_NAME_SIZE]; /* "Enable Word Processor 3.x", NUL-ended */
} FilterInfo;

#define EWP_FILE_KIND 120u
#define EWP_INFO_WORD 0x00010100u
#define EWP_FORMAT_NAME "Enable Word Processor 3.x"
/* The identifier of the file kind, answered by VwGetInfo(EWP_INFO_FILE_IDS). */
#define EWP_FILE_ID 1046u

/* ---- The host's file object -------------------------------------------- */

typedef struct HostFile HostFile;

/* Places up to `wanted` bytes at `dest` and their number at `*placed`.
 * Returns 0 on success, nonzero on failure. */
typedef int32_t(EWP_CALL *HostFileReadFn)(HostFile *file, void *dest, uint32_t wanted,
                                          uint32_t *placed);
/* origin: EWP_SEEK_SET or EWP_SEEK_END; the offset is a byte count from the
 * origin, a two's-complement value for EWP_SEEK_END. Returns 0 on success. */
typedef int32_t(EWP_CALL *HostFileSeekFn)(HostFile *file, uint32_t origin, uint32_t offset);
/* Stores the file position at `*pos`. Returns 0 on success. */
typedef int32_t(EWP_CALL *HostFileTellFn)(HostFile *file, uint32_t *pos);
/* The type of the two slots the filter never calls. */
typedef void(EWP_CALL *HostFileUnusedFn)(void);

/* A host file begins with five routine slots; the rest of the object is the
 * host's (embed HostFile as the first member of the host's own record). */
struct HostFile {
  HostFileUnusedFn slot0; /* never called */
  HostFileReadFn Read;    /* slot 1 */
  HostFileUnusedFn slot2; /* never called */
  HostFileSeekFn Seek;    /* slot 3 */
  HostFileTellFn Tell;    /* slot 4 */
};

#define EWP_HOSTFILE_READ 1
#define EWP_HOSTFILE_SEEK 3
#define EWP_HOSTFILE_TELL 4

#define EWP_SEEK_SET 0u
#define EWP_SEEK_CUR 1u
#define EWP_SEEK_END 2u

/* ---- Host output routines ---------------------------------------------- */

/* Slot numbers of the routines the filter calls. */
#define EWP_SLOT_CHAR_OUT 1
#define EWP_SLOT_SPECIAL_OUT 2
#define EWP_SLOT_CHAR_HEIGHT_OUT 3
#define EWP_SLOT_TAB_STOP_OUT 4
#define EWP_SLOT_BREAK_OUT 5
#define EWP_SLOT_SECTION_OUT 18
#define EWP_SLOT_MARK_BEGIN 49
#define EWP_SLOT_MARK_END 50
#define EWP_SLOT_FORMAT_OUT 99

/* SpecialOut codes. */
#define EWP_SPECIAL_TAB 1
#define EWP_SPECIAL_CHAR 4

/* BreakOut types, and the answer that asks the filter to stop a read. */
#define EWP_BREAK_PARAGRAPH 1
#define EWP_BREAK_END 2
#define EWP_BREAK_STOP 1

/* FormatOut codes. */
#define EWP_FMT_ATTR 8        /* attribute number, 1 on / 0 off, 0 */
#define EWP_FMT_ALIGN 12      /* EWP_ALIGN_JUSTIFIED or EWP_ALIGN_PLAIN, 0, 0 */
#define EWP_FMT_INDENTS 13    /* x, 0, x: an indent in host units */
#define EWP_FMT_TABS_BEGIN 21 /* 0, 0, 0 */
#define EWP_FMT_TABS_END 23   /* 0, 0, 0 */

#define EWP_ALIGN_PLAIN 1
#define EWP_ALIGN_JUSTIFIED 4

/* Host units in one character column. */
#define EWP_UNITS_PER_COLUMN 144

/* The mark identifier of MarkBegin and MarkEnd. */
#define EWP_MARK_ID 0xA00A0000u

/* TabStopRecord types, by the alignment of the text at the stop. A ruler
 * gives left, centre and decimal stops; a right stop reaches the host only
 * from a save area, put back with VwSetData, that holds one. */
#define EWP_TAB_LEFT 1
#define EWP_TAB_RIGHT 2
#define EWP_TAB_CENTRE 3
#define EWP_TAB_DECIMAL 4
/* The earlier name of EWP_TAB_RIGHT, kept for hosts that use it. */
#define EWP_TAB_TYPE1 EWP_TAB_RIGHT

/* What TabStopOut receives; valid during the call only. */
typedef struct TabStopRecord {
  uint32_t type;      /* EWP_TAB_LEFT, _RIGHT, _CENTRE or _DECIMAL */
  uint32_t alignChar; /* '.' for a decimal stop, else 0 */
  uint32_t reserved;  /* 0 */
  int32_t position;   /* column * EWP_UNITS_PER_COLUMN */
} TabStopRecord;

/* Every host routine receives its own arguments, then the two user words.
 * Only the low 16 bits of BreakOut's answer to EWP_BREAK_PARAGRAPH are read;
 * every other result is ignored. */
typedef int32_t(EWP_CALL *CharOutFn)(uint32_t ch, uintptr_t user1, uintptr_t user2);
typedef int32_t(EWP_CALL *SpecialOutFn)(uint32_t code, uintptr_t user1, uintptr_t user2);
typedef int32_t(EWP_CALL *CharHeightOutFn)(uint32_t height, uintptr_t user1, uintptr_t user2);
typedef int32_t(EWP_CALL *TabStopOutFn)(const TabStopRecord *stop, uintptr_t user1,
                                        uintptr_t user2);
typedef int32_t(EWP_CALL *BreakOutFn)(uint32_t type, uint32_t zero, uintptr_t user1,
                                      uintptr_t user2);
typedef int32_t(EWP_CALL *SectionOutFn)(uint32_t a, uint32_t b, uint32_t c, uintptr_t user1,
                                        uintptr_t user2);
typedef int32_t(EWP_CALL *MarkBeginFn)(uint32_t markId, uint32_t position, uint32_t zero,
                                       uintptr_t user1, uintptr_t user2);
typedef int32_t(EWP_CALL *MarkEndFn)(uint32_t markId, int32_t minusOne, uintptr_t user1,
                                     uintptr_t user2);
typedef int32_t(EWP_CALL *FormatOutFn)(uint32_t code, int32_t a, int32_t b, int32_t c,
                                       uintptr_t user1, uintptr_t user2);

/* The type in which a routine is handed to VwSetSoRtn: cast any of the above
 * to it. */
typedef void(EWP_CALL *SoRoutine)(void);

/* ---- Information items of VwGetInfo ------------------------------------ */

/* The ids VwGetInfo answers, and what it writes for each (multi-byte values
 * in the machine's byte order). The reserved ids are answered with fixed
 * values whose use lies with the host; the filter gives them no meaning. */
#define EWP_INFO_SAVE_SIZE 1         /* uint16: EWP_SAVE_DATA_SIZE */
#define EWP_INFO_TABLE_OFFSET 2      /* uint16: EWP_ROUTINE_TABLE_OFFSET */
#define EWP_INFO_RESERVED_3 3        /* uint16: 0 */
#define EWP_INFO_RESERVED_4 4        /* uint16: 400 */
#define EWP_INFO_RESERVED_5 5        /* uint16: 440 */
#define EWP_INFO_FILE_KIND_COUNT 6   /* uint16: the number of file kinds, 1 */
#define EWP_INFO_FILE_IDS 7          /* uint16 per file kind, in order: EWP_FILE_ID */
#define EWP_INFO_BUILD_DATE 8        /* 12 bytes: "Mmm dd yyyy" and NUL */
#define EWP_INFO_BUILD_TIME 9        /* 9 bytes: "hh:mm:ss" and NUL */
#define EWP_INFO_RESERVED_10 10      /* uint16: 0 */
#define EWP_INFO_RESERVED_11 11      /* uint16: 0 */
#define EWP_INFO_FILTER_CONSTANT 12  /* uint32: EWP_FILTER_CONSTANT */
#define EWP_INFO_RESERVED_13 13      /* uint32: 0 */
/* The lowest and highest id answered; any other id is answered with 0. */
#define EWP_INFO_FIRST EWP_INFO_SAVE_SIZE
#define EWP_INFO_LAST EWP_INFO_RESERVED_13

/* The earlier names of the reserved ids, kept for hosts that use them. */
#define EWP_INFO_3 EWP_INFO_RESERVED_3
#define EWP_INFO_4 EWP_INFO_RESERVED_4
#define EWP_INFO_5 EWP_INFO_RESERVED_5
#define EWP_INFO_10 EWP_INFO_RESERVED_10
#define EWP_INFO_11 EWP_INFO_RESERVED_11
#define EWP_INFO_13 EWP_INFO_RESERVED_13

#define EWP_BUILD_DATE_SIZE 12
#define EWP_BUILD_TIME_SIZE 9
/* The fixed 32-bit answer to id 12: its bytes in memory read "EWP3". */
#define EWP_FILTER_CONSTANT 0x33505745u

/* ---- Entries ----------------------------------------------------------- */

/* The stream entries take the stream's input first; every entry that takes
 * the state record takes it last. Where a 16-bit value is passed in a word
 * (an id, a count, a slot index) only its low half is read. */

/* Opens the document read through `input` (fresh from VwLocalUp): fills *info
 * when info is not null (EWP_FILE_KIND, EWP_INFO_WORD, EWP_FORMAT_NAME and its
 * NUL; info may stand at any address), puts proc into its initial decoding
 * state, checks the six-byte file header and sets the input to the first
 * record. unused1 and unused2 are not read. Returns 0 when the document is
 * opened, -7 when the header refuses it (header byte 5 of 64 or more, or a
 * file too short to hold the header); info and proc are filled either way. */
EWP_API int16_t EWP_CALL VwStreamOpen(LocalInput *input, uintptr_t unused1, uintptr_t unused2,
                                      FilterInfo *info, FilterProc *proc);
/* Announces the document's one section: calls SectionOut(0, 0, 0) once.
 * Called after VwStreamOpen and before the first read; input is not read.
 * Returns 0. */
EWP_API int16_t EWP_CALL VwStreamSection(LocalInput *input, FilterProc *proc);
/* Restates the formatting in force (indent, alignment, attributes, tab stops,
 * character height), then decodes record after record, calling the host's
 * routines, until the host answers a paragraph break with EWP_BREAK_STOP
 * while no mark is open (the input then stands at the next record header) or
 * the document ends (BreakOut(EWP_BREAK_END); every later read restates and
 * ends again). Damage and a failing file are not reported. Returns 0. */
EWP_API int16_t EWP_CALL VwStreamRead(LocalInput *input, FilterProc *proc);
/* Writes the input position, the file position of the next byte to be read,
 * at *target (nothing when target is null); a target that is the stream's
 * FilterProc receives it as the save area's resume position. Changes
 * nothing. Returns 0. */
EWP_API int16_t EWP_CALL VwStreamTell(LocalInput *input, uint32_t *target);
/* Returns to the place a save area names, after VwSetData has put it back:
 * rereads the ruler in force to rebuild the tab stops and sets the input to
 * the resume position; the next read goes on from there. Calls no output
 * routine. Returns 0. */
EWP_API int16_t EWP_CALL VwStreamSeek(LocalInput *input, FilterProc *proc);

/* Writes the answer to information item `id` (an EWP_INFO_* id, from
 * EWP_INFO_FIRST to EWP_INFO_LAST) into buffer, which must have room for it,
 * and returns 1; for any other id writes nothing and returns 0. Needs no
 * stream. */
EWP_API int32_t EWP_CALL VwGetInfo(void *buffer, uint32_t id);
/* Copies the save area, the first EWP_SAVE_DATA_SIZE bytes of proc, into
 * buffer. */
EWP_API void EWP_CALL VwGetData(void *buffer, FilterProc *proc);
/* Copies EWP_SAVE_DATA_SIZE bytes from buffer over proc's save area; the rest
 * of proc keeps its values. buffer holds what VwGetData gave for the same
 * document. */
EWP_API void EWP_CALL VwSetData(const void *buffer, FilterProc *proc);

/* Makes the stream's input over the host's file and stores its address at
 * *inputOut (null when it cannot be allocated; nothing when inputOut is
 * null). The input starts at file position 0 wherever the file stands; no
 * host routine is called. Then, when proc is not null, empties proc's
 * routine table: until the host installs a routine, every slot holds one
 * that ignores its arguments and answers 0, of the very type the filter
 * calls that slot with, so that an empty slot fails no build, not even one
 * that checks the type of every call as WebAssembly does. */
EWP_API void EWP_CALL VwLocalUp(HostFile *file, LocalInput **inputOut, FilterProc *proc);
/* Stores the input's host file at *fileOut (when fileOut is not null; null
 * for a null input) and releases the input, which must not be used again. */
EWP_API void EWP_CALL VwLocalDown(LocalInput *input, HostFile **fileOut);

/* A new state record, all zero, or null when it cannot be allocated. Its
 * routine slots are empty (null) until VwLocalUp. */
EWP_API FilterProc *EWP_CALL VwAllocProc(void);
/* Releases a state record made by VwAllocProc; null is ignored. */
EWP_API void EWP_CALL VwFreeProc(FilterProc *proc);
/* Sets the two words handed back, unread, as the last two arguments of
 * every host routine call. May be called again between calls. */
EWP_API void EWP_CALL VwSetUser(uintptr_t user1, uintptr_t user2, FilterProc *proc);
/* Installs `routine` in slot `index` (an EWP_SLOT_*, 1 to
 * EWP_ROUTINE_SLOTS) of proc's routine table; a null routine empties the
 * slot as VwLocalUp does. Any other index changes nothing. Call it after
 * VwLocalUp, which empties the table. */
EWP_API void EWP_CALL VwSetSoRtn(int32_t index, SoRoutine routine, FilterProc *proc);

/* Entries that ignore their arguments and do nothing. Closing a stream
 * releases nothing: VwLocalDown and VwFreeProc do. */
EWP_API void EWP_CALL VwStreamClose(void);
EWP_API void EWP_CALL VwStreamReadRecord(void);
EWP_API void EWP_CALL VwDoSpecial(void);
EWP_API void EWP_CALL VwGetSectionData(void);
EWP_API void EWP_CALL VwSetSectionData(void);

/* The entry table. */
typedef void(EWP_CALL *VwEntry)(void);
/* Fills the host's table of `count` entries (at least EWP_RTNS_MIN) with the
 * entries at the EWP_RTN_* indices below; a null table is ignored.
 *   - Entries 0 to 17 are written whatever count says; 15 and 16 are null.
 *   - Entry 18, VwDoSpecial, only when count is 19 or more.
 *   - Entries 19 to 21 are written null only when count is EWP_RTNS_MAX (22)
 *     or more; with a count from 19 to 21 they are left as they were.
 * Nothing beyond entry 21 is written. VwGetSectionData and VwSetSectionData
 * stand in no entry. */
EWP_API void EWP_CALL VwGetRtns(VwEntry *table, uint32_t count);

/* Indices of the entry table. */
#define EWP_RTN_STREAM_OPEN 0
#define EWP_RTN_STREAM_SECTION 1
#define EWP_RTN_STREAM_READ 2
#define EWP_RTN_STREAM_TELL 3
#define EWP_RTN_STREAM_SEEK 4
#define EWP_RTN_GET_INFO 5
#define EWP_RTN_GET_DATA 6
#define EWP_RTN_SET_DATA 7
#define EWP_RTN_LOCAL_UP 8
#define EWP_RTN_LOCAL_DOWN 9
#define EWP_RTN_ALLOC_PROC 10
#define EWP_RTN_FREE_PROC 11
#define EWP_RTN_SET_USER 12
#define EWP_RTN_SET_SO_RTN 13
#define EWP_RTN_STREAM_CLOSE 14
/* 15 and 16 are null. */
#define EWP_RTN_STREAM_READ_RECORD 17
#define EWP_RTN_DO_SPECIAL 18
/* 19 to 21 are null. */

/* A typedef for every entry, for hosts that call through the table. */
typedef int16_t(EWP_CALL *VwStreamOpenFn)(LocalInput *, uintptr_t, uintptr_t, FilterInfo *,
                                          FilterProc *);
typedef int16_t(EWP_CALL *VwStreamSectionFn)(LocalInput *, FilterProc *);
typedef int16_t(EWP_CALL *VwStreamReadFn)(LocalInput *, FilterProc *);
typedef int16_t(EWP_CALL *VwStreamTellFn)(LocalInput *, uint32_t *);
typedef int16_t(EWP_CALL *VwStreamSeekFn)(LocalInput *, FilterProc *);
typedef int32_t(EWP_CALL *VwGetInfoFn)(void *, uint32_t);
typedef void(EWP_CALL *VwGetDataFn)(void *, FilterProc *);
typedef void(EWP_CALL *VwSetDataFn)(const void *, FilterProc *);
typedef void(EWP_CALL *VwLocalUpFn)(HostFile *, LocalInput **, FilterProc *);
typedef void(EWP_CALL *VwLocalDownFn)(LocalInput *, HostFile **);
typedef FilterProc *(EWP_CALL *VwAllocProcFn)(void);
typedef void(EWP_CALL *VwFreeProcFn)(FilterProc *);
typedef void(EWP_CALL *VwSetUserFn)(uintptr_t, uintptr_t, FilterProc *);
typedef void(EWP_CALL *VwSetSoRtnFn)(int32_t, SoRoutine, FilterProc *);
typedef void(EWP_CALL *VwNothingFn)(void);
typedef void(EWP_CALL *VwGetRtnsFn)(VwEntry *, uint32_t);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* EWPFILTER_EWPFILTER_H */
