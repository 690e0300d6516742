// The SDL2 window backend: the launcher's real window on X11 or Wayland. Owns the SDL window,
// its renderer and cursors; does not decide when frames run (the runner does).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "orvix/engine/platform/window.hpp"

namespace orvix::engine::platform {

/// Makes the SDL2 backend for a window with these settings; nothing is created until `create`.
std::shared_ptr<WindowBackend> make_sdl_backend(const WindowSettings& settings);

/// The largest side of the icon the SDL backend hands the window system, which scales it for
/// its task bar and switcher. At 64 x 64 the X11 property is 16 KB, which the window's own
/// connection takes without holding the frame (256 x 256, 256 KB, would wait for the server).
inline constexpr int k_icon_side = 64;

/// RGBA pixels, row after row, of `width` x `height`.
struct IconPixels {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

/// `rgba` (`width` x `height`, which must match) shrunk to fit `side` x `side`, keeping its
/// shape: each pixel the mean of those it covers, weighted by their alpha so that transparent
/// pixels lend no colour to the edges. A copy when it fits already.
IconPixels fit_icon(std::span<const std::uint8_t> rgba, int width, int height, int side);

}  // namespace orvix::engine::platform
