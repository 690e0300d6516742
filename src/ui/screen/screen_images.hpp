// The screen's three images drawn in code: the wedge and the stripe that end the game tab and
// the action button with a slant, and the title bar's globe. Owns their shapes and the
// 16-sample coverage; does not own the image assets or the nodes that show them.
#pragma once

#include <cstdint>
#include <vector>

namespace orvix::launcher::ui::screen {

/// A white RGBA image (sRGB, straight alpha) whose shape is in the alpha channel.
struct ScreenImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// Rows from the top, four bytes (R, G, B, A) per pixel.
  std::vector<std::uint8_t> pixels;
  /// The alpha of the pixel at column `x`, row `y`.
  [[nodiscard]] std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const { return pixels[(y * width + x) * 4 + 3]; }
};

/// The wedge, 88 × 192: the triangle over the top edge and the left edge, slanted from the
/// top-right corner to the bottom-left one (shown 22 px wide, four pixels per unit).
ScreenImage draw_wedge();
/// The stripe, 116 × 192: a band 7 units wide parallel to the wedge's slanted edge.
ScreenImage draw_stripe();
/// The globe, 72 × 72: ring, equator, two parallels, the central and one elliptic meridian.
ScreenImage draw_globe();

}  // namespace orvix::launcher::ui::screen
