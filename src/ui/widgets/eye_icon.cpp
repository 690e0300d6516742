#include "src/ui/widgets/eye_icon.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace orvix::launcher::ui::widgets {

namespace {

struct Cubic {
  Point2 p0, p1, p2, p3;
};

// The open eye: the lid outline as four curves, then the pupil ring.
constexpr Cubic k_open_curves[] = {
    {{2.5f, 12}, {3.5f, 10}, {7, 6}, {12, 6}},
    {{12, 6}, {17, 6}, {20.5f, 10}, {21.5f, 12}},
    {{21.5f, 12}, {20.5f, 14}, {17, 18}, {12, 18}},
    {{12, 18}, {7, 18}, {3.5f, 14}, {2.5f, 12}},
};

// The crossed eye: the lid outline broken where the stroke crosses it.
constexpr Cubic k_crossed_curves[] = {
    {{12, 6}, {17, 6}, {20.5f, 10}, {21.5f, 12}},
    {{21.5f, 12}, {21, 13}, {19.9f, 14.6f}, {18.3f, 15.9f}},
    {{6.5f, 7.6f}, {4.6f, 8.9f}, {3.2f, 10.7f}, {2.5f, 12}},
    {{2.5f, 12}, {3.5f, 14}, {7, 18}, {12, 18}},
    {{12, 18}, {13.6f, 18}, {15, 17.6f}, {16.3f, 17}},
};

constexpr int k_curve_steps = 24;
constexpr int k_circle_steps = 48;
constexpr float k_pupil_radius = 3.0f;
constexpr Point2 k_pupil_centre{12, 12};

Point2 bezier(const Cubic& c, float t) {
  float u = 1.0f - t;
  float a = u * u * u, b = 3.0f * u * u * t, d = 3.0f * u * t * t, e = t * t * t;
  return {a * c.p0.x + b * c.p1.x + d * c.p2.x + e * c.p3.x, a * c.p0.y + b * c.p1.y + d * c.p2.y + e * c.p3.y};
}

void add_cubic(std::vector<Segment>& out, const Cubic& c) {
  Point2 prev = c.p0;
  for (int k = 1; k <= k_curve_steps; ++k) {
    Point2 next = bezier(c, static_cast<float>(k) / static_cast<float>(k_curve_steps));
    out.push_back({prev, next});
    prev = next;
  }
}

/// Joins the points of the pupil circle at angle(k), k = 0 ... 48.
template <class Angle>
void add_arc(std::vector<Segment>& out, Angle angle) {
  auto point = [&](int k) {
    float theta = angle(k);
    return Point2{k_pupil_centre.x + k_pupil_radius * std::cos(theta), k_pupil_centre.y + k_pupil_radius * std::sin(theta)};
  };
  Point2 prev = point(0);
  for (int k = 1; k <= k_circle_steps; ++k) {
    Point2 next = point(k);
    out.push_back({prev, next});
    prev = next;
  }
}

}  // namespace

std::vector<Segment> eye_segments(bool crossed) {
  constexpr float pi = std::numbers::pi_v<float>;
  std::vector<Segment> out;
  if (!crossed) {
    for (const auto& c : k_open_curves) add_cubic(out, c);
    add_arc(out, [&](int k) { return static_cast<float>(k) * 2.0f * pi / static_cast<float>(k_circle_steps); });
    return out;
  }
  out.push_back({{3, 3}, {21, 21}});
  out.push_back({{10.6f, 6.2f}, {12, 6}});
  for (const auto& c : k_crossed_curves) add_cubic(out, c);
  // The half of the pupil below and left of the stroke, from 5π/4 back to π/4.
  add_arc(out, [&](int k) { return 5.0f * pi / 4.0f - static_cast<float>(k) * pi / static_cast<float>(k_circle_steps); });
  return out;
}

namespace {

float segment_distance(const Segment& s, Point2 p) {
  float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  float len2 = std::max(dx * dx + dy * dy, 1.1920929e-7f);
  float t = std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2, 0.0f, 1.0f);
  float qx = p.x - (s.a.x + t * dx), qy = p.y - (s.a.y + t * dy);
  return std::sqrt(qx * qx + qy * qy);
}

}  // namespace

float distance_to(const std::vector<Segment>& segments, Point2 p) {
  float best = std::numeric_limits<float>::infinity();
  for (const auto& s : segments) best = std::min(best, segment_distance(s, p));
  return best;
}

std::uint8_t stroke_alpha(float d) {
  float coverage = std::clamp(0.5f - 4.0f * (d - 0.9f), 0.0f, 1.0f);
  return static_cast<std::uint8_t>(std::round(255.0f * coverage));
}

std::vector<std::uint8_t> draw_eye_pixels(bool crossed) {
  const auto segments = eye_segments(crossed);
  // A segment farther than the stroke's reach leaves a pixel transparent whatever the others do,
  // so each pixel measures only the segments whose box, grown by the reach, holds it. The pixels
  // are those of measuring every segment, at a fraction of the cost (this runs at start-up).
  constexpr float k_reach = 1.05f;  // stroke_alpha is 0 from a distance of 1.025
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(k_eye_icon_size * k_eye_icon_size * 4));
  std::vector<Segment> near;
  for (int r = 0; r < k_eye_icon_size; ++r) {
    const float y = (static_cast<float>(r) + 0.5f) / 4.0f;
    near.clear();
    for (const auto& s : segments) {
      if (y >= std::min(s.a.y, s.b.y) - k_reach && y <= std::max(s.a.y, s.b.y) + k_reach) near.push_back(s);
    }
    for (int c = 0; c < k_eye_icon_size; ++c) {
      const Point2 p{(static_cast<float>(c) + 0.5f) / 4.0f, y};
      float best = std::numeric_limits<float>::infinity();
      for (const auto& s : near) {
        if (p.x < std::min(s.a.x, s.b.x) - k_reach || p.x > std::max(s.a.x, s.b.x) + k_reach) continue;
        best = std::min(best, segment_distance(s, p));
      }
      auto* px = &rgba[static_cast<std::size_t>((r * k_eye_icon_size + c) * 4)];
      px[0] = px[1] = px[2] = 255;
      px[3] = stroke_alpha(best);
    }
  }
  return rgba;
}

}  // namespace orvix::launcher::ui::widgets
