// The out-of-line half of the buffered input: the fill, the seek, and the
// entries that make and destroy a LocalInput.
#include "input/local_input.h"

#include "boundary/filter_proc.h"

namespace ewp {

std::uint16_t LocalFill(LocalInput *in) {
  if (in->avail > kAvailFloor)
    --in->avail;

  in->bufPos += in->bufLen;

  HostFile *file = in->file;
  std::uint32_t hostPos = 0;
  const bool told = file->Tell(file, &hostPos) == 0;
  // A file known to stand elsewhere that will not come back would hand over
  // another place's bytes as those at bufPos: that fill ends as a failed Read
  // does. A file that cannot even say where it stands is read on regardless.
  bool lost = false;
  if (!told || hostPos != in->bufPos)
    lost = file->Seek(file, EWP_SEEK_SET, in->bufPos) != 0 && told;

  std::uint32_t placed = 0;
  if (lost || file->Read(file, in->buf, kBufferSize, &placed) != 0)
    placed = 0;
  // A host that claims more than it was asked for gets the buffer's worth.
  in->bufLen = placed > static_cast<std::uint32_t>(kBufferSize) ? kBufferSize : placed;

  if (in->bufLen == 0)
    return kEndOfData; // avail stays negative: the next read asks again

  in->avail = static_cast<std::int16_t>(in->bufLen - 1);
  in->next = in->buf + 1;
  return in->buf[0];
}

std::int16_t LocalSeek(LocalInput *in, std::uint32_t pos, std::uint16_t origin) {
  HostFile *file = in->file;
  if (origin == EWP_SEEK_CUR) {
    pos += LocalTell(in);
  } else if (origin == EWP_SEEK_END) {
    if (file->Seek(file, EWP_SEEK_END, pos) != 0)
      return -1;
    if (file->Tell(file, &pos) != 0)
      return -1;
  }

  const std::uint32_t offset = pos - in->bufPos;
  if (pos >= in->bufPos && offset < in->bufLen) {
    in->avail = static_cast<std::int16_t>(in->bufLen - offset);
    in->next = in->buf + offset;
    return 0;
  }

  in->avail = 0;
  in->bufLen = 0;
  const bool failed = file->Seek(file, EWP_SEEK_SET, pos) != 0;
  in->bufPos = pos;
  return failed ? -1 : 0;
}

} // namespace ewp

extern "C" {

EWP_API void EWP_CALL VwLocalUp(HostFile *file, LocalInput **inputOut, FilterProc *proc) {
  // Without a word to receive it, a new input could never be released.
  if (inputOut) {
    ewp::platform::HeapHandle handle;
    auto *in = static_cast<LocalInput *>(ewp::platform::AllocLocked(sizeof(LocalInput), &handle));
    if (in) {
      in->file = file;
      in->next = in->buf;
      in->hSelf = handle;
    }
    *inputOut = in;
  }
  if (proc)
    ewp::ResetRoutineTable(proc);
}

EWP_API void EWP_CALL VwLocalDown(LocalInput *input, HostFile **fileOut) {
  if (fileOut)
    *fileOut = input ? input->file : nullptr;
  if (input)
    ewp::platform::ReleaseLocked(input->hSelf);
}

} // extern "C"
