// Room that files are read into. A kernel copies a read into a destination
// that starts on a cache line several times as fast as into one that does
// not on some processors (64 KiB reads of a cached 256 MiB file here: 30 ms
// against 180 ms when the buffer starts 8 or 16 bytes into a line), and the
// C library's allocator promises only 16 bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace ewphost {

inline constexpr std::align_val_t kReadBufferAlignment{64};

struct ReadBufferDelete {
  void operator()(unsigned char *bytes) const noexcept {
    ::operator delete[](bytes, kReadBufferAlignment);
  }
};
using ReadBuffer = std::unique_ptr<unsigned char[], ReadBufferDelete>;

// `bytes` of room starting on a cache line, not cleared.
inline ReadBuffer MakeReadBuffer(size_t bytes) {
  return ReadBuffer(new (kReadBufferAlignment) unsigned char[bytes]);
}

} // namespace ewphost
