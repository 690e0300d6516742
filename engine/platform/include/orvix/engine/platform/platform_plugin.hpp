// The window shell as a plugin: creates the primary window's resources, turns window events
// into state and close requests, presents drawn frames and drives the frame loop with its
// pacing. Owns the frame loop's timing; does not draw anything but the clear colour.
#pragma once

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

/// The primary window's backend, or null when there is none (no plugin, or no window yet).
WindowBackend* primary_window(const World& world);

}  // namespace orvix::engine::platform
