// The eye images drawn in code, and countdown formatting.
#include <gtest/gtest.h>

#include <limits>

#include "src/ui/widgets/countdown.hpp"
#include "src/ui/widgets/eye_icon.hpp"

namespace orvix::launcher::ui::widgets {
namespace {

std::uint8_t alpha_at(const std::vector<std::uint8_t>& rgba, int c, int r) {
  return rgba[static_cast<std::size_t>((r * k_eye_icon_size + c) * 4 + 3)];
}

TEST(EyeIcon, SegmentCounts) {
  EXPECT_EQ(eye_segments(false).size(), 144u);
  EXPECT_EQ(eye_segments(true).size(), 170u);
}

TEST(EyeIcon, StrokeEdge) {
  struct Case {
    float d;
    std::uint8_t alpha;
  };
  const Case cases[] = {{0.0f, 255}, {0.775f, 255}, {0.9f, 128}, {1.025f, 0}, {3.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(stroke_alpha(c.d), c.alpha);
  }
}

// The raster skips segments out of the stroke's reach; every pixel must still be the one that
// measuring all of them gives.
TEST(EyeIcon, EveryPixelIsThatOfTheNearestSegment) {
  for (bool crossed : {false, true}) {
    SCOPED_TRACE(crossed);
    const auto segments = eye_segments(crossed);
    const auto rgba = draw_eye_pixels(crossed);
    for (int r = 0; r < k_eye_icon_size; ++r) {
      for (int c = 0; c < k_eye_icon_size; ++c) {
        const Point2 p{(static_cast<float>(c) + 0.5f) / 4.0f, (static_cast<float>(r) + 0.5f) / 4.0f};
        ASSERT_EQ(alpha_at(rgba, c, r), stroke_alpha(distance_to(segments, p))) << "pixel " << c << ", " << r;
      }
    }
  }
}

TEST(EyeIcon, OpenEyePixels) {
  auto rgba = draw_eye_pixels(false);
  ASSERT_EQ(rgba.size(), 96u * 96u * 4u);
  EXPECT_EQ(alpha_at(rgba, 48, 48), 0);       // the pupil is a ring
  EXPECT_EQ(alpha_at(rgba, 59, 47), 255);     // on the ring, right of the centre: (15, 12) is (60, 48)
  EXPECT_EQ(alpha_at(rgba, 47, 23), 255);     // the top lid at (12, 6)
  EXPECT_EQ(alpha_at(rgba, 2, 2), 0);         // the corner is clear
  for (std::size_t i = 0; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i] & rgba[i + 1] & rgba[i + 2], 255);
}

TEST(EyeIcon, CrossedEyePixels) {
  auto rgba = draw_eye_pixels(true);
  // The stroke from (3, 3) to (21, 21).
  EXPECT_EQ(alpha_at(rgba, 16, 16), 255);
  EXPECT_EQ(alpha_at(rgba, 80, 80), 255);
  // Only the pupil half below and left of the stroke: (9, 12) is drawn, (15, 12) is not.
  EXPECT_EQ(alpha_at(rgba, 35, 47), 255);
  EXPECT_EQ(alpha_at(rgba, 59, 47), 0);
}

TEST(Countdown, Format) {
  struct Case {
    float secs;
    const char* text;
  };
  const Case cases[] = {
      {90.0f, "01:30"}, {89.98f, "01:30"}, {89.0f, "01:29"}, {0.2f, "00:01"}, {0.0f, "00:00"},
      {-1.0f, "00:00"}, {6000.0f, "100:00"}, {59.5f, "01:00"}, {1e12f, "71582788:15"},
      {std::numeric_limits<float>::quiet_NaN(), "00:00"}, {599.99f, "10:00"}, {3600.0f, "60:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secs);
    EXPECT_EQ(format_countdown(c.secs), c.text);
  }
}

TEST(Countdown, StepStopsAtZero) {
  EXPECT_EQ(countdown_step(0.2f, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(countdown_step(90.0f, 0.02f), 89.98f);
}

}  // namespace
}  // namespace orvix::launcher::ui::widgets
