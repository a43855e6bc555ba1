// Host file objects: what a host hands to VwLocalUp. Each one begins with a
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
  // the end when `owns` is true.
  StdioFile(std::FILE *stream, bool owns);
  ~StdioFile();
  // Opens `path` (UTF-8, also on Windows) for binary reading. Null, with the
  // reason in *error, when it cannot be opened.
  static std::unique_ptr<StdioFile> Open(const std::string &path, std::string *error);

  std::FILE *stream() const { return stream_; }

private:
  friend class HostFileBase<StdioFile>;
  int32_t DoRead(void *dest, uint32_t wanted, uint32_t *placed);
  int32_t DoSeek(uint32_t origin, uint32_t offset);
  int32_t DoTell(uint32_t *pos);

  std::FILE *stream_;
  bool owns_;
};

// When a FaultyFile call misbehaves: at the Nth call of its kind (1-based; 0
// never), and either that once or from then on.
struct CallFault {
  uint32_t atCall = 0;
  bool fromThenOn = false;

  bool Hits(uint32_t callNumber) const {
    return atCall != 0 && (callNumber == atCall || (fromThenOn && callNumber > atCall));
  }
  static CallFault Once(uint32_t n) { return {n, false}; }
  static CallFault From(uint32_t n) { return {n, true}; }
};

struct FaultyFileOptions {
  // Largest count each Read places, cycled call by call; empty places all it can.
  std::vector<uint32_t> readSizes;
  CallFault readFault;
  CallFault seekFault;
  CallFault tellFault;
  // A failing Read still stores this count, to show that it is not believed.
  uint32_t failedReadPlaced = 0;
  // Reads that report `overReportBy` bytes more than were asked for. They write
  // only what fits the request and move the position by what they wrote.
  CallFault overReport;
  uint32_t overReportBy = 0;
  // Where the file stands before the first call.
  uint32_t startPosition = 0;

  // A file whose every Read places at most `size` bytes (0: all it is asked for).
  static FaultyFileOptions ReadingBy(uint32_t size) {
    FaultyFileOptions o;
    if (size != 0)
      o.readSizes = {size};
    return o;
  }
};

// One host call as the file saw it.
struct FileCall {
  enum Kind : uint8_t {
    Read = EWP_HOSTFILE_READ,
    Seek = EWP_HOSTFILE_SEEK,
    Tell = EWP_HOSTFILE_TELL
  };
  Kind kind;
  uint32_t position; // where the file stood when the call came
  uint32_t a;        // Read: bytes wanted;  Seek: origin; Tell: position reported
  uint32_t b;        // Read: count stored;  Seek: offset; Tell: 0
  bool failed;
};

// A memory file for tests, with short reads, failing calls, over-reported
// counts, a chosen start position, and a log and count of every call.
class FaultyFile : public HostFileBase<FaultyFile> {
public:
  explicit FaultyFile(std::vector<uint8_t> bytes, FaultyFileOptions options = {});

  uint32_t reads() const { return reads_; }
  uint32_t seeks() const { return seeks_; }
  uint32_t tells() const { return tells_; }
  uint32_t calls() const { return reads_ + seeks_ + tells_; }
  uint32_t lastSeekOrigin() const { return lastSeekOrigin_; }
  uint32_t lastSeekOffset() const { return lastSeekOffset_; }
  uint32_t position() const { return pos_; }
  const std::vector<FileCall> &log() const { return log_; }
  void ClearLog();
  // Changes the behaviour from the next call on; call numbers keep counting.
  FaultyFileOptions &options() { return options_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

private:
  friend class HostFileBase<FaultyFile>;
  int32_t DoRead(void *dest, uint32_t wanted, uint32_t *placed);
  int32_t DoSeek(uint32_t origin, uint32_t offset);
  int32_t DoTell(uint32_t *pos);

  std::vector<uint8_t> bytes_;
  FaultyFileOptions options_;
  uint32_t pos_;
  uint32_t reads_ = 0;
  uint32_t seeks_ = 0;
  uint32_t tells_ = 0;
  uint32_t lastSeekOrigin_ = 0;
  uint32_t lastSeekOffset_ = 0;
  std::vector<FileCall> log_;
};

// A file's whole contents, or false with the reason in *error.
bool ReadFileBytes(const std::string &path, std::vector<uint8_t> *out, std::string *error);

} // namespace ewphost
