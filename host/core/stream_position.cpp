/*
 * Moves and reads a stream's position through the 64-bit calls on Windows and the off_t calls
 * elsewhere, handing back their results unchanged.
 */
#include "host/core/stream_position.h"

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace ewphost {

int SeekStream(std::FILE *stream, int64_t offset, int whence) {
#if defined(_WIN32)
  return _fseeki64(stream, offset, whence);
#else
  return fseeko(stream, static_cast<off_t>(offset), whence);
#endif
}

int64_t TellStream(std::FILE *stream) {
#if defined(_WIN32)
  return _ftelli64(stream);
#else
  return static_cast<int64_t>(ftello(stream));
#endif
}

} // namespace ewphost
