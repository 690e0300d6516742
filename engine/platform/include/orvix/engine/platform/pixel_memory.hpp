// SDL's allocator, routed so that large blocks (the pixels of pictures, surfaces and render
// targets: a mebibyte or more) are mapped on their own, aligned for transparent huge pages and
// marked for them. SDL zero-fills a surface's pixels when it makes one; in pages of 4 KiB that
// is a page fault per page (650 for a 920 x 720 picture, about 10 ms where page faults are
// slow, as under a hypervisor that shadows page tables), against one or two with huge pages.
// Small blocks stay with the C library's allocator. Owns the large blocks' registry; does not
// decide what SDL allocates.
#pragma once

#include <cstddef>

namespace orvix::engine::platform {

/// Makes SDL allocate through the functions below. Safe whenever it is called, and more than
/// once: a block made before by SDL's default allocator (the C library's) is freed by it.
void route_sdl_allocations();

/// Blocks from `k_large_block` bytes up are mapped on their own; smaller ones come from malloc.
inline constexpr std::size_t k_large_block = std::size_t{1} << 20;

void* pixel_malloc(std::size_t size);
void* pixel_calloc(std::size_t count, std::size_t size);
void* pixel_realloc(void* block, std::size_t size);
void pixel_free(void* block);

/// Whether `address` lies in one of our large blocks (mapped on their own, 2 MiB aligned).
bool in_large_block(const void* address);

}  // namespace orvix::engine::platform
