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

/* TabStopRecord types. */
#define EWP_TAB_LEFT 1
#define EWP_TAB_TYPE1 2
#define EWP_TAB_CENTRE 3
#define EWP_TAB_DECIMAL 4

/* What TabStopOut receives; valid during the call only. */
typedef struct TabStopRecord {
  uint32_t type;      /* EWP_TAB_LEFT .. EWP_TAB_DECIMAL */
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

#define EWP_INFO_SAVE_SIZE 1         /* uint16: EWP_SAVE_DATA_SIZE */
#define EWP_INFO_TABLE_OFFSET 2      /* uint16: EWP_ROUTINE_TABLE_OFFSET */
#define EWP_INFO_3 3                 /* uint16: 0 */
#define EWP_INFO_4 4                 /* uint16: 400 */
#define EWP_INFO_5 5                 /* uint16: 440 */
#define EWP_INFO_FILE_KIND_COUNT 6   /* uint16: 1 */
#define EWP_INFO_FILE_IDS 7          /* uint16 per file kind: EWP_FILE_ID */
#define EWP_INFO_BUILD_DATE 8        /* 12 bytes: "Mmm dd yyyy" and NUL */
#define EWP_INFO_BUILD_TIME 9        /* 9 bytes: "hh:mm:ss" and NUL */
#define EWP_INFO_10 10               /* uint16: 0 */
#define EWP_INFO_11 11               /* uint16: 0 */
#define EWP_INFO_FILTER_CONSTANT 12  /* uint32: EWP_FILTER_CONSTANT */
#define EWP_INFO_13 13               /* uint32: 0 */

#define EWP_BUILD_DATE_SIZE 12
#define EWP_BUILD_TIME_SIZE 9
/* The fixed 32-bit answer to id 12: its bytes in memory read "EWP3". */
#define EWP_FILTER_CONSTANT 0x33505745u

/* ---- Entries ----------------------------------------------------------- */

EWP_API int16_t EWP_CALL VwStreamOpen(LocalInput *input, uintptr_t unused1, uintptr_t unused2,
                                      FilterInfo *info, FilterProc *proc);
EWP_API int16_t EWP_CALL VwStreamSection(LocalInput *input, FilterProc *proc);
EWP_API int16_t EWP_CALL VwStreamRead(LocalInput *input, FilterProc *proc);
/* Writes the input position at *target; a target that is the stream's
 * FilterProc receives it as the resume position. */
EWP_API int16_t EWP_CALL VwStreamTell(LocalInput *input, uint32_t *target);
EWP_API int16_t EWP_CALL VwStreamSeek(LocalInput *input, FilterProc *proc);

EWP_API int32_t EWP_CALL VwGetInfo(void *buffer, uint32_t id);
EWP_API void EWP_CALL VwGetData(void *buffer, FilterProc *proc);
EWP_API void EWP_CALL VwSetData(const void *buffer, FilterProc *proc);

EWP_API void EWP_CALL VwLocalUp(HostFile *file, LocalInput **inputOut, FilterProc *proc);
EWP_API void EWP_CALL VwLocalDown(LocalInput *input, HostFile **fileOut);

EWP_API FilterProc *EWP_CALL VwAllocProc(void);
EWP_API void EWP_CALL VwFreeProc(FilterProc *proc);
EWP_API void EWP_CALL VwSetUser(uintptr_t user1, uintptr_t user2, FilterProc *proc);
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
EWP_API void EWP_CALL VwGetRtns(VwEntry *table, uint32_t count);

/* Indices of RtnsTable. */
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
#define EWP_RTN_STREAM_READ_RECORD 17
#define EWP_RTN_DO_SPECIAL 18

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
