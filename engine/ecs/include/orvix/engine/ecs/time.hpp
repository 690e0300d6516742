// Time: the clock the frame loop reads, the frame's delta and elapsed time, and timers.
// Owns the nanosecond bookkeeping; floating-point seconds are only ever derived from it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace orvix::engine {

using Nanos = std::chrono::nanoseconds;

/// A monotonic clock. The frame loop reads it once per frame; tests inject a virtual one.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Time since an arbitrary fixed origin; never decreases.
  virtual Nanos now() const = 0;
};

/// The system's steady clock.
class RealClock final : public Clock {
 public:
  Nanos now() const override {
    return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
  }
};

/// A clock that moves only when told to, so tests run minutes of launcher time at once.
class VirtualClock final : public Clock {
 public:
  Nanos now() const override { return Nanos(now_.load()); }
  void advance(Nanos by) { now_ += by.count(); }
  void advance_seconds(double s) { advance(Nanos(static_cast<std::int64_t>(s * 1e9))); }

 private:
  std::atomic<std::int64_t> now_{0};
};

/// The clock resource: which clock the frame loop reads.
struct ClockSource {
  std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
};

/// Converts a 32-bit float number of seconds to nanoseconds exactly as the float says (0.53f is
/// 0.529999971389... s, giving 529999971 ns), truncating below one nanosecond. Negative and
/// non-finite values give zero.
Nanos nanos_from_secs_f32(float seconds);

/// The frame's time (a resource): the delta since the previous frame, the time elapsed since
/// the first frame and the clock's reading when this frame began, kept in nanoseconds.
struct Time {
  Nanos delta{0};
  Nanos elapsed{0};
  Nanos frame_start{0};

  [[nodiscard]] float delta_secs() const { return static_cast<float>(delta.count() / 1e9); }
  [[nodiscard]] float elapsed_secs() const { return static_cast<float>(elapsed.count() / 1e9); }
  [[nodiscard]] double elapsed_secs_f64() const { return elapsed.count() / 1e9; }
  [[nodiscard]] double delta_secs_f64() const { return delta.count() / 1e9; }
};

enum class TimerMode : std::uint8_t { Once, Repeating };

/// A countdown of a fixed duration. A one-shot timer finishes once and stays finished; a
/// repeating timer wraps, keeps the remainder and reports how many periods a tick completed.
/// A zero-length timer finishes on its first tick (a repeating one counts one period per tick).
class Timer {
 public:
  Timer() = default;
  Timer(Nanos duration, TimerMode mode) : duration_(duration < Nanos(0) ? Nanos(0) : duration), mode_(mode) {}
  static Timer from_seconds(float seconds, TimerMode mode) { return {nanos_from_secs_f32(seconds), mode}; }

  /// Advances by `delta` (nothing while paused).
  Timer& tick(Nanos delta);

  /// Whether the timer has reached its duration (for repeating timers: in the last tick).
  [[nodiscard]] bool finished() const { return finished_; }
  /// Whether the last tick made it finish.
  [[nodiscard]] bool just_finished() const { return times_finished_ > 0; }
  /// Periods completed by the last tick.
  [[nodiscard]] std::uint32_t times_finished_this_tick() const { return times_finished_; }
  [[nodiscard]] Nanos elapsed() const { return elapsed_; }
  [[nodiscard]] Nanos duration() const { return duration_; }
  [[nodiscard]] Nanos remaining() const { return duration_ - elapsed_; }
  [[nodiscard]] float elapsed_secs() const { return static_cast<float>(elapsed_.count() / 1e9); }
  [[nodiscard]] float remaining_secs() const { return static_cast<float>(remaining().count() / 1e9); }
  [[nodiscard]] TimerMode mode() const { return mode_; }
  [[nodiscard]] bool paused() const { return paused_; }
  void pause() { paused_ = true; }
  void unpause() { paused_ = false; }
  /// Back to zero elapsed, not finished.
  void reset() {
    elapsed_ = Nanos(0);
    finished_ = false;
    times_finished_ = 0;
  }
  void set_elapsed(Nanos e) { elapsed_ = e; }
  void set_duration(Nanos d) { duration_ = d; }

 private:
  Nanos duration_{0};
  Nanos elapsed_{0};
  TimerMode mode_ = TimerMode::Once;
  bool paused_ = false;
  bool finished_ = false;
  std::uint32_t times_finished_ = 0;
};

}  // namespace orvix::engine
