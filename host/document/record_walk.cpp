/*
 * Runs the walk template for callers that know their visitor only as a RecordVisitor, over a
 * stream or bytes in memory, and tests whether the four bytes before a given end are the
 * end-of-text mark.
 */
#include "host/document/record_walk.h"

#include <array>
#include <cstdio>

#include "host/core/stream_position.h"
#include "host/document/record_layout.h"
#include "host/document/record_walker.h"

namespace ewphost {

RecordWalk WalkRecords(std::FILE *stream, uint32_t firstRecord, RecordVisitor *visitor) {
  return record_walk::Walk(stream, firstRecord, visitor);
}

RecordWalk WalkRecords(std::span<const uint8_t> file, uint32_t firstRecord,
                       RecordVisitor *visitor) {
  return record_walk::Walk(file, firstRecord, visitor);
}

bool EndsAtEndOfText(std::FILE *stream, uint32_t end) {
  std::array<uint8_t, kEndOfTextSize> tail{};
  // Tested before the subtraction, which would wrap for a smaller `end`.
  if (end < kEndOfTextSize ||
      SeekStream(stream, end - kEndOfTextSize, SEEK_SET) != 0 ||
      std::fread(tail.data(), 1, tail.size(), stream) != tail.size())
    return false;
  return EndsAtEndOfText(tail, kEndOfTextSize);
}

bool EndsAtEndOfText(std::span<const uint8_t> file, uint32_t end) {
  if (end < kEndOfTextSize || end > file.size())
    return false;
  const uint8_t *tail = file.data() + (end - kEndOfTextSize);
  // The first byte may vary: 02 FF FF FF is a mark, 01 FF FF FF is not.
  return (tail[0] & kSkipBit) == 0 && tail[1] == kMarker && tail[2] == kMarker &&
         tail[3] == kMarker;
}

} // namespace ewphost
