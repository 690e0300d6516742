// The cost of one idle frame of the launcher screen: nothing typed, pointed at or received, so
// nothing is drawn or presented, yet every system of every stage runs. Headless, on a virtual
// clock advanced by 1/60 s per frame, on the e-mail form, the code form (whose countdown
// changes its text once a second), the signed-in panel, and the signed-in panel minimised while a
// game client (a paused child process) runs. The launcher sleeps about 16 ms
// between frames while other programs run, so its frames start with cold caches: the cold
// variants overwrite a buffer larger than the last-level cache between frames (untimed); the
// warm ones run frame after frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tests/ui/login_app.hpp"

namespace {

using namespace orvix::launcher;
using ui::testing::LoginApp;
using ui::testing::PausedChild;
using ui::testing::show_still_screen;

using Screen = ui::testing::StillScreen;

/// Evicts the frame's data and code from the caches, as another program's time slice would.
void thrash_caches() {
  static std::vector<std::uint64_t> buffer(64 * 1024 * 1024 / sizeof(std::uint64_t));
  for (std::size_t i = 0; i < buffer.size(); i += 8) buffer[i] += i;
  benchmark::ClobberMemory();
}

void idle_frames(benchmark::State& state, Screen screen, bool cold) {
  LoginApp app;
  PausedChild client;
  show_still_screen(app, client, screen);
  const auto& stats = *app.world().resource<orvix::engine::ui::UiStats>();
  const auto layouts = stats.layouts;
  const auto redraws = stats.redraws;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      thrash_caches();
      state.ResumeTiming();
    }
    app.frame();
  }
  state.counters["layouts/frame"] =
      benchmark::Counter(static_cast<double>(stats.layouts - layouts), benchmark::Counter::kAvgIterations);
  state.counters["redraws/frame"] =
      benchmark::Counter(static_cast<double>(stats.redraws - redraws), benchmark::Counter::kAvgIterations);
}

void BM_IdleFrame_EmailForm(benchmark::State& state) { idle_frames(state, Screen::EmailForm, false); }
void BM_IdleFrame_CodeForm(benchmark::State& state) { idle_frames(state, Screen::CodeForm, false); }
void BM_IdleFrame_SignedIn(benchmark::State& state) { idle_frames(state, Screen::SignedIn, false); }
void BM_IdleFrame_MinimisedPlaying(benchmark::State& state) {
  idle_frames(state, Screen::MinimisedPlaying, false);
}
void BM_ColdIdleFrame_EmailForm(benchmark::State& state) { idle_frames(state, Screen::EmailForm, true); }
void BM_ColdIdleFrame_CodeForm(benchmark::State& state) { idle_frames(state, Screen::CodeForm, true); }
void BM_ColdIdleFrame_SignedIn(benchmark::State& state) { idle_frames(state, Screen::SignedIn, true); }
void BM_ColdIdleFrame_MinimisedPlaying(benchmark::State& state) {
  idle_frames(state, Screen::MinimisedPlaying, true);
}
BENCHMARK(BM_IdleFrame_EmailForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame_CodeForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame_SignedIn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame_MinimisedPlaying)->Unit(benchmark::kMicrosecond);
// 60 frames each: the code form's countdown changes once in them, as it does each second.
BENCHMARK(BM_ColdIdleFrame_EmailForm)->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK(BM_ColdIdleFrame_CodeForm)->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK(BM_ColdIdleFrame_SignedIn)->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK(BM_ColdIdleFrame_MinimisedPlaying)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace
