// Allocating, freeing, copying and configuring the state record.
#include "boundary/filter_proc.h"
#include "boundary/slot_types.h"

#include <cstring>

extern "C" std::int32_t EWP_CALL ewp::DoNothingRtn() { return 0; }

namespace ewp {
namespace {

// The do-nothing routine of a routine type: ignores its arguments, answers 0.
template <typename Fn>
struct DoNothingRtnOf;

template <typename Result, typename... Args>
struct DoNothingRtnOf<Result(EWP_CALL *)(Args...)> {
  static Result EWP_CALL Rtn(Args...) { return Result(); }
};

template <int Slot>
SoRoutine DoNothingFor() {
  // Taken without a cast: a routine of any other type would not compile.
  constexpr SlotFn<Slot> routine = &DoNothingRtnOf<SlotFn<Slot>>::Rtn;
  return reinterpret_cast<SoRoutine>(routine);
}

// The slots the filter calls, each with its do-nothing routine. An entry
// holds the function that gives the routine rather than the routine: the
// cast to the common type is no constant expression, and a table of casts
// would be filled in at load time, in writable data.
struct CalledSlot {
  int slot;
  SoRoutine (*doNothing)();
};

constexpr CalledSlot kCalledSlots[] = {
    {EWP_SLOT_CHAR_OUT, &DoNothingFor<EWP_SLOT_CHAR_OUT>},
    {EWP_SLOT_SPECIAL_OUT, &DoNothingFor<EWP_SLOT_SPECIAL_OUT>},
    {EWP_SLOT_CHAR_HEIGHT_OUT, &DoNothingFor<EWP_SLOT_CHAR_HEIGHT_OUT>},
    {EWP_SLOT_TAB_STOP_OUT, &DoNothingFor<EWP_SLOT_TAB_STOP_OUT>},
    {EWP_SLOT_BREAK_OUT, &DoNothingFor<EWP_SLOT_BREAK_OUT>},
    {EWP_SLOT_SECTION_OUT, &DoNothingFor<EWP_SLOT_SECTION_OUT>},
    {EWP_SLOT_MARK_BEGIN, &DoNothingFor<EWP_SLOT_MARK_BEGIN>},
    {EWP_SLOT_MARK_END, &DoNothingFor<EWP_SLOT_MARK_END>},
    {EWP_SLOT_FORMAT_OUT, &DoNothingFor<EWP_SLOT_FORMAT_OUT>},
};

} // namespace

SoRoutine EmptySlotRoutine(int slot) {
  for (const CalledSlot &called : kCalledSlots) {
    if (called.slot == slot)
      return called.doNothing();
  }
  return reinterpret_cast<SoRoutine>(&DoNothingRtn);
}

void ResetRoutineTable(FilterProc *proc) {
  for (int slot = 1; slot <= kRoutineSlots; ++slot)
    proc->soRtns[slot - 1] = EmptySlotRoutine(slot);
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
  proc->soRtns[slot - 1] = routine ? routine : ewp::EmptySlotRoutine(slot);
}

} // extern "C"
