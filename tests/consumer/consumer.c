/*
 * A minimal host, written in C against nothing but the installed header and
 * library: it feeds a small document from memory to the filter, reads it in
 * chunks (asking the filter to stop at every paragraph break) and prints the
 * text, one paragraph per line. Exits non-zero if the filter misbehaves.
 */
#include <ewpfilter/ewpfilter.h>

#include <stdio.h>
#include <string.h>

/* Header: startOffset 6; then "Hello", an empty line (a paragraph break),
 * "World", and the end-of-text record. */
/* clang-format off */
static const unsigned char kDocument[] = {
    0x00, 0x00, 0x00, 0x06, 0x00, 0x00,
    0x00, 0xFF, 0x05, 'H', 'e', 'l', 'l', 'o',
    0x00, 0xFF, 0x00,
    0x00, 0xFF, 0x05, 'W', 'o', 'r', 'l', 'd',
    0x00, 0xFF, 0xFF, 0xFF,
};
/* clang-format on */

/* The host's file object: HostFile first, so the filter's pointer is ours. */
typedef struct MemoryFile {
  HostFile file;
  const unsigned char *data;
  uint32_t size;
  uint32_t pos;
} MemoryFile;

static int32_t EWP_CALL MemoryRead(HostFile *f, void *dest, uint32_t wanted, uint32_t *placed) {
  MemoryFile *m = (MemoryFile *)f;
  uint32_t n = m->pos < m->size ? m->size - m->pos : 0;
  if (n > wanted)
    n = wanted;
  memcpy(dest, m->data + m->pos, n);
  m->pos += n;
  *placed = n;
  return 0;
}

static int32_t EWP_CALL MemorySeek(HostFile *f, uint32_t origin, uint32_t offset) {
  MemoryFile *m = (MemoryFile *)f;
  if (origin == EWP_SEEK_SET)
    m->pos = offset;
  else if (origin == EWP_SEEK_CUR)
    m->pos += offset;
  else
    m->pos = m->size + offset;
  return 0;
}

static int32_t EWP_CALL MemoryTell(HostFile *f, uint32_t *pos) {
  *pos = ((MemoryFile *)f)->pos;
  return 0;
}

typedef struct Output {
  int paragraphs;
  int ended;
} Output;

static int32_t EWP_CALL OnChar(uint32_t ch, uintptr_t user1, uintptr_t user2) {
  (void)user1;
  (void)user2;
  putchar((int)(ch & 0xFFu));
  return 0;
}

static int32_t EWP_CALL OnBreak(uint32_t type, uint32_t zero, uintptr_t user1, uintptr_t user2) {
  Output *out = (Output *)user1;
  (void)zero;
  (void)user2;
  putchar('\n');
  if (type == EWP_BREAK_END) {
    out->ended = 1;
    return 0;
  }
  out->paragraphs++;
  return EWP_BREAK_STOP;
}

int main(void) {
  MemoryFile file;
  Output out = {0, 0};
  FilterInfo info;
  LocalInput *input = NULL;
  HostFile *back = NULL;
  FilterProc *proc;
  uint16_t saveSize = 0;
  int reads = 0;
  int status = 0;

  if (VwGetInfo(&saveSize, EWP_INFO_SAVE_SIZE) != 1 || saveSize != EWP_SAVE_DATA_SIZE) {
    fprintf(stderr, "consumer: unexpected save area size %u\n", (unsigned)saveSize);
    return 1;
  }

  memset(&file, 0, sizeof file);
  file.file.Read = MemoryRead;
  file.file.Seek = MemorySeek;
  file.file.Tell = MemoryTell;
  file.data = kDocument;
  file.size = (uint32_t)sizeof kDocument;

  proc = VwAllocProc();
  if (!proc) {
    fprintf(stderr, "consumer: VwAllocProc failed\n");
    return 1;
  }
  VwLocalUp(&file.file, &input, proc);
  if (!input) {
    fprintf(stderr, "consumer: VwLocalUp failed\n");
    VwFreeProc(proc);
    return 1;
  }
  VwSetSoRtn(EWP_SLOT_CHAR_OUT, (SoRoutine)OnChar, proc);
  VwSetSoRtn(EWP_SLOT_BREAK_OUT, (SoRoutine)OnBreak, proc);
  VwSetUser((uintptr_t)&out, 0, proc);

  if (VwStreamOpen(input, 0, 0, &info, proc) != 0 || strcmp(info.name, EWP_FORMAT_NAME) != 0) {
    fprintf(stderr, "consumer: the document was not opened\n");
    status = 1;
  } else {
    VwStreamSection(input, proc);
    /* One read per paragraph; a bound so that a faulty filter cannot hang us. */
    while (!out.ended && reads < 100) {
      VwStreamRead(input, proc);
      reads++;
    }
    if (!out.ended) {
      fprintf(stderr, "consumer: no end of document after %d reads\n", reads);
      status = 1;
    }
  }

  VwLocalDown(input, &back);
  VwFreeProc(proc);
  if (back != &file.file) {
    fprintf(stderr, "consumer: VwLocalDown handed back another file\n");
    status = 1;
  }
  return status;
}
