// SDL's allocator, routed so that large blocks (the pixels of pictures, surfaces and render
// targets: a mebibyte or more) start on a huge-page boundary, span whole huge pages and are
// marked for transparent huge pages. SDL zero-fills a surface's pixels when it makes one; in
// pages of 4 KiB that is a page fault per page (650 for a 920 x 720 picture, about 10 ms where
// page faults are slow, as under a hypervisor that shadows page tables), against one or two with
// huge pages. Every block, large or small, is the C library's: whoever frees it with `free()`
// (Xlib does, for the X11 framebuffer SDL makes without shared memory) frees it rightly. Owns no
// memory; does not decide what SDL allocates.
#pragma once

#include <cstddef>

namespace orvix::engine::platform {

/// Makes SDL allocate through the functions below. Safe whenever it is called, and more than
/// once: a block made before by SDL's default allocator (the C library's) is freed by it.
void route_sdl_allocations();

/// Blocks from `k_large_block` bytes up are aligned and marked for huge pages; smaller ones are
/// plain malloc.
inline constexpr std::size_t k_large_block = std::size_t{1} << 20;

/// Huge pages: the alignment of large blocks and the unit their size is rounded up to.
inline constexpr std::size_t k_huge_page = std::size_t{2} << 20;

/// Allocation functions of SDL's signatures. Each block may be freed by `pixel_free` or by the
/// C library's `free()` alike, and resized by `pixel_realloc` or `realloc()`.
void* pixel_malloc(std::size_t size);
void* pixel_calloc(std::size_t count, std::size_t size);
void* pixel_realloc(void* block, std::size_t size);
void pixel_free(void* block);

}  // namespace orvix::engine::platform
