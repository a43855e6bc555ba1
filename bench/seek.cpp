/*
 * Remembers paragraph breaks in an open stream and goes back to them. The constructor installs the
 * counting host before opening the stream, FindPlaces reads forward once and fills the places, and
 * ReturnTo restores one of them. Each read is judged by comparing tally_ before and after it.
 */
#include "bench/seek.h"

namespace ewpbench {

std::array<std::uint64_t, 3> PlaceStops(const BenchDocument &doc) {
  const std::uint64_t perBlock = doc.expected.paragraphBreaks / doc.blockRepeats;
  const std::uint64_t blocks = doc.blockRepeats;
  // With 10 blocks of 4 breaks each, the stops are 0, 20 and 36.
  return {0, perBlock * (blocks / 2), perBlock * (blocks - 1)};
}

ReturningStream::ReturningStream(const ewphost::FilterApi &api,
                                 std::span<const std::uint8_t> document)
    : api_(api), file_(ewphost::MemoryFile::View(document)),
      stream_(std::make_unique<ewphost::Stream>(api, file_->host())),
      size_(static_cast<std::uint32_t>(document.size())) {
  tally_.stopAtBreaks = true;
  if (!stream_->ok())
    return;
  InstallCountingHost(api_, stream_->proc(), &tally_);
  ok_ = stream_->open(nullptr) == 0 && stream_->section() == 0;
}

bool ReturningStream::FindPlaces(std::span<const std::uint64_t> stops, std::span<Place> places) {
  std::size_t found = 0;
  for (std::uint64_t stop = 0; ok_ && found < stops.size() && found < places.size(); ++stop) {
    const Tally before = tally_;
    stream_->read();
    if (tally_.endBreaks != before.endBreaks || tally_.paragraphBreaks == before.paragraphBreaks)
      return false;
    // Each read is compared with one wanted stop, so the numbers must rise strictly.
    if (stop != stops[found])
      continue;
    Place &here = places[found++];
    stream_->tellIntoProc();
    here.position = stream_->tell();
    stream_->getData(here.save);
  }
  return found == places.size();
}

bool ReturningStream::ReturnTo(const Place &place) {
  const Tally before = tally_;
  stream_->setData(place.save);
  stream_->seek();
  stream_->read();
  // Exactly one new paragraph break and no end break: the read neither ran past the break nor
  // reached the end.
  return tally_.paragraphBreaks == before.paragraphBreaks + 1 &&
         tally_.endBreaks == before.endBreaks;
}

} // namespace ewpbench
