// Host file objects: what a host hands to VwLocalUp (the test file with
// faults lives in host/testing/faulty_file.h). Each one begins with a
// HostFile whose Read, Seek and Tell slots lead back to the object.
//
// Positions are 32-bit, as the filter sees them. None of these objects can be
// copied or moved: the filter holds the address of its HostFile. Hand the
// filter `file.host()`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ewpfilter/ewpfilter.h"
#include "host/core/read_buffer.h"

namespace ewphost {

// The record at the start of every host file object: the slots the filter
// calls, then the object they belong to. Standard layout, so the HostFile
// address the filter passes back is the address of this record.
struct HostFileBinding {
  HostFile file;
  void *owner;
};
static_assert(offsetof(HostFileBinding, file) == 0);

// Base of the file objects: puts the binding first in the object (so the
// object's address is also its HostFile's) and routes the three slots the
// filter calls to Derived::DoRead, DoSeek and DoTell.
template <class Derived> class HostFileBase {
public:
  HostFileBase(const HostFileBase &) = delete;
  HostFileBase &operator=(const HostFileBase &) = delete;

  HostFile *host() { return &binding_.file; }

protected:
  HostFileBase() {
    binding_.file.slot0 = nullptr;
    binding_.file.Read = &ReadThunk;
    binding_.file.slot2 = nullptr;
    binding_.file.Seek = &SeekThunk;
    binding_.file.Tell = &TellThunk;
    binding_.owner = static_cast<Derived *>(this);
  }
  ~HostFileBase() = default;

private:
  static Derived *Self(HostFile *file) {
    return static_cast<Derived *>(reinterpret_cast<HostFileBinding *>(file)->owner);
  }
  static int32_t EWP_CALL ReadThunk(HostFile *file, void *dest, uint32_t wanted, uint32_t *placed) {
    return Self(file)->DoRead(dest, wanted, placed);
  }
  static int32_t EWP_CALL SeekThunk(HostFile *file, uint32_t origin, uint32_t offset) {
    return Self(file)->DoSeek(origin, offset);
  }
  static int32_t EWP_CALL TellThunk(HostFile *file, uint32_t *pos) {
    return Self(file)->DoTell(pos);
  }

  HostFileBinding binding_;
};

// The results a host routine gives.
inline constexpr int32_t kHostOk = 0;
inline constexpr int32_t kHostFailed = 1;

// A new absolute position for a seek from `origin`, or false when the result
// would lie before the start or beyond 32 bits. The offset is two's
// complement for EWP_SEEK_CUR and EWP_SEEK_END.
bool SeekTarget(uint32_t origin, uint32_t offset, uint32_t current, uint64_t size,
                uint32_t *target);

// kHostOk or kHostFailed.
inline int32_t HostResult(bool ok) { return ok ? kHostOk : kHostFailed; }

// Copies from `bytes` at `pos` into `dest`, at most `limit` bytes; the count.
uint32_t CopyOut(std::span<const uint8_t> bytes, uint32_t pos, void *dest, uint32_t limit);

// A file over bytes in memory: either a copy it owns or a view of bytes that
// outlive it. Seeks beyond the end succeed and read nothing, as on a disk file.
class MemoryFile : public HostFileBase<MemoryFile> {
public:
  explicit MemoryFile(std::vector<uint8_t> bytes);
  // A view: `bytes` must outlive the file.
  static std::unique_ptr<MemoryFile> View(std::span<const uint8_t> bytes);

  uint32_t position() const { return pos_; }
  std::span<const uint8_t> bytes() const { return data_; }

private:
  friend class HostFileBase<MemoryFile>;
  int32_t DoRead(void *dest, uint32_t wanted, uint32_t *placed);
  int32_t DoSeek(uint32_t origin, uint32_t offset);
  int32_t DoTell(uint32_t *pos);

  struct ViewTag {};
  MemoryFile(ViewTag, std::span<const uint8_t> bytes);

  std::vector<uint8_t> owned_;
  std::span<const uint8_t> data_;
  uint32_t pos_ = 0;
};

// A file over an open C stream. Every stdio failure is reported to the filter
// as a failed call; positions past 32 bits are refused.
class StdioFile : public HostFileBase<StdioFile> {
public:
  // Uses `stream` as it is (binary mode is the caller's concern); closes it at
  // the end when `owns` is true. A stream it owns and that has not been used
  // yet reads and writes, given `bufferBytes`, through a buffer of that many
  // bytes that the object owns, in place of the C library's (a few KiB, a
  // system call each).
  StdioFile(std::FILE *stream, bool owns, size_t bufferBytes = 0);
  ~StdioFile();
  // Opens `path` (UTF-8, also on Windows) for binary reading, through a
  // buffer of `bufferBytes` when given. Null, with the reason in *error, when
  // it cannot be opened.
  static std::unique_ptr<StdioFile> Open(const std::string &path, std::string *error,
                                         size_t bufferBytes = 0);

  std::FILE *stream() const { return stream_; }

private:
  friend class HostFileBase<StdioFile>;
  int32_t DoRead(void *dest, uint32_t wanted, uint32_t *placed);
  int32_t DoSeek(uint32_t origin, uint32_t offset);
  int32_t DoTell(uint32_t *pos);

  // Freed after the destructor has closed the stream that uses it.
  ReadBuffer buffer_;
  std::FILE *stream_;
  bool owns_;
};

// A file's whole contents, or false with the reason in *error.
bool ReadFileBytes(const std::string &path, std::vector<uint8_t> *out, std::string *error);

} // namespace ewphost
