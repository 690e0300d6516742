/*
 * Follows the window icon from PNG bytes to the pixels handed to the backend, including the cases
 * where the decoding thread can't start or the image can't be decoded. The app tests share a
 * HeadlessBackend with the App, run frames through update() and then read what the backend
 * recorded. Where a warning is expected, the log capture must exist before the step that logs it.
 */
#include "src/ui/window_icon.hpp"

#include <gtest/gtest.h>

#include <system_error>
#include <thread>

#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/headless_backend.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "thread_refusal.hpp"

namespace orvix::launcher::ui {
namespace {

using namespace orvix::engine;
using namespace orvix::engine::platform;

TEST(WindowIcon, BuiltInLogoIsA256SquareRgbaPng) {
  const auto png = builtin_logo_png();
  // The PNG signature and the IHDR chunk take 8 + 25 = 33 bytes, so the reads below stay in range.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  // IHDR: width and height big-endian at bytes 16..23, bit depth 8, colour type 6 (RGBA).
  const auto be32 = [&](std::size_t at) {
    // Bytes are widened before shifting, as a shift by 24 in int could reach the sign bit. 00 00
    // 01 00 gives 256.
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  EXPECT_EQ(be32(16), 256u);
  EXPECT_EQ(be32(20), 256u);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);
}

TEST(WindowIcon, SetOnceInTheFirstFrameWithAWindow) {
  WindowSettings settings;
  auto backend = std::make_shared<HeadlessBackend>(settings);
  App app;
  app.use_virtual_clock();
  app.insert_resource(PrimaryWindow{backend});  // not created yet
  app.add_plugin(WindowIconPlugin{});
  app.update();
  // A frame without a window must leave the icon pending, not use up the only attempt.
  EXPECT_TRUE(backend->icon().empty());
  ASSERT_TRUE(backend->create());
  for (int i = 0; i < 3; ++i) app.update();
  EXPECT_EQ(std::count(backend->calls().begin(), backend->calls().end(), "set_icon"), 1);
  ASSERT_EQ(backend->icon().size(), 256u * 256u * 4u);
  // The logo's tile corner is transparent and its centre is the opaque spark.
  EXPECT_EQ(backend->icon()[3], 0);
  // Alpha is the fourth byte of a pixel: row 128, column 128 is pixel 32896, so its alpha is at
  // 131587.
  EXPECT_EQ(backend->icon()[(128u * 256u + 128u) * 4u + 3u], 255);
}

TEST(WindowIcon, ADecodingThreadThatCannotStartLeavesTheDecodingToTheFrameThatSetsIt) {
  WindowSettings settings;
  auto backend = std::make_shared<HeadlessBackend>(settings);
  App app;
  app.use_virtual_clock();
  app.add_plugin(PlatformPlugin{settings, backend});
  orvix::log::Capture capture;
  {
    orvix::testing::ThreadsRefused refused;
    // Confirms the precondition, since with working threads the fallback would not be exercised.
    ASSERT_THROW(std::thread([] {}).detach(), std::system_error) << "threads still start";
    app.add_plugin(WindowIconPlugin{});
  }
  // Read before the first update, so the warning has to come from adding the plugin.
  const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::ui::window_icon");
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_TRUE(warns[0].message.starts_with("Could not start the thread that decodes the window icon"))
      << warns[0].message;
  app.update();
  EXPECT_EQ(backend->icon().size(), 256u * 256u * 4u);
}

TEST(WindowIcon, UndecodableImageWarnsOnceAndSetsNothing) {
  // Static storage keeps the bytes valid for longer than the App that decodes them.
  static const std::uint8_t garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  WindowSettings settings;
  auto backend = std::make_shared<HeadlessBackend>(settings);
  App app;
  app.use_virtual_clock();
  app.add_plugin(PlatformPlugin{settings, backend});
  app.add_plugin(WindowIconPlugin{garbage});
  orvix::log::Capture capture;
  // Several frames show that a failed decode is neither retried nor reported again.
  for (int i = 0; i < 5; ++i) app.update();
  const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::ui::window_icon");
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_TRUE(warns[0].message.starts_with("failed to decode window icon: ")) << warns[0].message;
  EXPECT_TRUE(backend->icon().empty());
}

}  // namespace
}  // namespace orvix::launcher::ui
