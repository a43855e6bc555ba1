// The file kinds this filter reads: one row.
#pragma once

#include "ewpfilter/ewpfilter.h"

#include <cstdint>

namespace ewp {

struct FileKind {
  std::uint16_t fileId;
  std::uint8_t kind;
  char name[EWP_FILTER_NAME_SIZE]; // at most 40 characters and a NUL
};

inline constexpr FileKind kFileKindTable[] = {
    {EWP_FILE_ID, EWP_FILE_KIND, EWP_FORMAT_NAME},
};
inline constexpr std::uint16_t kFileKindCount = sizeof kFileKindTable / sizeof kFileKindTable[0];

} // namespace ewp
