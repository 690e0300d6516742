#include "src/ui/screen/screen_images.hpp"

#include <algorithm>
#include <cmath>

namespace orvix::launcher::ui::screen {

namespace {

// Each pixel is tested at a 4 × 4 grid of points; alpha = covered × 255 / 16, rounded down.
template <class Covered>
ScreenImage rasterise(std::uint32_t width, std::uint32_t height, Covered covered) {
  static constexpr float k_offsets[] = {0.125F, 0.375F, 0.625F, 0.875F};
  ScreenImage image{width, height, {}};
  image.pixels.reserve(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      unsigned n = 0;
      for (float oy : k_offsets)
        for (float ox : k_offsets) n += covered(static_cast<float>(x) + ox, static_cast<float>(y) + oy) ? 1U : 0U;
      image.pixels.insert(image.pixels.end(), {255, 255, 255, static_cast<std::uint8_t>((n * 255U) >> 4U)});
    }
  }
  return image;
}

// The slanted edge in units: 22 at the top, 0 at the bottom of the 192 px height.
float edge(float sy) { return 22.0F * (1.0F - sy / 192.0F); }

}  // namespace

ScreenImage draw_wedge() {
  return rasterise(88, 192, [](float sx, float sy) { return sx / 88.0F * 22.0F < edge(sy); });
}

ScreenImage draw_stripe() {
  return rasterise(116, 192, [](float sx, float sy) {
    const float u = sx / 116.0F * 29.0F;
    const float t = edge(sy);
    return t <= u && u < t + 7.0F;
  });
}

ScreenImage draw_globe() {
  return rasterise(72, 72, [](float sx, float sy) {
    constexpr float k_half_width = 0.075F;
    constexpr float k_radius = 0.86F;
    const float gx = sx / 72.0F * 2.0F - 1.0F;
    const float gy = sy / 72.0F * 2.0F - 1.0F;
    const float r = std::sqrt(gx * gx + gy * gy);
    if (std::fabs(r - k_radius) < k_half_width) return true;
    if (r >= k_radius) return false;
    if (std::fabs(gy) < k_half_width) return true;
    if (std::fabs(std::fabs(gy) - 0.45F) < k_half_width) return true;
    if (std::fabs(gx) < k_half_width) return true;
    // The elliptic meridian: the distance to the ellipse estimated by |f − 1| over the gradient.
    const float fx = gx / 0.4F;
    const float fy = gy / k_radius;
    const float f = std::sqrt(fx * fx + fy * fy);
    const float grad_x = gx / (0.16F * f);
    const float grad_y = gy / (0.7396F * f);
    const float grad = std::max(std::sqrt(grad_x * grad_x + grad_y * grad_y), 0.0001F);
    return std::fabs(f - 1.0F) / grad < k_half_width;
  });
}

}  // namespace orvix::launcher::ui::screen
