// The window icon: the launcher's logo, built into the program, set once on the native window.
// Owns the decoding and the one-time setting; the logo's drawing lives in tools/make_logo.py.
#pragma once

#include <cstdint>
#include <future>
#include <span>
#include <string>
#include <vector>

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::ui {

/// The launcher's logo as PNG bytes (256 × 256, 8-bit RGBA), embedded at build time.
std::span<const std::uint8_t> builtin_logo_png();

/// The icon decoded: RGBA rows of `width` × `height`, or why the image could not be used.
struct DecodedIcon {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  std::string error;
};

/// Decodes a PNG into an icon.
DecodedIcon decode_icon(std::span<const std::uint8_t> png);

/// Resource: the icon that `set_window_icon` puts on the window, decoded on a thread of its own
/// from the moment the plugin is built, so that the window's first frame does not wait for it
/// (when that thread cannot start, a WARN, and the decoding happens when the icon is set).
struct WindowIconImage {
  std::shared_future<DecodedIcon> icon;
};

/// Update system: in the first frame in which the native window exists, sets the decoded icon
/// (waiting for the decoding if it is still running); it never acts again, whatever the
/// outcome (a failure is logged once).
void set_window_icon(orvix::engine::SystemContext& ctx);

/// Sets the window icon from `png` (the built-in logo unless a test gives another image).
struct WindowIconPlugin {
  std::span<const std::uint8_t> png = builtin_logo_png();
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::ui
