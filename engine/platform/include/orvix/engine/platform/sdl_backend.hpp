// The SDL2 window backend: the launcher's real window on X11 or Wayland. Owns the SDL window,
// its renderer and cursors; does not decide when frames run (the runner does).
#pragma once

#include <memory>

#include "orvix/engine/platform/window.hpp"

namespace orvix::engine::platform {

/// Makes the SDL2 backend for a window with these settings; nothing is created until `create`.
std::shared_ptr<WindowBackend> make_sdl_backend(const WindowSettings& settings);

}  // namespace orvix::engine::platform
