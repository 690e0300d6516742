#include "orvix/engine/platform/pixel_memory.hpp"

#include <SDL.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace orvix::engine::platform {

namespace {

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

/// A block of at least `size` bytes from the C library, starting on a huge page and spanning
/// whole huge pages, marked for them; nothing when the C library has no room for it.
void* allocate_large(std::size_t size) {
  if (size > SIZE_MAX - k_huge_page) return nullptr;
  const std::size_t whole = round_up(size, k_huge_page);
  void* block = nullptr;
  if (::posix_memalign(&block, k_huge_page, whole) != 0) return nullptr;
  // Only a hint: where the system gives no huge pages, the block works in small ones. The
  // range is the block's own, so the mark reaches no other allocation.
  ::madvise(block, whole, MADV_HUGEPAGE);
  return block;
}

}  // namespace

void* pixel_malloc(std::size_t size) {
  if (size >= k_large_block)
    if (void* block = allocate_large(size)) return block;
  return std::malloc(size);
}

void* pixel_calloc(std::size_t count, std::size_t size) {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) return nullptr;
  if (total >= k_large_block)
    if (void* block = allocate_large(total)) return std::memset(block, 0, total);
  return std::calloc(count, size);
}

void* pixel_realloc(void* block, std::size_t size) {
  if (block == nullptr) return pixel_malloc(size);
  if (size < k_large_block) return std::realloc(block, size);
  const std::size_t held = ::malloc_usable_size(block);
  if (held >= size && reinterpret_cast<std::uintptr_t>(block) % k_huge_page == 0) return block;
  void* grown = allocate_large(size);
  if (grown == nullptr) return std::realloc(block, size);
  std::memcpy(grown, block, std::min(held, size));
  std::free(block);
  return grown;
}

void pixel_free(void* block) { std::free(block); }

void route_sdl_allocations() {
  SDL_SetMemoryFunctions(pixel_malloc, pixel_calloc, pixel_realloc, pixel_free);
}

}  // namespace orvix::engine::platform
