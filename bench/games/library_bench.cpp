// What the library's systems cost in one frame of the launcher: nothing to do, a game client
// running (its poll every frame), and a download's progress messages arriving. The launcher
// minimised while the game runs still runs its frames; this is the library's share of them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "game_client.hpp"
#include "orvix/engine/ecs.hpp"
#include "src/shell/config.hpp"
#include "src/shell/tray.hpp"
#include "src/library/game_library.hpp"
#include "src/library/game_process.hpp"
#include "src/packages/game_task.hpp"
#include "src/library/games_plugin.hpp"
#include "src/shell/app_state.hpp"
#include "src/library/resources.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvix::launcher;

struct BenchApp {
  fs::path dir = fs::temp_directory_path() / ("orvix-library-bench-" + std::to_string(::getpid()));
  orvix::engine::App app;
  std::shared_ptr<orvix::engine::VirtualClock> clock = app.use_virtual_clock();

  BenchApp() {
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    shell::LauncherConfig config;
    config.dev_mode = true;  // no manifest fetch: the frames measure the systems alone
    app.insert_resource(std::move(config));
    app.insert_resource(shell::ServerConfig{"", 5100});
    app.init_state(shell::AppState::Loading);
    app.add_sub_state<shell::LoginState>(shell::AppState::Launcher);
    app.add_event<shell::HideToTray>();
    app.add_event<shell::ShowLauncher>();
    app.insert_resource(library::SessionData{});
    app.insert_resource(library::GameSessions{});
    app.add_plugin(library::GamesPlugin{});
    app.update();
  }
  ~BenchApp() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void frame() {
    clock->advance(std::chrono::nanoseconds(16'666'667));
    app.update();
  }
  library::GameEntry& entry() {
    return library::game_entry_mut(app.world().resource_ref<library::GameLibrary>(),
                                   packages::GameId::Vantorel);
  }
};

void BM_IdleFrame(benchmark::State& state) {
  BenchApp b;
  for (auto _ : state) b.frame();
}
BENCHMARK(BM_IdleFrame);

void BM_FrameWhileTheClientRuns(benchmark::State& state) {
  BenchApp b;
  orvix::testing::write_client_plan(b.dir / "plan", {"hang"});
  auto child = library::spawn_game_client({orvix::testing::game_client_program(),
                                           b.dir,
                                           {"XDG_DATA_HOME=" + (b.dir / "client").string(),
                                            "VANTOREL_CLIENT_PLAN=" + (b.dir / "plan").string()}});
  if (!child) {
    state.SkipWithError(child.error().c_str());
    return;
  }
  const pid_t pid = child->pid();
  b.entry().running = library::RunningGame{pid, child->release_pidfd()};
  b.entry().status = library::game_status::Running{};
  for (auto _ : state) b.frame();
  library::GameProcess(pid, b.entry().running ? b.entry().running->pidfd : -1).kill_and_reap();
}
BENCHMARK(BM_FrameWhileTheClientRuns);

void BM_FrameWithDownloadProgress(benchmark::State& state) {
  BenchApp b;
  b.entry().status = library::game_status::Downloading{0.0F};
  auto& tasks = b.app.world().resource_ref<packages::GameTasks>();
  float progress = 0.0F;
  for (auto _ : state) {
    // A generous burst: the download paces its messages at one per 150 ms.
    for (int i = 0; i < 4; ++i)
      tasks.sender.send(packages::DownloadProgress{packages::GameId::Vantorel, progress += 1e-6F});
    b.frame();
  }
}
BENCHMARK(BM_FrameWithDownloadProgress);

}  // namespace

BENCHMARK_MAIN();
