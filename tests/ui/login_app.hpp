// A headless launcher screen with the sign-in flow on a virtual clock: the widget app with the
// locale (English saved, so no first-run picker), the states, the game library, the screen's
// `LoginPlugin` and a network client whose commands a recording runner keeps. Every worker the
// launcher starts has ended once the app is gone.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvix/engine/ecs.hpp"
#include "src/shell/config.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/library/game_library.hpp"
#include "src/library/games_plugin.hpp"
#include "src/net/connection_task.hpp"
#include "src/net/networking_plugin.hpp"
#include "src/shell/app_state.hpp"
#include "src/shell/states_plugin.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/forms.hpp"
#include "src/ui/login_plugin.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/screen.hpp"
#include "src/ui/widgets/components.hpp"
#include "tests/locale/locale_test_env.hpp"
#include "tests/library/library_workers.hpp"
#include "tests/ui/widgets/widgets_app.hpp"

namespace orvix::launcher::ui::testing {

using engine::Entity;
using net::NetworkCommand;
namespace eui = engine::ui;

/// The name of a command's variant, as the tests compare them.
inline std::string command_name(const NetworkCommand& command) {
  static constexpr const char* k_names[] = {"Disconnect",   "Login",        "Register",
                                            "VerifyLoginCode", "ResendLoginCode", "VerifyRegistrationCode",
                                            "CreatePassword", "RequestPasswordReset", "ResetPassword",
                                            "QuickAccess",  "Logout"};
  return k_names[command.index()];
}

/// Records every command the connection task receives and answers none.
struct RecordingServer {
  /// The e-mail of the marker `settle` queues: counted, never recorded as a command.
  static constexpr std::string_view k_marker_email = "settle@marker.invalid";

  std::mutex mutex;
  std::vector<std::string> names;
  std::vector<std::string> emails;
  std::size_t markers = 0;

  net::CommandRunner runner() {
    return [this](NetworkCommand command,
                  net::FlowContext&) -> asio::awaitable<std::optional<net::AuthNetworkResponse>> {
      std::lock_guard lock(mutex);
      if (const auto* m = std::get_if<net::command::ResendLoginCode>(&command); m && m->email == k_marker_email) {
        ++markers;
        co_return std::nullopt;
      }
      names.push_back(command_name(command));
      std::visit([&](const auto& c) {
        if constexpr (requires { c.email; }) emails.push_back(c.email);
      }, command);
      co_return std::nullopt;
    };
  }
  /// The names received so far, once `count` have arrived (or after 10 s of real time).
  std::vector<std::string> wait_for(std::size_t count) {
    return wait_until([&] { return names.size() >= count; });
  }
  /// The names received so far, once every command queued on `commands` before the call has
  /// arrived: the queue keeps its order, so a marker queued behind them arrives after them (or
  /// after 10 s of real time). An empty answer then means nothing was sent, not nothing yet.
  std::vector<std::string> settle(const net::CommandSender& commands) {
    std::size_t seen = 0;
    {
      std::lock_guard lock(mutex);
      seen = markers;
    }
    if (!commands.send(net::command::ResendLoginCode{std::string(k_marker_email)})) return {"the queue is closed"};
    return wait_until([&] { return markers > seen; });
  }
  /// Forgets what was received, as the next case of a table begins.
  void clear() {
    std::lock_guard lock(mutex);
    names.clear();
    emails.clear();
  }

 private:
  /// The names, once `done` (called under the lock) holds or 10 s of real time have passed.
  template <class Done>
  std::vector<std::string> wait_until(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(mutex);
        if (done()) return names;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard lock(mutex);
    return names;
  }
};

struct LoginApp {
  locale::testing::TempConfigHome config_home;
  RecordingServer server;
  /// The background picture's workers, each on a thread of ours so that the end can wait for it.
  std::vector<std::thread> background_workers;
  std::unique_ptr<widgets::testing::WidgetApp> ui;

  /// `prepare` runs once the private configuration folder exists, before the first frame (for
  /// files the start-up reads). `game_server` is where the status poll and the background
  /// picture go (by default loopback's port 5100, where nothing answers). `extra` adds the
  /// test's own systems after the plugins.
  explicit LoginApp(locale::Language language = locale::Language::English,
                    const std::function<void()>& prepare = {}, shell::ServerConfig game_server = {},
                    const std::function<void(engine::App&)>& extra = {}) {
    std::filesystem::create_directories(config_home.folder());
    std::ofstream(config_home.file()) << locale::code(language);
    if (prepare) prepare();
    ui = std::make_unique<widgets::testing::WidgetApp>(
        1280, 720, [this, &game_server, &extra](engine::App& app) {
          app.add_plugin(locale::LocalePlugin{});
          app.add_plugin(shell::StatesPlugin{});
          app.insert_resource(std::move(game_server));
          app.insert_resource(ui::screen::BackgroundWorkerStarter{
              [this](net::BackgroundImageJob job) -> Expected<Ok, std::string> {
                background_workers.emplace_back(net::background_image_worker, std::move(job));
                return Ok{};
              }});
          app.insert_resource(shell::LauncherConfig{});
          auto client = net::start_network_client(server.runner());
          if (client) app.insert_resource(std::move(*client));
          // The answers reach the sign-in flow as events of the network client's plugin.
          app.add_plugin(net::NetworkingPlugin{});
          app.add_plugin(library::GamesPlugin{});
          app.add_plugin(LoginPlugin{});
          if (extra) extra(app);
        });
    frames(3);
  }
  // A worker still in flight when the test program exits would meet libraries already torn down
  // (OpenSSL's atexit cleanup), and one still running in the next test would read the
  // environment while that test changes it: the launcher goes first, then its workers end.
  ~LoginApp() {
    ui.reset();
    for (auto& worker : background_workers) worker.join();
    if (!library::test::wait_for_library_workers())
      std::fputs("a library worker still runs 10 s after the launcher ended\n", stderr);
  }
  LoginApp(const LoginApp&) = delete;
  LoginApp& operator=(const LoginApp&) = delete;

  engine::World& world() { return ui->world(); }
  void frame(double secs = 1.0 / 60.0) { ui->frame(secs); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  template <class M>
  std::vector<Entity> all() {
    return engine::Query<>(world(), 0).with<M>().entities();
  }
  template <class M>
  Entity one() {
    auto found = all<M>();
    return found.size() == 1 ? found.front() : Entity::null();
  }
  std::optional<shell::LoginState> state() {
    const auto* s = world().resource<engine::State<shell::LoginState>>();
    if (!s) return std::nullopt;
    return s->current;
  }
  void go(shell::LoginState next) {
    world().resource_ref<engine::NextState<shell::LoginState>>().set(next);
    frames(2);
  }
  /// The form data for writing: marked changed, as a system's write would be.
  library::LoginFormData& form() { return world().resource_mut<library::LoginFormData>().write(); }
  /// The centre of a node in window pixels, for clicks.
  std::pair<int, int> centre(Entity e) {
    const auto* c = world().get<eui::ComputedNode>(e);
    return c ? std::pair{static_cast<int>(c->centre_x), static_cast<int>(c->centre_y)} : std::pair{-1, -1};
  }
  void click(Entity e) {
    auto [x, y] = centre(e);
    ui->click(x, y);
  }
  std::string text_of(Entity e) {
    const auto* t = world().get<eui::Text>(e);
    return t && !t->spans.empty() ? std::string(t->spans[0].text.view()) : std::string();
  }
};

/// A child process that waits until it is killed, standing in for a running game client.
struct PausedChild {
  pid_t pid = ::fork();
  PausedChild() {
    if (pid == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~PausedChild() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  PausedChild(const PausedChild&) = delete;
  PausedChild& operator=(const PausedChild&) = delete;

  /// Records the child in `world`'s library as the running game, as a launch does.
  void mark_running(engine::World& world) const {
    auto& library = world.resource_mut<library::GameLibrary>().write();
    library::game_entry_mut(library, packages::GameId::Vantorel).running =
        library::RunningGame{pid, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
  }
};

/// The screens left alone that idle frames are measured on.
enum class StillScreen { EmailForm, CodeForm, SignedIn, MinimisedPlaying };

/// Brings `app` to `screen` (with `client` as the running game when minimised), the pointer
/// resting over nothing that reacts, and lets two seconds of frames settle it.
inline void show_still_screen(LoginApp& app, PausedChild& client, StillScreen screen) {
  if (screen == StillScreen::CodeForm) app.go(shell::LoginState::AwaitingCode);
  if (screen == StillScreen::SignedIn || screen == StillScreen::MinimisedPlaying) {
    auto& session = app.world().resource_ref<library::SessionData>();
    session.nickname = "Ayla";
    session.public_id = 4217;
    session.refresh_token = orvix::SecretString("t");
    app.go(shell::LoginState::LoggedIn);
  }
  if (screen == StillScreen::MinimisedPlaying) {
    client.mark_running(app.world());
    app.ui->backend->minimise();
  }
  app.ui->move(900, 100);
  app.frames(120);
}

}  // namespace orvix::launcher::ui::testing
