/*
 * Serves a byte vector through the host's Read, Seek and Tell; each call is counted before its
 * fault is looked up, so call numbers start at 1, and is logged with the position it found.
 */
#include "host/testing/faulty_file.h"

#include <algorithm>

namespace ewphost {

// pos_ reads options_, not the moved-from parameter, which works because options_ is declared
// before pos_.
FaultyFile::FaultyFile(std::vector<uint8_t> bytes, FaultyFileOptions options)
    : bytes_(std::move(bytes)), options_(std::move(options)), pos_(options_.startPosition) {}

void FaultyFile::ClearLog() { log_.clear(); }

int32_t FaultyFile::DoRead(void *dest, uint32_t wanted, uint32_t *placed) {
  ++reads_;
  FileCall call{FileCall::Read, pos_, wanted, 0, false};
  if (dest == nullptr || placed == nullptr || options_.readFault.Hits(reads_)) {
    if (placed != nullptr)
      *placed = call.b = options_.failedReadPlaced;
    call.failed = true;
    log_.push_back(call);
    return kHostFailed;
  }
  uint32_t limit = wanted;
  // A failed read uses up its turn too: with sizes {1, 7}, a failing read 1 still leaves read 2
  // the limit 7.
  if (!options_.readSizes.empty())
    limit = std::min(limit, options_.readSizes[(reads_ - 1) % options_.readSizes.size()]);
  const uint32_t n = CopyOut(bytes_, pos_, dest, limit);
  pos_ += n;
  *placed = n;
  if (options_.overReport.Hits(reads_))
    *placed = wanted + options_.overReportBy;
  call.b = *placed;
  log_.push_back(call);
  return kHostOk;
}

int32_t FaultyFile::DoSeek(uint32_t origin, uint32_t offset) {
  ++seeks_;
  lastSeekOrigin_ = origin;
  lastSeekOffset_ = offset;
  FileCall call{FileCall::Seek, pos_, origin, offset, false};
  // An injected fault short-circuits SeekTarget, so pos_ stays where it was.
  call.failed =
      options_.seekFault.Hits(seeks_) || !SeekTarget(origin, offset, pos_, bytes_.size(), &pos_);
  log_.push_back(call);
  return HostResult(!call.failed);
}

int32_t FaultyFile::DoTell(uint32_t *pos) {
  ++tells_;
  FileCall call{FileCall::Tell, pos_, pos_, 0, false};
  call.failed = pos == nullptr || options_.tellFault.Hits(tells_);
  if (!call.failed)
    *pos = pos_;
  log_.push_back(call);
  return HostResult(!call.failed);
}

} // namespace ewphost
