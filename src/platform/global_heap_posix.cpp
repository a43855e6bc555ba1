// The stand-in global heap for systems other than Windows. Each block is its
// own anonymous mapping, zero-filled by the kernel, laid out so that the
// block's last byte sits just before a page that cannot be touched: a stray
// write past the end of a block faults at once instead of corrupting the
// host's memory.
#include "platform/fault_points.h"
#include "platform/global_heap.h"

#include <sys/mman.h>
#include <unistd.h>

namespace ewp::platform {
namespace {

struct BlockHeader {
  std::size_t mapLength; // whole mapping, guard page included
  void *data;            // the block handed out by GlobalLock
  std::uint32_t locks;
};

constexpr std::size_t kAlign = 16;

std::size_t PageSize() noexcept { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

std::size_t RoundUp(std::size_t n, std::size_t to) noexcept { return (n + to - 1) / to * to; }

BlockHeader *HeaderOf(HeapHandle handle) noexcept {
  return reinterpret_cast<BlockHeader *>(handle);
}

} // namespace

HeapHandle GlobalAlloc(unsigned /*flags*/, std::size_t bytes) noexcept {
  EWP_HEAP_COUNT(allocs);
  if (EWP_HEAP_ALLOC_FAULT())
    return 0;
  const std::size_t page = PageSize();
  const std::size_t body = RoundUp(bytes == 0 ? 1 : bytes, kAlign);
  const std::size_t usable = RoundUp(sizeof(BlockHeader) + body, page);
  const std::size_t length = usable + page;
  void *map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED)
    return 0;
  auto *base = static_cast<unsigned char *>(map);
  if (mprotect(base + usable, page, PROT_NONE) != 0) {
    munmap(map, length);
    return 0;
  }
  auto *header = static_cast<BlockHeader *>(map);
  header->mapLength = length;
  header->data = base + usable - body;
  header->locks = 0;
  EWP_HEAP_LIVE(1);
  return reinterpret_cast<HeapHandle>(map);
}

void *GlobalLock(HeapHandle handle) noexcept {
  EWP_HEAP_COUNT(locks);
  if (handle == 0 || EWP_HEAP_LOCK_FAULT())
    return nullptr;
  BlockHeader *header = HeaderOf(handle);
  ++header->locks;
  return header->data;
}

void GlobalUnlock(HeapHandle handle) noexcept {
  EWP_HEAP_COUNT(unlocks);
  if (handle == 0)
    return;
  BlockHeader *header = HeaderOf(handle);
  if (header->locks > 0)
    --header->locks;
}

void GlobalFree(HeapHandle handle) noexcept {
  EWP_HEAP_COUNT(frees);
  if (handle == 0)
    return;
  EWP_HEAP_LIVE(-1);
  munmap(HeaderOf(handle), HeaderOf(handle)->mapLength);
}

} // namespace ewp::platform
