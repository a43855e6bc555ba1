// Returning to a remembered place: what a viewer does when the reader
// scrolls back. A place is the input position and the save area taken where
// a read stopped at a paragraph break; returning is VwSetData, VwStreamSeek
// and the first read from there, which runs to the next paragraph break.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "bench/counting_host.h"
#include "bench/documents.h"
#include "host/core/filter_api.h"
#include "host/core/host_file.h"

namespace ewpbench {

// The places returned to: after the first paragraph of the first, the
// middle and the last block of a document, so that the same paragraph
// follows each of them and only their distance from the start differs.
inline constexpr const char *kPlaceNames[] = {"start", "middle", "end"};

// The stop numbers (see ReturningStream::FindPlaces) of those places in a
// document that MakeDocument made.
std::array<std::uint64_t, 3> PlaceStops(const BenchDocument &doc);

struct Place {
  std::uint32_t position = 0; // of the record where reading resumes
  ewphost::SaveArea save{};
};

// One stream over a document whose host stops every read at the first
// paragraph break.
class ReturningStream {
public:
  ReturningStream(const ewphost::FilterApi &api, std::span<const std::uint8_t> document);
  // The stream is open and positioned at the first record.
  bool ok() const { return ok_; }

  // Reads the whole document and keeps the place of each stop whose number
  // (0 for the stop after the first paragraph) is in `stops`, ascending, in
  // `places`. False when the document ends before the last of them.
  bool FindPlaces(std::span<const std::uint64_t> stops, std::span<Place> places);

  // Returns to `place` and makes the first read; true when that read stopped
  // at a paragraph break, as it must.
  bool ReturnTo(const Place &place);

private:
  const ewphost::FilterApi &api_;
  std::unique_ptr<ewphost::MemoryFile> file_;
  std::unique_ptr<ewphost::Stream> stream_;
  Tally tally_;
  std::uint32_t size_ = 0;
  bool ok_ = false;
};

} // namespace ewpbench
