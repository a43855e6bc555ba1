// What a stream's routine calls reach, as the drive loop sees it.
#pragma once

#include <cstdint>

#include "host/core/filter_api.h"

namespace ewphost {

// Puts its routines into a stream's slots and counts the ends of the
// document (BreakOut(2)) it has received. A host that takes nothing after
// the end counts one at most.
class RoutineHost {
public:
  virtual ~RoutineHost() = default;
  virtual void Install(const FilterApi &api, FilterProc *proc) = 0;
  virtual uint64_t ends() const = 0;
};

} // namespace ewphost
