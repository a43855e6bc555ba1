// What a host can learn before it opens a document: the information items.
#include "boundary/file_kind.h"

#include <cstring>

namespace ewp {
namespace {

// The compiler fixes both texts when the library is built, and takes them
// from SOURCE_DATE_EPOCH when that is set, so builds can be reproduced.
constexpr char kBuildDate[] = __DATE__;
constexpr char kBuildTime[] = __TIME__;
static_assert(sizeof kBuildDate == EWP_BUILD_DATE_SIZE);
static_assert(sizeof kBuildTime == EWP_BUILD_TIME_SIZE);

// Fixed 16-bit answers, by id; ids not listed here are answered below.
struct Word16Item {
  std::uint16_t id;
  std::uint16_t value;
};

constexpr Word16Item kWord16Items[] = {
    {EWP_INFO_SAVE_SIZE, EWP_SAVE_DATA_SIZE},
    {EWP_INFO_TABLE_OFFSET, EWP_ROUTINE_TABLE_OFFSET},
    {EWP_INFO_RESERVED_3, 0},
    {EWP_INFO_RESERVED_4, 400},
    {EWP_INFO_RESERVED_5, 440},
    {EWP_INFO_FILE_KIND_COUNT, kFileKindCount},
    {EWP_INFO_RESERVED_10, 0},
    {EWP_INFO_RESERVED_11, 0},
};

template <typename T>
void Put(void *buffer, T value) {
  std::memcpy(buffer, &value, sizeof value);
}

} // namespace
} // namespace ewp

extern "C" {

EWP_API std::int32_t EWP_CALL VwGetInfo(void *buffer, std::uint32_t idWord) {
  using namespace ewp;
  const std::uint16_t id = static_cast<std::uint16_t>(idWord);
  for (const Word16Item &item : kWord16Items) {
    if (item.id == id) {
      Put<std::uint16_t>(buffer, item.value);
      return 1;
    }
  }
  switch (id) {
  case EWP_INFO_FILE_IDS: {
    auto *out = static_cast<unsigned char *>(buffer);
    for (const FileKind &row : kFileKindTable) {
      Put<std::uint16_t>(out, row.fileId);
      out += sizeof row.fileId;
    }
    return 1;
  }
  case EWP_INFO_BUILD_DATE:
    std::memcpy(buffer, kBuildDate, sizeof kBuildDate);
    return 1;
  case EWP_INFO_BUILD_TIME:
    std::memcpy(buffer, kBuildTime, sizeof kBuildTime);
    return 1;
  case EWP_INFO_FILTER_CONSTANT:
    Put<std::uint32_t>(buffer, EWP_FILTER_CONSTANT);
    return 1;
  case EWP_INFO_RESERVED_13:
    Put<std::uint32_t>(buffer, 0);
    return 1;
  default:
    return 0;
  }
}

} // extern "C"
