// A headless app with the game library on a virtual clock: its data folders in a temporary
// folder, the states, the window requests' events, the sign-in resources the library reads and
// a network client whose commands a recording runner keeps (a logout is answered at once).
#pragma once

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvix/engine/ecs.hpp"
#include "src/shell/config.hpp"
#include "src/shell/tray.hpp"
#include "src/library/end_session.hpp"
#include "src/library/game_library.hpp"
#include "src/library/games_plugin.hpp"
#include "src/library/library_jobs.hpp"
#include "src/net/connection_task.hpp"
#include "src/shell/app_state.hpp"
#include "src/library/resources.hpp"
#include "tests/packages/games_test_support.hpp"
#include "tests/library/library_workers.hpp"

namespace orvix::launcher::library::test {

/// Keeps every command the connection task receives; signals a logout's reply unless told not to.
struct RecordingNetwork {
  std::mutex mutex;
  std::vector<net::NetworkCommand> commands;
  bool answer_logouts = true;

  net::CommandRunner runner() {
    return [this](net::NetworkCommand command,
                  net::FlowContext&) -> asio::awaitable<std::optional<net::AuthNetworkResponse>> {
      std::lock_guard lock(mutex);
      if (auto* logout = std::get_if<net::command::Logout>(&command); logout && answer_logouts)
        logout->done.signal();
      commands.push_back(std::move(command));
      co_return std::nullopt;
    };
  }
  /// The commands so far once `count` have arrived (or after 10 s of real time), by index.
  /// The kinds of the commands received once there are `count`, or when `limit` has passed. A
  /// check that nothing more arrives gives a short limit: commands reach the runner within
  /// milliseconds, and the full limit would only slow the suite down.
  std::vector<std::size_t> wait_for(std::size_t count,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      {
        std::lock_guard lock(mutex);
        if (commands.size() >= count || std::chrono::steady_clock::now() >= end) {
          std::vector<std::size_t> kinds;
          for (const auto& c : commands) kinds.push_back(c.index());
          return kinds;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

/// Sets one environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct LibraryApp {
  packages::test::TempDir dir;
  ScopedEnv data_home{"XDG_DATA_HOME", (dir / "data").string()};
  RecordingNetwork network;
  engine::App app;
  std::shared_ptr<engine::VirtualClock> clock = app.use_virtual_clock();
  std::optional<int> exit_status;
  std::mutex exit_mutex;

  /// `prepare` runs before the plugin is added (to insert a library or change the config).
  explicit LibraryApp(const std::function<void(LibraryApp&)>& prepare = {}) {
    shell::LauncherConfig config;
    config.manifest_url = "https://127.0.0.1:1/v1/updates/manifest";
    app.insert_resource(std::move(config));
    app.insert_resource(shell::ServerConfig{"", 5100});
    auto client = net::start_network_client(network.runner());
    app.insert_resource(std::move(*client));
    app.init_state(shell::AppState::Loading);
    app.add_sub_state<shell::LoginState>(shell::AppState::Launcher);
    app.add_event<shell::HideToTray>();
    app.add_event<shell::ShowLauncher>();
    app.add_event<engine::AppExit>();
    app.insert_resource(library::SessionData{});
    app.insert_resource(library::GameSessions{});
    app.insert_resource(LogoutExitHook{[this](int status) {
      std::lock_guard lock(exit_mutex);
      exit_status = status;
    }});
    if (prepare) prepare(*this);
    app.add_plugin(GamesPlugin{});
  }

  ~LibraryApp() { (void)wait_for_library_workers(); }

  engine::World& world() { return app.world(); }
  GameLibrary& library() { return world().resource_ref<GameLibrary>(); }
  GameEntry& entry() { return game_entry_mut(library(), packages::GameId::Vantorel); }
  library::SessionData& session() { return world().resource_ref<library::SessionData>(); }
  shell::LauncherConfig& config() { return world().resource_ref<shell::LauncherConfig>(); }
  /// One frame after `secs` of virtual time.
  void frame(double secs = 1.0 / 60.0) {
    clock->advance_seconds(secs);
    app.update();
  }
  /// Frames until the start-up manifest fetch (which fails at once: nothing listens on its
  /// port) has been applied, so that its answer cannot land in the middle of a test.
  void settle() {
    for (int i = 0; i < 2000 && library().checking; ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void press() {
    world().resource_mut<engine::Events<GameActionRequest>>()->send({packages::GameId::Vantorel});
  }
  template <class E>
  std::size_t sent() {
    const auto* events = world().resource<engine::Events<E>>();
    return events ? events->previous.size() + events->current.size() : 0;
  }
  /// The world's tick now, to compare with the library's change tick later.
  engine::Tick tick() { return world().change_tick(); }
  /// Whether the library was written after `tick`.
  bool marked_since(engine::Tick tick) { return world().resource_ticks<GameLibrary>()->second > tick; }
  std::optional<int> exited() {
    std::lock_guard lock(exit_mutex);
    return exit_status;
  }
};

}  // namespace orvix::launcher::library::test
