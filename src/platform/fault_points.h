// Where the heap layer consults its test hooks; empty in shipped builds.
#pragma once

#if defined(EWP_HEAP_FAULTS)
#include "platform/heap_faults.h"
#define EWP_HEAP_COUNT(field) ::ewp::platform::faults::Count(&::ewp::platform::faults::HeapCounts::field)
#define EWP_HEAP_LIVE(delta) ::ewp::platform::faults::CountLive(delta)
#define EWP_HEAP_ALLOC_FAULT() ::ewp::platform::faults::TakeAllocFault()
#define EWP_HEAP_LOCK_FAULT() ::ewp::platform::faults::TakeLockFault()
#else
#define EWP_HEAP_COUNT(field) ((void)0)
#define EWP_HEAP_LIVE(delta) ((void)0)
#define EWP_HEAP_ALLOC_FAULT() false
#define EWP_HEAP_LOCK_FAULT() false
#endif
