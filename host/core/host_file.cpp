/*
 * Answers the filter's reads, seeks and tells from bytes in memory or from a C stream, and loads
 * whole files in one call. The thunks of HostFileBase lead to the DoRead, DoSeek and DoTell
 * methods here, which report each outcome as kHostOk or kHostFailed. A memory file keeps its own
 * position and works it out through SeekTarget and CopyOut, while a stdio file leaves the position
 * to the stream and checks that it fits 32 bits.
 */
#include "host/core/host_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "host/core/stream_position.h"
#include "host/core/utf8_path.h"

namespace ewphost {

namespace {

constexpr uint64_t kMaxPosition = std::numeric_limits<uint32_t>::max();

} // namespace

uint32_t CopyOut(std::span<const uint8_t> bytes, uint32_t pos, void *dest, uint32_t limit) {
  if (pos >= bytes.size())
    return 0;
  // The minimum is taken in 64 bits because the remainder may be larger than a uint32_t; the
  // result never exceeds `limit`, so narrowing loses nothing. With 10 bytes, `pos` 8 and `limit`
  // 5, 2 bytes are copied.
  const auto n = static_cast<uint32_t>(std::min<uint64_t>(limit, bytes.size() - pos));
  std::memcpy(dest, bytes.data() + pos, n);
  return n;
}

bool SeekTarget(uint32_t origin, uint32_t offset, uint32_t current, uint64_t size,
                uint32_t *target) {
  int64_t base = 0;
  // Read as signed, an offset of 0xFFFFFFFC is -4, so from a current position of 10 the target is
  // 6.
  int64_t delta = static_cast<int32_t>(offset);
  switch (origin) {
  case EWP_SEEK_SET:
    delta = offset; // from the start an offset is a plain 32-bit count
    break;
  case EWP_SEEK_CUR:
    base = current;
    break;
  case EWP_SEEK_END:
    base = static_cast<int64_t>(std::min<uint64_t>(size, kMaxPosition));
    break;
  default:
    return false;
  }
  // Neither term needs more than 33 bits, so the sum cannot overflow before the range test. A
  // refused seek leaves *target untouched, which lets MemoryFile pass its own `pos_` as the
  // target.
  const int64_t pos = base + delta;
  if (pos < 0 || pos > static_cast<int64_t>(kMaxPosition))
    return false;
  *target = static_cast<uint32_t>(pos);
  return true;
}

// ---- MemoryFile ------------------------------------------------------------

MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : owned_(std::move(bytes)), data_(owned_) {}

MemoryFile::MemoryFile(ViewTag, std::span<const uint8_t> bytes) : data_(bytes) {}

std::unique_ptr<MemoryFile> MemoryFile::View(std::span<const uint8_t> bytes) {
  // std::make_unique cannot reach the private constructor, hence the plain `new`.
  return std::unique_ptr<MemoryFile>(new MemoryFile(ViewTag{}, bytes));
}

int32_t MemoryFile::DoRead(void *dest, uint32_t wanted, uint32_t *placed) {
  if (dest == nullptr || placed == nullptr)
    return kHostFailed;
  // At or past the end CopyOut gives 0, so the end of the file is a successful read with *placed
  // at 0, not a failure.
  const uint32_t n = CopyOut(data_, pos_, dest, wanted);
  pos_ += n;
  *placed = n;
  return kHostOk;
}

int32_t MemoryFile::DoSeek(uint32_t origin, uint32_t offset) {
  return HostResult(SeekTarget(origin, offset, pos_, data_.size(), &pos_));
}

int32_t MemoryFile::DoTell(uint32_t *pos) {
  if (pos == nullptr)
    return kHostFailed;
  *pos = pos_;
  return kHostOk;
}

// ---- StdioFile -------------------------------------------------------------

StdioFile::StdioFile(std::FILE *stream, bool owns, size_t bufferBytes)
    : stream_(stream), owns_(owns) {
  // Without its own buffer the stream keeps the library's: only slower.
  if (owns_ && stream_ != nullptr && bufferBytes > 0) {
    buffer_ = MakeReadBuffer(bufferBytes);
    // When setvbuf refuses, the stream does not use the buffer, so it can be freed at once.
    if (std::setvbuf(stream_, reinterpret_cast<char *>(buffer_.get()), _IOFBF, bufferBytes) != 0)
      buffer_.reset();
  }
}

StdioFile::~StdioFile() {
  if (owns_ && stream_ != nullptr)
    std::fclose(stream_);
}

std::unique_ptr<StdioFile> StdioFile::Open(const std::string &path, std::string *error,
                                            size_t bufferBytes) {
  std::FILE *f = OpenUtf8(path, "rb");
  if (f == nullptr) {
    if (error != nullptr)
      *error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<StdioFile>(f, true, bufferBytes);
}

int32_t StdioFile::DoRead(void *dest, uint32_t wanted, uint32_t *placed) {
  if (dest == nullptr || placed == nullptr || stream_ == nullptr)
    return kHostFailed;
  // A short count means either the end or an error, and only ferror tells them apart. *placed is
  // set in both cases.
  const size_t n = std::fread(dest, 1, wanted, stream_);
  *placed = static_cast<uint32_t>(n);
  if (std::ferror(stream_)) {
    std::clearerr(stream_); // a later call may succeed
    return kHostFailed;
  }
  return kHostOk;
}

int32_t StdioFile::DoSeek(uint32_t origin, uint32_t offset) {
  if (stream_ == nullptr)
    return kHostFailed;
  int whence = SEEK_SET;
  // Unsigned for a seek from the start, so 0xFFFFFFFF means 4294967295; the other two origins read
  // the same bits as signed, here -1.
  int64_t off = offset;
  switch (origin) {
  case EWP_SEEK_SET:
    break;
  case EWP_SEEK_CUR:
    whence = SEEK_CUR;
    off = static_cast<int32_t>(offset);
    break;
  case EWP_SEEK_END:
    whence = SEEK_END;
    off = static_cast<int32_t>(offset);
    break;
  default:
    return kHostFailed;
  }
  if (SeekStream(stream_, off, whence) != 0)
    return kHostFailed;
  const int64_t now = TellStream(stream_);
  // The stream itself may accept a position past 32 bits, so the place it reached is checked after
  // the move.
  return HostResult(now >= 0 && static_cast<uint64_t>(now) <= kMaxPosition);
}

int32_t StdioFile::DoTell(uint32_t *pos) {
  if (pos == nullptr || stream_ == nullptr)
    return kHostFailed;
  const int64_t now = TellStream(stream_);
  if (now < 0 || static_cast<uint64_t>(now) > kMaxPosition)
    return kHostFailed;
  *pos = static_cast<uint32_t>(now);
  return kHostOk;
}

// ---- Whole files -----------------------------------------------------------

bool ReadFileBytes(const std::string &path, std::vector<uint8_t> *out, std::string *error) {
  std::FILE *f = OpenUtf8(path, "rb");
  if (f == nullptr) {
    if (error != nullptr)
      *error = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  // Asked before fclose, since a closed stream can no longer be queried. The bytes gather in a
  // local vector, so a failed read leaves *out as it was.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    if (error != nullptr)
      *error = "read error";
    return false;
  }
  *out = std::move(bytes);
  return true;
}

} // namespace ewphost
