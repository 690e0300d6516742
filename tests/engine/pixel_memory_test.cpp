#include "orvix/engine/platform/pixel_memory.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvix::engine::platform {
namespace {

bool holds(const void* block, std::size_t size, std::uint8_t value) {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != value) return false;
  return true;
}

TEST(PixelMemory, LargeBlocksAreMappedOnHugePageBoundariesAndSmallOnesAreTheCLibrarys) {
  for (std::size_t size : {std::size_t{1}, k_large_block - 1, k_large_block, std::size_t{920} * 720 * 4}) {
    SCOPED_TRACE(size);
    void* block = pixel_malloc(size);
    ASSERT_NE(block, nullptr);
    const bool large = size >= k_large_block;
    EXPECT_EQ(in_large_block(block), large);
    if (large) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t{2} << 20), 0u);
    }
    std::memset(block, 0xA5, size);  // every byte is writable
    pixel_free(block);
    EXPECT_FALSE(in_large_block(block));
  }
  pixel_free(nullptr);
}

TEST(PixelMemory, CallocZeroesAndRefusesAnOverflowingSize) {
  for (std::size_t count : {std::size_t{16}, k_large_block / 4, std::size_t{3} << 20}) {
    SCOPED_TRACE(count);
    void* block = pixel_calloc(count, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(holds(block, count * 4, 0));
    pixel_free(block);
  }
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
    EXPECT_EQ(in_large_block(moved), c.to >= k_large_block);
    std::memset(moved, 0x11, c.to);
    pixel_free(moved);
  }
  // Without a block, realloc allocates.
  void* fresh = pixel_realloc(nullptr, 2 * k_large_block);
  EXPECT_TRUE(in_large_block(fresh));
  pixel_free(fresh);
}

TEST(PixelMemory, SdlRoutedMidwayFreesWhatItAllocatedBefore) {
  // Made by SDL's default allocator, freed through ours: the C library takes it back.
  void* before = SDL_malloc(64);
  SDL_Surface* small_before = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  route_sdl_allocations();
  SDL_free(before);
  SDL_FreeSurface(small_before);
  // A picture's surface now lies in a large block (after SDL's alignment header), zero-filled
  // as SDL promises.
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 920, 720, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(in_large_block(picture->pixels));
  EXPECT_TRUE(holds(picture->pixels, static_cast<std::size_t>(picture->pitch) * 720, 0));
  SDL_FreeSurface(picture);
  route_sdl_allocations();  // again: nothing changes
  void* after = SDL_malloc(k_large_block);
  EXPECT_TRUE(in_large_block(after));
  SDL_free(after);
}

}  // namespace
}  // namespace orvix::engine::platform
