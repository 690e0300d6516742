// The window shell with the headless backend: presenting only on change, window events, close,
// and the frame loop's statistics line.
#include <gtest/gtest.h>

#include <string>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/headless_backend.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"

namespace orvix::engine::platform {
namespace {

// An app with the platform plugin over a headless backend, on a virtual clock. The plugin shares
// the backend: a test pushes events into it, runs app.update(), then reads its pixels and recorded
// calls.
struct Shell {
  App app;
  std::shared_ptr<HeadlessBackend> backend;
  Shell() {
    WindowSettings settings;
    settings.clear_r = 0.10f;
    settings.clear_g = 0.10f;
    settings.clear_b = 0.12f;
    backend = std::make_shared<HeadlessBackend>(settings);
    app.use_virtual_clock();
    app.add_plugin(PlatformPlugin{settings, backend});
  }
  std::uint64_t presents() { return app.world().resource<Canvas>()->presents; }
  // The event is only queued; its effect shows after the next app.update().
  void window_event(std::uint8_t kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    backend->push_event(e);
  }
};

TEST(Platform, PresentsTheClearColourOnceAndThenOnlyWhenAsked) {
  Shell s;
  s.app.update();
  EXPECT_EQ(s.presents(), 1u);
  // Channels are scaled by 255 and rounded: 0.10 gives 25.5, so 26 or 0x1a, and 0.12 gives 30.6,
  // so 31 or 0x1f. The low byte is alpha.
  EXPECT_EQ(s.backend->pixel(640, 360), 0x1a1a1fffu);  // sRGB (26, 26, 31)
  for (int i = 0; i < 5; ++i) s.app.update();
  EXPECT_EQ(s.presents(), 1u);
  for (auto kind : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED}) {
    SCOPED_TRACE(int(kind));
    auto before = s.presents();
    s.window_event(kind);
    s.app.update();
    EXPECT_EQ(s.presents(), before + 1);
    // A second update without an event shows that the one present used up the request.
    s.app.update();
    EXPECT_EQ(s.presents(), before + 1);
  }
}

TEST(Platform, AWindowShownAgainGetsItsKeptPixelsWholeAndOtherOutputsARedraw) {
  for (bool kept : {true, false}) {
    for (auto kind : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SHOWN}) {
      SCOPED_TRACE(std::to_string(kept) + " " + std::to_string(int(kind)));
      Shell s;
      s.backend->set_keeps_output(kept);
      s.app.update();
      // What the last frame drew, still in the output.
      SDL_Renderer* renderer = s.app.world().resource<Canvas>()->renderer;
      // Red is painted straight into the renderer, past the app's own drawing. If the pixel is
      // still red afterwards, the kept output was presented; if it has the clear colour, the frame
      // was drawn again.
      SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255);
      SDL_RenderFillRect(renderer, nullptr);
      const auto before = s.presents();
      s.window_event(kind);
      s.app.update();
      EXPECT_EQ(s.presents(), before + 1);
      EXPECT_FALSE(s.backend->last_presented_part()) << "all of the window goes";
      EXPECT_EQ(s.backend->pixel(640, 360), kept ? 0xff0000ffu : 0x1a1a1fffu);
    }
  }
}

TEST(Platform, WindowEventsUpdateTheWindowInfo) {
  Shell s;
  s.window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 10;
  motion.motion.y = 20;
  s.backend->push_event(motion);
  s.app.update();
  const auto& info = *s.app.world().resource<WindowInfo>();
  EXPECT_TRUE(info.focused);
  EXPECT_EQ(info.physical_width, 1280);
  EXPECT_FLOAT_EQ(info.logical_height, 720.0f);
  ASSERT_TRUE(info.cursor);
  EXPECT_FLOAT_EQ(info.cursor->second, 20.0f);
  s.window_event(SDL_WINDOWEVENT_LEAVE);
  s.window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  s.app.update();
  EXPECT_FALSE(s.app.world().resource<WindowInfo>()->cursor);
  EXPECT_FALSE(s.app.world().resource<WindowInfo>()->focused);
  // The first update had two events as well, so 2 rather than 4 shows that the list holds one
  // frame's events.
  EXPECT_EQ(s.app.world().resource<RawInput>()->events.size(), 2u);
}

TEST(Platform, ACloseRequestEndsTheLoopAfterTheFrame) {
  for (bool quit : {false, true}) {
    SCOPED_TRACE(quit);
    // A new shell for each case, since an exit already requested would hide whether the other kind
    // of event works.
    Shell s;
    s.app.update();
    EXPECT_FALSE(s.app.exit_requested());
    if (quit) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      s.backend->push_event(e);
    } else {
      s.window_event(SDL_WINDOWEVENT_CLOSE);
    }
    s.app.update();
    EXPECT_TRUE(s.app.exit_requested());
  }
}

TEST(Platform, WindowOperationsReachTheBackend) {
  Shell s;
  auto* window = primary_window(s.app.world());
  ASSERT_NE(window, nullptr);
  window->minimise();
  window->restore();
  // Four bytes per pixel: 2 x 2 takes these 16 bytes, while 3 x 3 would take 36 and is refused.
  std::vector<std::uint8_t> icon(4 * 2 * 2, 255);
  EXPECT_TRUE(window->set_icon(icon, 2, 2));
  EXPECT_FALSE(window->set_icon(icon, 3, 3));
  EXPECT_FALSE(window->clipboard_text());
  EXPECT_TRUE(window->set_clipboard_text("hello"));
  EXPECT_EQ(window->clipboard_text().value(), "hello");
  EXPECT_EQ(s.backend->calls(), (std::vector<std::string>{"minimise", "restore", "set_icon"}));
  s.app.update();
  EXPECT_FALSE(s.app.world().resource<WindowInfo>()->minimised);
}

/// Each frame's work on the virtual clock, one entry per frame; the last frame sends AppExit.
struct ScriptedWork {
  // Must be the clock the app measures its frames with: advancing it is what gives a frame its
  // length.
  std::shared_ptr<VirtualClock> clock;
  std::vector<Nanos> per_frame;
  // Index of the coming frame's entry; once the loop has ended, the number of frames that ran.
  std::size_t next = 0;
};

// per_frame needs at least one entry, and no frame may run after the one that sends AppExit, as
// the index is not checked against the end.
void do_scripted_work(SystemContext& ctx) {
  auto& work = ctx.resource_mut<ScriptedWork>().bypass_change_detection();
  work.clock->advance(work.per_frame[work.next++]);
  if (work.next == work.per_frame.size()) ctx.send(AppExit{});
}

TEST(Platform, TheFrameLoopLogsItsFramesAtExit) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::vector<Nanos> per_frame;
    // The first frame is reported apart. In the mixed case its 40 ms counts neither as the
    // longest, which is 20.25 ms, nor among the two over 16 ms.
    std::string line;
  };
  const Case cases[] = {
      {"one frame",
       {milliseconds(30)},
       "Frame loop ended: 1 frames, first 30.00 ms, then longest 0.00 ms and 0 over 16 ms"},
      // The budget itself is not over it; a nanosecond more is.
      {"mixed",
       {milliseconds(40), milliseconds(5), milliseconds(16), milliseconds(16) + Nanos(1), Nanos(20'250'000),
        milliseconds(3)},
       "Frame loop ended: 6 frames, first 40.00 ms, then longest 20.25 ms and 2 over 16 ms"},
  };
  // The statistics line is logged at debug level; at info the capture would find nothing.
  orvix::log::set_level(spdlog::level::debug);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shell s;
    auto clock = s.app.use_virtual_clock();
    // Waiting for events returns at once without a window system, so nothing sleeps.
    s.app.insert_resource(FramePacing{PacingMode::wait_for_events(milliseconds(100)),
                                      PacingMode::wait_for_events(milliseconds(100))});
    s.app.insert_resource(ScriptedWork{clock, c.per_frame});
    s.app.add_systems(stage::Update, ORVIX_SYSTEM(do_scripted_work));
    orvix::log::Capture capture;
    EXPECT_EQ(run_frame_loop(s.app), 0);
    EXPECT_EQ(s.app.world().resource<ScriptedWork>()->next, c.per_frame.size());
    auto lines = capture.at(spdlog::level::debug, "orvix_engine::platform");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, c.line);
    // Both calls come from run_frame_loop; a plain app.update(), as in the test of the window
    // operations, makes neither.
    EXPECT_EQ(s.backend->calls(), (std::vector<std::string>{"show", "raise_and_focus"}));
  }
  orvix::log::set_level(spdlog::level::info);
}

}  // namespace
}  // namespace orvix::engine::platform
