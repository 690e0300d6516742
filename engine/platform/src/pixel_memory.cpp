#include "orvix/engine/platform/pixel_memory.hpp"

#include <SDL.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace orvix::engine::platform {

namespace {

constexpr std::size_t k_huge_page = std::size_t{2} << 20;

struct LargeBlock {
  std::size_t size = 0;    // what was asked for
  std::size_t mapped = 0;  // what is mapped, whole huge pages
};

struct Registry {
  std::mutex mutex;
  std::map<const void*, LargeBlock, std::less<>> blocks;
  /// Read without the lock: while there is no large block, a free takes no lock.
  std::atomic<std::size_t> count{0};
};

// Never destroyed: SDL frees its last blocks while the process ends, after the statics go.
Registry& registry() {
  static auto* registry = new Registry;
  return *registry;
}

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

std::optional<LargeBlock> find_large(const void* block) {
  Registry& r = registry();
  if (r.count.load(std::memory_order_acquire) == 0) return std::nullopt;
  std::lock_guard lock(r.mutex);
  auto it = r.blocks.find(block);
  if (it == r.blocks.end()) return std::nullopt;
  return it->second;
}

/// A block of `size` bytes (zero-filled, as fresh mappings are) starting on a huge page, or
/// nothing when the system has no room for it.
void* map_large(std::size_t size) {
  if (size > SIZE_MAX - 2 * k_huge_page) return nullptr;
  const std::size_t mapped = round_up(size, k_huge_page);
  // Mapped one huge page longer so that an aligned start lies within; the rest is given back.
  void* raw = ::mmap(nullptr, mapped + k_huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const auto aligned = round_up(start, k_huge_page);
  const auto end = start + mapped + k_huge_page;
  if (aligned > start) ::munmap(raw, aligned - start);
  if (end > aligned + mapped) ::munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  void* block = reinterpret_cast<void*>(aligned);
  // Only a hint: where the system gives no huge pages, the block works in small ones.
  ::madvise(block, mapped, MADV_HUGEPAGE);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.blocks.emplace(block, LargeBlock{size, mapped});
  r.count.fetch_add(1, std::memory_order_release);
  return block;
}

/// Unmaps `block` when it is a large block of ours; false when it is not.
bool unmap_large(void* block) {
  Registry& r = registry();
  if (r.count.load(std::memory_order_acquire) == 0) return false;
  std::size_t mapped = 0;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.blocks.find(block);
    if (it == r.blocks.end()) return false;
    mapped = it->second.mapped;
    r.blocks.erase(it);
    r.count.fetch_sub(1, std::memory_order_release);
  }
  ::munmap(block, mapped);
  return true;
}

}  // namespace

void* pixel_malloc(std::size_t size) {
  if (size >= k_large_block)
    if (void* block = map_large(size)) return block;
  return std::malloc(size);
}

void* pixel_calloc(std::size_t count, std::size_t size) {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) return nullptr;
  if (total >= k_large_block)
    if (void* block = map_large(total)) return block;
  return std::calloc(count, size);
}

void* pixel_realloc(void* block, std::size_t size) {
  if (block == nullptr) return pixel_malloc(size);
  const std::optional<LargeBlock> large = find_large(block);
  if (!large) {
    if (size < k_large_block) return std::realloc(block, size);
    void* grown = map_large(size);
    if (grown == nullptr) return std::realloc(block, size);
    std::memcpy(grown, block, std::min(::malloc_usable_size(block), size));
    std::free(block);
    return grown;
  }
  if (size >= k_large_block && size <= large->mapped) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.blocks[block].size = size;
    return block;
  }
  void* moved = pixel_malloc(size);
  if (moved == nullptr) return nullptr;  // the old block stays, as realloc leaves it on failure
  std::memcpy(moved, block, std::min(large->size, size));
  unmap_large(block);
  return moved;
}

void pixel_free(void* block) {
  if (block == nullptr) return;
  if (!unmap_large(block)) std::free(block);
}

bool in_large_block(const void* address) {
  Registry& r = registry();
  if (r.count.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard lock(r.mutex);
  auto it = r.blocks.upper_bound(address);
  if (it == r.blocks.begin()) return false;
  --it;
  const auto start = reinterpret_cast<std::uintptr_t>(it->first);
  return reinterpret_cast<std::uintptr_t>(address) < start + it->second.size;
}

void route_sdl_allocations() { SDL_SetMemoryFunctions(pixel_malloc, pixel_calloc, pixel_realloc, pixel_free); }

}  // namespace orvix::engine::platform
