#include "src/library/end_session.hpp"

#include <variant>
#include <vector>

#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "src/shell/config.hpp"
#include "src/session/handoff.hpp"
#include "src/shell/paths.hpp"
#include "src/session/saved_session.hpp"
#include "src/library/client_notices.hpp"
#include "src/library/game_library.hpp"
#include "src/library/game_process.hpp"
#include "src/library/library_jobs.hpp"
#include "src/library/library_status.hpp"
#include "src/library/logout_exit.hpp"
#include "src/library/stale_clients.hpp"
#include "src/net/network_client.hpp"
#include "src/library/resources.hpp"

namespace orvix::launcher::library {

namespace {

namespace platform = orvix::engine::platform;
using library::SessionData;
constexpr packages::GameId k_game = packages::GameId::Vantorel;

auto log() { return orvix::log::get(k_games_log_target); }

void stop_game(GameEntry& entry) {
  if (entry.running) {
    RunningGame running = *entry.running;
    entry.running.reset();
    log()->info("Closing {} (pid {})", packages::game_slug(k_game), running.pid);
    GameProcess child(running.pid, running.pidfd);
    child.kill_and_reap();
    return;
  }
  if (!entry.dev_build && entry.installed)
    stop_stale_game_clients(shell::game_root_dir(), entry.installed->exe);
}

// The one token to end on the server: the game's logout means it is ended already; a session
// the game handed back replaces the launcher's.
std::optional<orvix::SecretString> token_to_end(SessionData& session) {
  std::optional<orvix::SecretString> candidate = std::move(session.refresh_token);
  session.refresh_token.reset();
  session::wipe_handoff_slot(session::k_handoff_slot_key);
  if (!std::holds_alternative<session::NoLogoutSlot>(session::take_logout_notice())) {
    session::wipe_handoff_slot(session::k_return_slot_key);
    return std::nullopt;  // the candidate's buffer is zeroed as it is released
  }
  if (auto returned = session::take_return_session()) return std::move(returned->refresh_token);
  return candidate;
}

}  // namespace

void end_session_and_exit(engine::SystemContext& ctx) {
  auto requests = ctx.events<EndSessionAndExit>();
  const bool asked = !requests.empty();
  requests.clear();
  if (!asked || ctx.resource<ExitAfterLogout>()) return;
  auto library = ctx.resource_mut<GameLibrary>();
  if (library) {
    GameLibrary& lib = library.write();
    GameEntry& entry = game_entry_mut(lib, k_game);
    stop_game(entry);
    entry.status.reset();
    refresh_game_status(lib);
  }

  std::optional<orvix::SecretString> token;
  auto session = ctx.resource_mut<SessionData>();
  auto sessions = ctx.resource_mut<library::GameSessions>();
  if (session) token = token_to_end(session.write());
  if (sessions) sessions.mark_changed();
  session::clear_saved_session();
  if (session) library::clear_session_data(session.write());
  // The parked tokens are zeroing strings: emptying the map wipes them.
  if (sessions) sessions.write().sessions.clear();
  ctx.commands.remove_resource<PendingLaunch>();
  log()->info("Session ended by the player — closing the launcher");

  if (!token) {
    ctx.send(engine::AppExit{});
    return;
  }
  auto [done, reply] = net::make_done_signal();
  const auto* client = ctx.resource<net::NetworkClient>();
  const auto* server = ctx.resource<shell::ServerConfig>();
  if (client && server) {
    // A closed queue hands the command back and it is dropped here, with its sender: the
    // waiter then sees the reply as finished at its first look.
    (void)client->commands.send(
        net::command::Logout{std::move(done), std::move(*token), server->host, server->port});
  } else {
    net::DoneSender dropped = std::move(done);
  }
  if (platform::WindowBackend* window = platform::primary_window(ctx.world)) window->hide();
  if (auto pacing = ctx.resource_mut<platform::FramePacing>()) {
    // Nothing is left to draw: frames wait for input or window events only.
    const auto idle = platform::PacingMode::wait_for_events(std::chrono::hours(24 * 365));
    pacing.write() = platform::FramePacing{idle, idle};
  }
  ctx.commands.insert_resource(ExitAfterLogout{});
  LogoutWaitSettings settings;
  if (const auto* source = ctx.resource<engine::ClockSource>(); source && source->clock) settings.clock = source->clock;
  if (const auto* hook = ctx.resource<LogoutExitHook>()) settings.exit_process = hook->exit_process;
  const engine::Nanos deadline = settings.clock->now() + std::chrono::duration_cast<engine::Nanos>(k_logout_deadline);
  std::vector<net::DoneReceiver> replies;
  replies.push_back(std::move(reply));
  if (auto started = start_logout_waiter(std::move(replies), deadline, std::move(settings)); !started) {
    log()->warn("Logout wait thread failed to start: {}", started.error());
    ctx.send(engine::AppExit{});
  }
}

}  // namespace orvix::launcher::library
