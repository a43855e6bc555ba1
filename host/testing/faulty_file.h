// A host file for tests that misbehaves on purpose: short reads, failing
// calls, over-reported counts, a chosen start position, and a log of every
// call it received.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/core/host_file.h"

namespace ewphost {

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

} // namespace ewphost
