// Allocating, freeing, copying and configuring the state record.
#include "boundary/filter_proc.h"

#include <cstring>

extern "C" std::int32_t EWP_CALL ewp::DoNothingRtn() { return 0; }

namespace ewp {

void ResetRoutineTable(FilterProc *proc) {
  for (SoRoutine &slot : proc->soRtns)
    slot = reinterpret_cast<SoRoutine>(&DoNothingRtn);
}

} // namespace ewp

extern "C" {

EWP_API FilterProc *EWP_CALL VwAllocProc(void) {
  ewp::platform::HeapHandle handle;
  void *block = ewp::platform::AllocLocked(sizeof(FilterProc), &handle);
  if (!block)
    return nullptr;
  auto *proc = static_cast<FilterProc *>(block);
  proc->hSelf = handle;
  return proc;
}

EWP_API void EWP_CALL VwFreeProc(FilterProc *proc) {
  if (!proc || !proc->hSelf)
    return;
  ewp::platform::ReleaseLocked(proc->hSelf);
}

EWP_API void EWP_CALL VwGetData(void *buffer, FilterProc *proc) {
  std::memcpy(buffer, proc, ewp::kSaveDataSize);
}

EWP_API void EWP_CALL VwSetData(const void *buffer, FilterProc *proc) {
  std::memcpy(proc, buffer, ewp::kSaveDataSize);
}

EWP_API void EWP_CALL VwSetUser(std::uintptr_t user1, std::uintptr_t user2, FilterProc *proc) {
  proc->user1 = user1;
  proc->user2 = user2;
}

EWP_API void EWP_CALL VwSetSoRtn(std::int32_t index, SoRoutine routine, FilterProc *proc) {
  const std::int16_t slot = static_cast<std::int16_t>(index);
  if (slot < 1 || slot > ewp::kRoutineSlots)
    return;
  proc->soRtns[slot - 1] = routine ? routine : reinterpret_cast<SoRoutine>(&ewp::DoNothingRtn);
}

} // extern "C"
