// The global-heap layer: the four operations through which the filter gets
// every byte of memory it uses. On Windows they are KERNEL32's; elsewhere a
// stand-in of our own with the same contract (fixed, zero-initialised
// blocks, each reached through a handle).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ewp::platform {

#if defined(_WIN32)
using HeapHandle = void *; // HGLOBAL
#else
using HeapHandle = std::uintptr_t;
#endif

// GMEM_FIXED | GMEM_ZEROINIT: the only kind of block the filter asks for.
inline constexpr unsigned kFixedZeroed = 0x40;

HeapHandle GlobalAlloc(unsigned flags, std::size_t bytes) noexcept;
void *GlobalLock(HeapHandle handle) noexcept;
void GlobalUnlock(HeapHandle handle) noexcept;
void GlobalFree(HeapHandle handle) noexcept;

// Allocates and locks one block; a block that cannot be locked is freed
// again, so the caller sees a single failure and holds on to nothing.
// Returns the block's address, or null, and the handle through *handle.
void *AllocLocked(std::size_t bytes, HeapHandle *handle) noexcept;

// Releases a block taken with AllocLocked.
void ReleaseLocked(HeapHandle handle) noexcept;

} // namespace ewp::platform
