// The two eye images of the password reveal button, drawn in code: an open eye (the password
// is masked) and a crossed eye (it is shown). Owns their geometry and rasterisation; does not
// own the image assets or the button (password_eye).
#pragma once

#include <cstdint>
#include <vector>

namespace orvix::launcher::ui::widgets {

/// Width and height of an eye image in pixels.
inline constexpr int k_eye_icon_size = 96;

/// A point or vector of the 24 x 24 design square (x right, y down).
struct Point2 {
  float x = 0.0f;
  float y = 0.0f;
};

/// A straight piece of an icon's outline.
struct Segment {
  Point2 a;
  Point2 b;
};

/// The outline of the open eye (`crossed` false) or the crossed eye as straight segments:
/// cubic curves become 24 segments each, the circle and the half circle 48.
[[nodiscard]] std::vector<Segment> eye_segments(bool crossed);

/// The distance from `p` to the nearest segment.
[[nodiscard]] float distance_to(const std::vector<Segment>& segments, Point2 p);

/// The alpha of a pixel whose centre lies `d` design units from the outline: a stroke 1.8 units
/// wide with a one-pixel soft edge, round(255 x clamp(0.5 - 4 (d - 0.9))), halves away from 0.
[[nodiscard]] std::uint8_t stroke_alpha(float d);

/// The 96 x 96 image, 8-bit RGBA sRGB, rows top to bottom, every pixel white with the shape in
/// the alpha channel (the node's tint colours it).
[[nodiscard]] std::vector<std::uint8_t> draw_eye_pixels(bool crossed);

}  // namespace orvix::launcher::ui::widgets
