#include "orvix/engine/ecs/time.hpp"

#include <cmath>
#include <limits>

namespace orvix::engine {

Nanos nanos_from_secs_f32(float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0f) return Nanos(0);
  // A float's value is exact in a long double, and so is its product with 10^9 for every float
  // below 2^63 ns, so the truncation below sees the float's exact value.
  long double ns = static_cast<long double>(seconds) * 1000000000.0L;
  if (ns >= static_cast<long double>(std::numeric_limits<std::int64_t>::max())) return Nanos::max();
  return Nanos(static_cast<std::int64_t>(ns));
}

Timer& Timer::tick(Nanos delta) {
  times_finished_ = 0;
  if (paused_) return *this;
  if (mode_ == TimerMode::Once && finished_) return *this;
  if (duration_ == Nanos(0)) {
    finished_ = true;
    times_finished_ = 1;
    return *this;
  }
  elapsed_ += delta;
  if (elapsed_ >= duration_) {
    if (mode_ == TimerMode::Repeating) {
      auto periods = elapsed_ / duration_;
      times_finished_ = periods > std::numeric_limits<std::uint32_t>::max()
                            ? std::numeric_limits<std::uint32_t>::max()
                            : static_cast<std::uint32_t>(periods);
      elapsed_ %= duration_;
    } else {
      times_finished_ = 1;
      elapsed_ = duration_;
    }
    finished_ = true;
  } else if (mode_ == TimerMode::Repeating) {
    finished_ = false;
  }
  return *this;
}

}  // namespace orvix::engine
