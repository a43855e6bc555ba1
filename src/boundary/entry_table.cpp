// The entry table: one call hands the host every entry it needs for a
// stream. Beside it, the entries that do nothing and the library's entry
// point.
#include "ewpfilter/ewpfilter.h"

#include <cstdint>

namespace ewp {
namespace {

template <typename Fn>
VwEntry Entry(Fn fn) {
  return reinterpret_cast<VwEntry>(fn);
}

// Entries 0 to 17, written in every case; null entries stand empty.
constexpr int kAlwaysWritten = EWP_RTNS_MIN;
// Entry 18 needs a table of 19; entries 19 to 21 (null) a table of 22.
constexpr int kDoSpecialCount = EWP_RTN_DO_SPECIAL + 1;
constexpr int kFullCount = EWP_RTNS_MAX;

} // namespace
} // namespace ewp

extern "C" EWP_API void EWP_CALL VwGetRtns(VwEntry *table, std::uint32_t countWord) {
  using namespace ewp;
  if (!table)
    return;
  const VwEntry entries[kAlwaysWritten] = {
      Entry(&VwStreamOpen), Entry(&VwStreamSection), Entry(&VwStreamRead),
      Entry(&VwStreamTell), Entry(&VwStreamSeek),    Entry(&VwGetInfo),
      Entry(&VwGetData),    Entry(&VwSetData),       Entry(&VwLocalUp),
      Entry(&VwLocalDown),  Entry(&VwAllocProc),     Entry(&VwFreeProc),
      Entry(&VwSetUser),    Entry(&VwSetSoRtn),      Entry(&VwStreamClose),
      nullptr,              nullptr,                 Entry(&VwStreamReadRecord),
  };
  for (int i = 0; i < kAlwaysWritten; ++i)
    table[i] = entries[i];

  const std::uint16_t count = static_cast<std::uint16_t>(countWord);
  if (count >= kDoSpecialCount)
    table[EWP_RTN_DO_SPECIAL] = Entry(&VwDoSpecial);
  if (count >= kFullCount) {
    for (int i = kDoSpecialCount; i < kFullCount; ++i)
      table[i] = nullptr;
  }
}

extern "C" {

EWP_API void EWP_CALL VwStreamClose(void) {}
EWP_API void EWP_CALL VwStreamReadRecord(void) {}
EWP_API void EWP_CALL VwDoSpecial(void) {}
EWP_API void EWP_CALL VwGetSectionData(void) {}
EWP_API void EWP_CALL VwSetSectionData(void) {}

} // extern "C"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
