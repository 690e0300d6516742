#include "orvix/engine/platform/window_pixels.hpp"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvix::engine::platform {
namespace {

TEST(WindowPixels, FindsTheSharedSegmentMappedAtAnAddress) {
  const std::string maps =
      "55d0c0a00000-55d0c0a21000 r-xp 00000000 fd:01 1311  /usr/bin/orvix-launcher\n"
      "7f10a0000000-7f10a0384000 rw-s 00000000 00:01 32789                      /SYSV00000000 (deleted)\n"
      "7f10a0400000-7f10a0401000 rw-s 00000000 00:01 32790                      /SYSV0000abcd\n"
      "7f10a0500000-7f10a0600000 rw-p 00000000 00:00 0 \n"
      "7f10a0600000-7f10a0700000 rw-s 00000000 00:05 4711                       /memfd:pixels (deleted)";
  const struct {
    std::uintptr_t address;
    std::optional<int> id;
  } cases[] = {
      {0x7f10a0000000, 32789},  // the first byte
      {0x7f10a0383fff, 32789},  // the last
      {0x7f10a0384000, {}},     // one past it, in no mapping
      {0x7f10a0400800, 32790},  // a segment not yet removed
      {0x7f10a0500010, {}},     // anonymous memory
      {0x7f10a0600000, {}},     // shared, but not System V, and the last line has no line end
      {0x55d0c0a00100, {}},     // a file
      {0x1000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(shared_segment_at(maps, c.address), c.id);
  }
  EXPECT_EQ(shared_segment_at("", 0x1000), std::nullopt);
  EXPECT_EQ(shared_segment_at("garbage\n7f-zz rw-s\n", 0x7f), std::nullopt);
}

TEST(WindowPixels, FindsARealSegmentInThisProcesssMaps) {
  int id = ::shmget(IPC_PRIVATE, 3 << 20, IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  void* at = ::shmat(id, nullptr, 0);
  ::shmctl(id, IPC_RMID, nullptr);  // as SDL does: gone once the last mapping is
  ASSERT_NE(at, reinterpret_cast<void*>(-1));
  std::ifstream file("/proc/self/maps");
  std::stringstream maps;
  maps << file.rdbuf();
  EXPECT_EQ(shared_segment_at(maps.str(), reinterpret_cast<std::uintptr_t>(at) + (2 << 20)), id);
  ::shmdt(at);
}

TEST(WindowPixels, TheStripTouchesEveryPageAndANarrowerOneDoesNot) {
  const struct {
    int width, pitch, bytes_per_pixel, page, strip;
  } cases[] = {
      {1280, 5120, 4, 4096, 257},    // the launcher's window
      {2560, 10240, 4, 4096, 1537},  // at twice the scale
      {640, 2560, 4, 4096, 1},       // rows shorter than a page: any pixel of each row will do
      {300, 10240, 4, 4096, 300},    // a pitch wider than the rows: all of each row, no more
      {1280, 3840, 3, 4096, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    int strip = page_touching_strip(c.width, c.pitch, c.bytes_per_pixel, c.page);
    EXPECT_EQ(strip, c.strip);
    // Counted out over 720 rows: which pages does a strip of `s` pixels touch?
    auto all_pages = [&](int s) {
      const int rows = 720;
      std::vector<bool> touched((static_cast<std::size_t>(rows) * c.pitch + c.page - 1) / c.page);
      for (int y = 0; y < rows; ++y)
        for (long byte = static_cast<long>(y) * c.pitch;
             byte < static_cast<long>(y) * c.pitch + s * c.bytes_per_pixel; byte += c.bytes_per_pixel)
          touched[static_cast<std::size_t>(byte / c.page)] = true;
      return std::find(touched.begin(), touched.end(), false) == touched.end();
    };
    if (strip < c.width || c.pitch <= c.page) {
      EXPECT_TRUE(all_pages(strip));
    }
    if (strip > 1 && strip < c.width) {
      EXPECT_FALSE(all_pages(strip - 1));
    }
  }
}

}  // namespace
}  // namespace orvix::engine::platform
