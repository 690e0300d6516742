/*
 * Starts the game client with the confirmed session and takes the session back when the client
 * ends. The launch writes the session to the hand-off slot, spawns the process and stores its pid
 * and descriptor in the library entry; the poll reads that entry until the process ends, then
 * wipes the slot and applies either a logout notice or a returned session. The slot has to be
 * written before the spawn and wiped after a failed spawn or an exit, so that it does not outlive
 * the client it was meant for.
 */
#include "src/library/launch.hpp"

#include <variant>

#include "orvix/engine/log.hpp"
#include "src/session/handoff.hpp"
#include "src/locale/locale.hpp"
#include "src/shell/notify.hpp"
#include "src/shell/paths.hpp"
#include "src/session/saved_session.hpp"
#include "src/shell/tray.hpp"
#include "src/library/client_notices.hpp"
#include "src/library/game_client_probe.hpp"
#include "src/library/game_process.hpp"
#include "src/library/library_status.hpp"
#include "src/library/pending_ban_modal.hpp"
#include "src/shell/app_state.hpp"
#include "src/library/resources.hpp"

namespace orvix::launcher::library {

namespace {

using library::SessionData;
constexpr packages::GameId k_game = packages::GameId::Vantorel;

auto log() { return orvix::log::get(k_games_log_target); }

// The launch's program and folder: the development build's, else the installed game's.
struct Target {
  std::filesystem::path program;
  std::filesystem::path work_dir;
  bool dev = false;
};

// A development build wins even when the game is also installed. The installed record's exe is
// joined to the game root folder, which is also the working directory. With neither present the
// result is empty and the launch stops without a message.
std::optional<Target> launch_target(const GameEntry& entry) {
  if (entry.dev_build) return Target{entry.dev_build->exe_path, entry.dev_build->work_dir, true};
  if (!entry.installed) return std::nullopt;
  const std::filesystem::path folder = shell::game_root_dir();
  return Target{folder / entry.installed->exe, folder, false};
}

void release_child(RunningGame& running) {
  GameProcess released(running.pid, running.pidfd);  // closes the descriptor; the process is left alone
}

}  // namespace

void launch_on_session_ready(engine::SystemContext& ctx) {
  auto ready = ctx.events<SessionReady>();
  // Emptiness is read before the clear. Several events in one frame give one launch, and events
  // that arrive with no PendingLaunch are discarded instead of starting a game later.
  const bool any = !ready.empty();
  ready.clear();
  if (!any || !ctx.resource<PendingLaunch>()) return;
  // The request is used up before the checks below, so an early return drops it and a later
  // SessionReady does not repeat it.
  ctx.commands.remove_resource<PendingLaunch>();
  auto library = ctx.resource_mut<GameLibrary>();
  const auto* session = ctx.resource<SessionData>();
  if (!library || !session) return;
  // This runs before the slot is written, so a client that is already running does not have its
  // hand-off slot overwritten.
  if (game_client_running()) {
    notify_game_already_running();
    return;
  }
  auto target = launch_target(game_entry(library.get(), k_game));
  if (!target) return;
  // An incomplete session is dropped silently, before any slot is touched.
  if (!session->refresh_token || !session->nickname || !session->player_id) return;
  // The slot must be complete before the spawn, because the child may look for it as soon as it
  // starts. If writing fails, no process is started and the game's status stays as it was.
  if (auto written = session::write_handoff_slot(session->refresh_token, session->player_id,
                                                 session->nickname, session->persistent);
      !written) {
    shell::notify_user(locale::translate("dialog-error"), locale::translate("game-handoff-failed"),
                       shell::NoticeLevel::Error);
    return;
  }
  const std::vector<std::string> launcher_env = current_environment();
  std::optional<std::string> path;
  // Only a development build gets a computed PATH; for an installed game the empty optional is
  // passed on.
  if (target->dev) path = dev_client_path(target->program, toolchain_target_libdir(), environment_value(launcher_env, "PATH"));
  auto child = spawn_game_client({target->program, target->work_dir, client_environment(launcher_env, target->work_dir, path)});
  // Write access is taken only now, so the early returns above do not mark the library as changed.
  GameLibrary& lib = library.write();
  GameEntry& entry = game_entry_mut(lib, k_game);
  if (!child) {
    log()->error("Failed to launch {}: {}", packages::game_slug(k_game), child.error());
    // No client will take this session, so it must not stay behind in the slot.
    session::wipe_handoff_slot(session::k_handoff_slot_key);
    entry.status = game_status::Failed{PanelText(base::Error("game-launch-failed", {{"error", child.error()}}))};
    return;
  }
  log()->info("{} launched (pid {})", packages::game_slug(k_game), child->pid());
  // An older record is about to be overwritten, and its descriptor would leak if it were not
  // closed first.
  if (entry.running) release_child(*entry.running);
  // release_pidfd hands the descriptor over to the entry, which must keep it open for
  // poll_running_games after `child` is destroyed.
  entry.running = RunningGame{child->pid(), child->release_pidfd()};
  entry.status = game_status::Running{};
  ctx.send(shell::HideToTray{});
}

// Polls without waiting and tells three results apart: an empty value means still running, a
// filled one carries the exit, and an error is treated like an exit, so the game does not stay
// marked as running when it cannot be polled.
void poll_running_games(engine::SystemContext& ctx) {
  auto library = ctx.resource_mut<GameLibrary>();
  if (!library) return;
  const GameEntry& current = game_entry(library.get(), k_game);
  if (!current.running) return;
  // `child` now owns the descriptor that the entry still names. Each path must either give it
  // back, as the still-running branch does, or clear the entry before `child` closes it.
  GameProcess child(current.running->pid, current.running->pidfd);
  auto ended = child.try_wait();
  if (ended && !*ended) {
    // Still running: the handle goes back untouched, and the library is not marked.
    library.bypass_change_detection().entries.at(k_game).running->pidfd = child.release_pidfd();
    return;
  }
  if (ended) {
    log()->info("{} exited ({})", packages::game_slug(k_game), **ended);
  } else {
    log()->warn("Failed to poll {}: {}", packages::game_slug(k_game), ended.error());
  }
  GameLibrary& lib = library.write();
  GameEntry& entry = game_entry_mut(lib, k_game);
  entry.running.reset();  // `child` closes the descriptor
  // refresh_game_status leaves a Running status alone, so it has to be cleared before a new one
  // can be derived.
  entry.status.reset();
  refresh_game_status(lib);
  session::wipe_handoff_slot(session::k_handoff_slot_key);

  auto session = ctx.resource_mut<SessionData>();
  auto sessions = ctx.resource_mut<library::GameSessions>();
  // A logout notice takes precedence: the return slot is read only when there is none, so a
  // session that was ended cannot be restored from it.
  session::LogoutSlot logout = session::take_logout_notice();
  if (!std::holds_alternative<session::NoLogoutSlot>(logout)) {
    log()->info("{} ended the session — back to login", packages::game_slug(k_game));
    session::clear_saved_session();
    if (session) library::clear_session_data(session.write());
    // Nothing is written to the sessions here; the mark makes change-driven systems look at them
    // again.
    if (sessions) sessions.mark_changed();
    ctx.set_next_state(shell::LoginState::EmailInput);
    if (auto* notice = std::get_if<session::BanNotice>(&logout)) {
      ctx.commands.insert_resource(PendingBanModal{std::move(*notice)});
    }
  } else if (auto returned = session::take_return_session()) {
    // Only the token, player id and nickname are replaced; `persistent` keeps the value it had
    // before the launch.
    if (session) {
      SessionData& s = session.write();
      s.refresh_token = std::move(returned->refresh_token);
      s.player_id = returned->player_id;
      s.nickname = std::move(returned->nickname);
    }
    if (sessions) sessions.mark_changed();
  }
  ctx.send(shell::ShowLauncher{});
}

}  // namespace orvix::launcher::library
