// The window icon: the launcher's logo, built into the program, set once on the native window.
// Owns the decoding and the one-time setting; the logo's drawing lives in tools/make_logo.py.
#pragma once

#include <cstdint>
#include <span>

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::ui {

/// The launcher's logo as PNG bytes (256 × 256, 8-bit RGBA), embedded at build time.
std::span<const std::uint8_t> builtin_logo_png();

/// Resource: the PNG that `set_window_icon` puts on the window.
struct WindowIconImage {
  std::span<const std::uint8_t> png;
};

/// Update system: in the first frame in which the native window exists, decodes the icon image
/// and sets it; it never acts again, whatever the outcome (a failure is logged once).
void set_window_icon(orvix::engine::SystemContext& ctx);

/// Sets the window icon from `png` (the built-in logo unless a test gives another image).
struct WindowIconPlugin {
  std::span<const std::uint8_t> png = builtin_logo_png();
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::ui
