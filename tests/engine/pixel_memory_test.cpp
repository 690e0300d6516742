#include "orvix/engine/platform/pixel_memory.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvix::engine::platform {
namespace {

bool holds(const void* block, std::size_t size, std::uint8_t value) {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != value) return false;
  return true;
}

/// Whether the mapping that holds `address` is marked for transparent huge pages ("hg" among
/// its VmFlags in /proc/self/smaps).
bool marked_for_huge_pages(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find(':') > space) {  // a mapping's first line: "start-end perms ..."
      const auto start = std::stoull(line.substr(0, dash), nullptr, 16);
      const auto end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      inside = start <= at && at < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      std::istringstream flags(line.substr(8));
      for (std::string flag; flags >> flag;)
        if (flag == "hg") return true;
      return false;
    }
  }
  return false;
}

/// Whether this kernel has transparent huge pages at all (without them nothing is marked).
bool kernel_has_huge_pages() {
  return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled");
}

bool on_huge_page(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % k_huge_page == 0; }

/// A large block starts on a huge page and is marked for them; a small one is left as it is.
void expect_kind(const void* block, std::size_t size) {
  if (size < k_large_block) return;
  EXPECT_TRUE(on_huge_page(block));
  if (kernel_has_huge_pages()) {
    EXPECT_TRUE(marked_for_huge_pages(block));
    EXPECT_TRUE(marked_for_huge_pages(static_cast<const std::uint8_t*>(block) + size - 1));
  }
}

TEST(PixelMemory, LargeBlocksStartOnHugePagesMarkedForThemAndEveryBlockIsTheCLibrarysToFree) {
  for (std::size_t size : {std::size_t{1}, k_large_block - 1, k_large_block, std::size_t{920} * 720 * 4}) {
    SCOPED_TRACE(size);
    void* block = pixel_malloc(size);
    ASSERT_NE(block, nullptr);
    expect_kind(block, size);
    std::memset(block, 0xA5, size);  // every byte is writable
    pixel_free(block);
    // Code outside ours frees with the C library: Xlib frees the framebuffer SDL allocates
    // when the X server has no shared memory, whatever allocator SDL was given.
    void* freed_by_libc = pixel_malloc(size);
    ASSERT_NE(freed_by_libc, nullptr);
    std::free(freed_by_libc);
    void* zeroed = pixel_calloc(size, 1);
    ASSERT_NE(zeroed, nullptr);
    std::free(zeroed);
    void* resized = std::realloc(pixel_malloc(size), size + 4096);
    ASSERT_NE(resized, nullptr);
    std::free(resized);
  }
  pixel_free(nullptr);
}

TEST(PixelMemory, CallocZeroesAndRefusesAnOverflowingSize) {
  for (std::size_t count : {std::size_t{16}, k_large_block / 4, std::size_t{3} << 20}) {
    SCOPED_TRACE(count);
    void* block = pixel_calloc(count, 4);
    ASSERT_NE(block, nullptr);
    expect_kind(block, count * 4);
    EXPECT_TRUE(holds(block, count * 4, 0));
    pixel_free(block);
  }
  // A reused block is zeroed too, not only a fresh mapping.
  void* dirty = pixel_malloc(3 * k_large_block);
  std::memset(dirty, 0xEE, 3 * k_large_block);
  pixel_free(dirty);
  void* again = pixel_calloc(3 * k_large_block, 1);
  EXPECT_TRUE(holds(again, 3 * k_large_block, 0));
  pixel_free(again);
  EXPECT_EQ(pixel_calloc(SIZE_MAX / 2, 4), nullptr);
}

TEST(PixelMemory, ReallocKeepsTheContentsAcrossTheThreshold) {
  struct Case {
    const char* name;
    std::size_t from;
    std::size_t to;
  } cases[] = {
      {"small to small", 100, 5000},
      {"small to large", 5000, 3 * k_large_block},
      {"large to small", 3 * k_large_block, 5000},
      {"large within its pages", 3 * k_large_block, 3 * k_large_block + 4096},
      {"large beyond its pages", 3 * k_large_block, 9 * k_large_block},
      {"large to nothing", 3 * k_large_block, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* block = pixel_malloc(c.from);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5C, c.from);
    void* moved = pixel_realloc(block, c.to);
    if (c.to == 0) {
      pixel_free(moved);
      continue;
    }
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(holds(moved, std::min(c.from, c.to), 0x5C));
    expect_kind(moved, c.to);
    std::memset(moved, 0x11, c.to);
    pixel_free(moved);
  }
  // Without a block, realloc allocates.
  void* fresh = pixel_realloc(nullptr, 2 * k_large_block);
  expect_kind(fresh, 2 * k_large_block);
  pixel_free(fresh);
}

TEST(PixelMemory, SdlRoutedMidwayFreesWhatItAllocatedBefore) {
  // Made by SDL's default allocator, freed through ours: the C library takes it back.
  void* before = SDL_malloc(64);
  SDL_Surface* small_before = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  route_sdl_allocations();
  SDL_free(before);
  SDL_FreeSurface(small_before);
  // A picture's surface now lies in a block marked for huge pages (after SDL's alignment
  // header), zero-filled as SDL promises.
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 920, 720, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(picture, nullptr);
  if (kernel_has_huge_pages()) {
    EXPECT_TRUE(marked_for_huge_pages(picture->pixels));
  }
  EXPECT_TRUE(holds(picture->pixels, static_cast<std::size_t>(picture->pitch) * 720, 0));
  SDL_FreeSurface(picture);
  route_sdl_allocations();  // again: nothing changes
  void* after = SDL_malloc(k_large_block);
  EXPECT_TRUE(on_huge_page(after));
  SDL_free(after);
}

}  // namespace
}  // namespace orvix::engine::platform
