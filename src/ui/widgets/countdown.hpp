// The countdown widget: a text that shows the remaining time of a count as minutes and seconds
// and counts down by itself. Owns the countdown component, the arithmetic and its system; does
// not own what happens when a count ends (its owner reads `CountdownTimer`).
#pragma once

#include <cstdint>
#include <string>

#include "orvix/engine/ecs/fwd.hpp"

namespace orvix::launcher::ui::widgets {

/// The remaining time of a countdown text.
struct CountdownTimer {
  /// Seconds left.
  float remaining_secs = 0.0f;
  /// A stopped countdown keeps its value and its text.
  bool stopped = false;
  friend bool operator==(const CountdownTimer&, const CountdownTimer&) = default;
};

/// Marker of the text node that shows a `CountdownTimer`.
struct CountdownText {};

/// Subtracts one frame's step from a running count, never below zero: the count's next value.
[[nodiscard]] float countdown_step(float remaining_secs, float delta_secs);

/// "MM:SS" for a count: whole seconds rounded up, saturating at the largest 32-bit count;
/// minutes take as many digits as they need (6000 s is "100:00").
[[nodiscard]] std::string format_countdown(float remaining_secs);

/// Update system: counts every running countdown down by the frame's step and rewrites its text.
void update_countdown_timers(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::widgets
