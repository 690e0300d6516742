// Time and timers on the virtual clock.
#include <gtest/gtest.h>

#include "orvix/engine/ecs.hpp"

using namespace orvix::engine;
using namespace std::chrono_literals;

namespace {

// Checks frame time and timers without waiting for real time. The app reads a virtual clock that
// the test advances by hand, and timers get their durations straight through tick, so results can
// be compared to the nanosecond. The first update only sets the starting point: the five seconds
// before it count neither as delta nor as elapsed time.
TEST(Time, DeltaAndElapsedFollowTheVirtualClock) {
  App app;
  auto clock = app.use_virtual_clock();
  clock->advance(5s);
  app.update();
  EXPECT_EQ(app.world().resource<Time>()->delta, 0ns);
  EXPECT_EQ(app.world().resource<Time>()->elapsed, 0ns);
  clock->advance(16'666'667ns);
  app.update();
  clock->advance(std::chrono::minutes(10));
  app.update();
  const Time& t = *app.world().resource<Time>();
  EXPECT_EQ(t.delta, std::chrono::minutes(10));
  EXPECT_EQ(t.elapsed, std::chrono::minutes(10) + 16'666'667ns);
  EXPECT_FLOAT_EQ(t.delta_secs(), 600.0f);
  EXPECT_DOUBLE_EQ(t.elapsed_secs_f64(), 600.016666667);
}

TEST(Timer, MadeFromFloatSecondsKeepsTheFloatsExactValue) {
  // The float nearest to 0.53 is about 0.529999971, so going through decimal rounding would
  // wrongly give 530'000'000 ns.
  EXPECT_EQ(Timer::from_seconds(0.53f, TimerMode::Repeating).duration(), 529'999'971ns);
  EXPECT_EQ(Timer::from_seconds(0.5f, TimerMode::Once).duration(), 500'000'000ns);
  EXPECT_EQ(Timer::from_seconds(-1.0f, TimerMode::Once).duration(), 0ns);
  EXPECT_EQ(nanos_from_secs_f32(1.0e-10f), 0ns);
}

TEST(Timer, TicksReportFinishingAndPeriods) {
  struct Row {
    const char* name;
    Timer timer;
    std::vector<Nanos> ticks;
    bool finished;
    // Counts the periods completed by the last tick alone: 3500 ms on a 1 s repeating timer gives
    // 3 with 500 ms left over, while a Once timer that finished in an earlier tick gives 0.
    std::uint32_t periods;
    Nanos elapsed;
  };
  const std::vector<Row> rows = {
      {"once, not yet", Timer(1s, TimerMode::Once), {400ms, 500ms}, false, 0, 900ms},
      {"once, reached", Timer(1s, TimerMode::Once), {400ms, 600ms}, true, 1, 1s},
      {"once, stays finished", Timer(1s, TimerMode::Once), {2s, 1s}, true, 0, 1s},
      {"repeating keeps remainder", Timer(1s, TimerMode::Repeating), {700ms, 700ms}, true, 1, 400ms},
      {"repeating, many periods", Timer(1s, TimerMode::Repeating), {3500ms}, true, 3, 500ms},
      {"repeating, then not", Timer(1s, TimerMode::Repeating), {1200ms, 100ms}, false, 0, 300ms},
      {"zero length finishes at once", Timer(0s, TimerMode::Once), {0ns}, true, 1, 0ns},
      {"zero length repeating", Timer(0s, TimerMode::Repeating), {5ms}, true, 1, 0ns},
  };
  for (auto row : rows) {
    SCOPED_TRACE(row.name);
    for (auto d : row.ticks) row.timer.tick(d);
    EXPECT_EQ(row.timer.finished(), row.finished);
    EXPECT_EQ(row.timer.times_finished_this_tick(), row.periods);
    EXPECT_EQ(row.timer.elapsed(), row.elapsed);
  }
}

TEST(Timer, APausedTimerDoesNotAdvance) {
  Timer t(1s, TimerMode::Once);
  t.pause();
  // Twice the duration, so the timer would finish here if the pause were ignored.
  t.tick(2s);
  EXPECT_FALSE(t.finished());
  t.unpause();
  t.tick(1s);
  EXPECT_TRUE(t.just_finished());
}

}  // namespace
