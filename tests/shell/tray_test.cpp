// Window requests and the camera against the headless window backend, which records every
// window operation.
#include "src/shell/tray.hpp"

#include <gtest/gtest.h>

#include "orvix/engine/platform/headless_backend.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "src/shell/camera.hpp"
#include "src/shell/core_plugin.hpp"

namespace orvix::launcher::shell {
namespace {

using orvix::engine::App;
using orvix::engine::Events;
using orvix::engine::platform::Canvas;
using orvix::engine::platform::FramePacing;
using orvix::engine::platform::HeadlessBackend;
using orvix::engine::platform::PacingMode;
using orvix::engine::platform::PlatformPlugin;
using orvix::engine::platform::PrimaryWindow;
using orvix::engine::platform::WindowSettings;
using Calls = std::vector<std::string>;

// Drives window requests, the camera and the clear colour through an app whose window is a
// headless backend. The backend is shared between the fixture and the app, so a test can read its
// log, create the window or sample a pixel directly. Events are sent into the world first and take
// effect in the next `frame()`, which returns the operations that one update added to the log.
struct Shell {
  App app;
  std::shared_ptr<HeadlessBackend> backend;
  explicit Shell(bool with_window = true) {
    WindowSettings settings;
    backend = std::make_shared<HeadlessBackend>(settings);
    app.use_virtual_clock();
    if (with_window)
      app.add_plugin(PlatformPlugin{settings, backend});
    else
      app.insert_resource(PrimaryWindow{backend});  // a window whose native side is not made yet
    app.add_plugin(CorePlugin{});
    // Start-up work runs here, so the operations it logs come before the count that `frame()`
    // takes.
    app.update();
  }
  template <class E>
  void send() {
    app.world().resource_mut<Events<E>>()->send(E{});
  }
  // The operations of one frame.
  Calls frame() {
    // The log only grows during an update, so its length beforehand marks where this frame's
    // operations begin.
    const auto before = backend->calls().size();
    app.update();
    return Calls(backend->calls().begin() + static_cast<std::ptrdiff_t>(before), backend->calls().end());
  }
};

TEST(WindowRequests, ShowWinsOverHideInTheSameFrameWhateverTheOrder) {
  for (bool show_first : {true, false}) {
    SCOPED_TRACE(show_first ? "show first" : "hide first");
    Shell s;
    if (show_first) s.send<ShowLauncher>();
    s.send<HideToTray>();
    if (!show_first) s.send<ShowLauncher>();
    EXPECT_EQ(s.frame(), (Calls{"show", "restore", "raise_and_focus"}));
  }
}

TEST(WindowRequests, HideMinimisesOnceAndNeverHides) {
  Shell s;
  s.send<HideToTray>();
  s.send<HideToTray>();
  // Two requests in one frame give a single "minimise", preceded by "show" and with no "hide".
  EXPECT_EQ(s.frame(), (Calls{"show", "minimise"}));
  // Requests are not carried over, and a frame without any changes nothing.
  EXPECT_EQ(s.frame(), Calls{});
}

TEST(WindowRequests, ShowRestoresSavedPacingAndEmptiesTheTray) {
  Shell s;
  FramePacing saved;
  saved.unfocused = PacingMode::wait_for_events(std::chrono::seconds(1));
  s.app.world().resource_mut<LauncherTray>()->saved_window_settings = saved;
  s.send<ShowLauncher>();
  s.frame();
  EXPECT_EQ(*s.app.world().resource<FramePacing>(), saved);
  // The saved pacing is moved out, so a later show has nothing old to apply again.
  EXPECT_FALSE(s.app.world().resource<LauncherTray>()->saved_window_settings);
}

TEST(WindowRequests, NothingPendingLeavesPacingUnmarked) {
  Shell s;
  // Ticks change on a write even when the value stays equal, so this catches a needless write that
  // comparing values would miss.
  const auto ticks = s.app.world().resource_ticks<FramePacing>();
  s.frame();
  EXPECT_EQ(s.app.world().resource_ticks<FramePacing>(), ticks);
}

TEST(WindowRequests, RequestsWithoutAWindowAreDropped) {
  Shell s(false);
  s.send<HideToTray>();
  s.send<ShowLauncher>();
  EXPECT_EQ(s.frame(), Calls{});
  // The window is created only after the requests' frame. If they had been kept, the next frame
  // would act on them.
  ASSERT_TRUE(s.backend->create());
  EXPECT_EQ(s.frame(), Calls{});
}

TEST(Camera, OneMainCameraForTheWholeRun) {
  Shell s;
  // A camera spawned every frame instead of once would show up as a count above one.
  for (int i = 0; i < 3; ++i) s.frame();
  EXPECT_EQ((s.app.world().storage<MainCamera>().size()), 1u);
  EXPECT_EQ((s.app.world().storage<Camera2d>().size()), 1u);
}

TEST(CorePlugin, SetsTheClearColour) {
  Shell s;
  const auto* canvas = s.app.world().resource<Canvas>();
  EXPECT_EQ((std::array{canvas->clear_r, canvas->clear_g, canvas->clear_b}), (std::array<std::uint8_t, 3>{26, 26, 31}));
  // 26 is 0x1a and 31 is 0x1f, so this is the same colour with full alpha in the lowest byte.
  EXPECT_EQ(s.backend->pixel(640, 360), 0x1a1a1fffu);
}

}  // namespace
}  // namespace orvix::launcher::shell
