// The window shell as a plugin: creates the primary window's resources, turns window events
// into state and close requests, presents drawn frames and drives the frame loop with its
// pacing. Owns the frame loop's timing; does not draw anything but the clear colour.
#pragma once

#include <cstdint>
#include <memory>

#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/platform/window.hpp"

namespace orvix::engine::platform {

/// Adds the window shell. With a backend given, that backend is used (tests pass a
/// `HeadlessBackend` and call `App::update` themselves); otherwise the SDL2 backend is made
/// from `settings` and `App::run` drives frames with the pacing of `FramePacing`, returning 0
/// when the loop ends (close request, SIGTERM, SIGINT, `AppExit`) and 1 when the window cannot
/// be created (the reason is logged as one ERROR line).
///
/// Frames: the Input stage moves this frame's events into `RawInput` and updates `WindowInfo`;
/// the Last stage presents when something was drawn (clearing to the clear colour when the
/// window asked for a redraw and nobody drew). The window is created hidden and shown, raised
/// and focused after its first frame was presented.
struct PlatformPlugin {
  WindowSettings settings;
  std::shared_ptr<WindowBackend> backend;

  void build(App& app);
};

/// What the frame loop keeps of its frames' work (from the start of a frame's update to its
/// end, waits excluded), logged as one DEBUG line on "orvix_engine::platform" when the loop ends:
/// "Frame loop ended: N frames, first F ms, then longest L ms and K over 16 ms". The
/// first frame runs the start-up schedule while the window is still hidden, so it is reported on
/// its own and the longest and the count over budget are of the frames after it.
struct FrameStatistics {
  static constexpr Nanos k_frame_budget{16'000'000};

  std::uint64_t frames = 0;
  Nanos first{0};
  Nanos longest{0};
  std::uint64_t over_budget = 0;

  void record(Nanos work);
  void log() const;
};

/// The frame loop `App::run` drives with the SDL2 backend: creates the window, runs frames with
/// the pacing of `FramePacing` until the app exits and logs the `FrameStatistics` line. Frame
/// work is timed on the app's `ClockSource`, so a test can run it with a headless backend and a
/// virtual clock (with `WaitForEvents` pacing nothing waits). Returns 0, or 1 when the window
/// cannot be created.
int run_frame_loop(App& app);

/// The primary window's backend, or null when there is none (no plugin, or no window yet).
WindowBackend* primary_window(const World& world);

/// Whether the calling thread is the one frames run on: the thread that built the window
/// shell's plugin, which is the one its runner loops on (and the one a test updates its app
/// from). False on every thread before the plugin is built.
[[nodiscard]] bool on_frame_thread();

}  // namespace orvix::engine::platform
