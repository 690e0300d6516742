/*
 * Turns queued button presses into actions, one at a time and in order, each chosen from the
 * game's status at that moment. An action checks its guards first, then records the new status and
 * hands the slow work to a worker thread or the network client. Since the status changes at once,
 * a second press in the same batch finds, say, Downloading and does nothing. Launching only starts
 * a session check here; the game itself is not started.
 */
#include "src/library/game_actions.hpp"

#include <vector>

#include "orvix/engine/log.hpp"
#include "src/shell/config.hpp"
#include "src/locale/locale.hpp"
#include "src/shell/notify.hpp"
#include "src/library/client_notices.hpp"
#include "src/library/game_client_probe.hpp"
#include "src/library/library_jobs.hpp"
#include "src/library/library_status.hpp"
#include "src/net/network_client.hpp"
#include "src/library/resources.hpp"

namespace orvix::launcher::library {

namespace {

using library::SessionData;

auto log() { return orvix::log::get(k_games_log_target); }

bool any_running(const GameLibrary& library) {
  for (const auto& [game, entry] : library.entries)
    if (entry.running) return true;
  return false;
}

// Lives for one run of the system and only borrows what it refers to.
struct ActionContext {
  engine::SystemContext& ctx;
  engine::Mut<GameLibrary>& lib;
  const packages::GameTasks& tasks;
  const shell::LauncherConfig& config;
  // Seen as it was when the system started: its insertion is deferred.
  bool pending_launch;

  // Gives access without flagging a change, so a refused press doesn't count as one. Code that
  // modifies the library must therefore call mark_changed() itself.
  GameLibrary& library() { return lib.bypass_change_detection(); }

  void refetch() {
    // Only a failed fetch can be repeated. Clearing the error below makes a further press stop
    // here, so one failure starts one fetch.
    if (!library().manifest_error) return;
    lib.mark_changed();
    library().checking = true;
    library().manifest_error.reset();
    refresh_game_status(library());
    spawn_manifest_fetch(config, tasks, ctx.world);
  }

  void download(packages::GameId game, bool update) {
    GameEntry& entry = game_entry_mut(library(), game);
    if (!entry.remote) return;
    // Copied because the worker takes its own release while the entry keeps its one.
    packages::Release release = *entry.remote;
    // Tested before anything is modified, so a refusal leaves the status as it was and the button
    // can be pressed again.
    if (game_client_running()) {
      notify_close_game_to_update();
      return;
    }
    lib.mark_changed();
    // Remembered until the installation, where it decides whether the warning is shown.
    entry.updating = update;
    entry.status = game_status::Downloading{0.0F};
    library::spawn_download_thread(std::move(release), config.allow_http, tasks.sender, ctx.world);
  }

  void install(packages::GameId game) {
    GameEntry& entry = game_entry_mut(library(), game);
    const bool updating = entry.updating;
    // Needs both the downloaded package and the release it belongs to; without either the press is
    // ignored.
    if (!entry.pending_package || !entry.remote) return;
    std::filesystem::path package = *entry.pending_package;
    packages::Release release = *entry.remote;
    if (game_client_running()) {
      notify_close_game_to_update();
      return;
    }
    // An update the "update" button downloaded installs without the warning.
    if (!updating) {
      shell::notify_user(locale::translate("install-threat-title"), locale::translate("install-threat-body"),
                         shell::NoticeLevel::Info);
    }
    lib.mark_changed();
    entry.status = game_status::Installing{};
    spawn_install_thread(std::move(package), std::move(release), tasks.sender, ctx.world);
  }

  // Asks the server to confirm the session and marks the launch as pending. The guards run from
  // silent ones to those that tell the player why nothing starts.
  void request_launch(packages::GameId game) {
    const GameEntry& entry = game_entry(library(), game);
    auto session = ctx.resource_mut<SessionData>();
    const auto* client = ctx.resource<net::NetworkClient>();
    const auto* server = ctx.resource<shell::ServerConfig>();
    if (!session || !server) return;
    // During maintenance only a session whose code equals the privileged role goes on; a missing
    // code is refused too.
    if (entry.maintenance) {
      const auto& code = session.get().penalty_status;
      if (!code || *code != k_privileged_role) return;
    }
    // A pending launch blocks another press unless the client reports that it is retrying, in
    // which case the request is sent anew. A missing client or flag counts as not retrying.
    if (pending_launch && !(client && client->retrying && client->retrying->load())) return;
    if (any_running(library())) return;
    if (game_client_running()) {
      notify_game_already_running();
      return;
    }
    if (!session.get().refresh_token) {
      shell::notify_user(locale::translate("game-login-required-title"),
                         locale::translate("game-login-required"), shell::NoticeLevel::Info);
      return;
    }
    // A copy goes with the request; the session keeps its token.
    orvix::SecretString token = *session.get().refresh_token;
    log()->info("Validating session before launching {}", packages::game_slug(game));
    session->logging_in = true;
    if (client) {
      (void)client->commands.send(net::command::QuickAccess{std::move(token), server->host, server->port});
    }
    ctx.commands.insert_resource(PendingLaunch{});
  }

  void update_launcher() {
    // An update under way or about to restart must not be started twice.
    if (std::holds_alternative<launcher_update::Downloading>(library().launcher_update) ||
        std::holds_alternative<launcher_update::Restarting>(library().launcher_update)) {
      return;
    }
    // No update begins while the library lists a running game or before a launcher release is
    // known.
    if (any_running(library()) || !library().launcher_release) return;
    packages::Release release = *library().launcher_release;
    log()->info("Updating launcher {} -> {}", shell::k_launcher_version, release.version);
    lib.mark_changed();
    library().launcher_update = launcher_update::Downloading{0.0F};
    library::spawn_launcher_update(std::move(release), config.allow_http, tasks.sender, ctx.world);
  }

  void handle(packages::GameId game) {
    GameEntry& entry = game_entry_mut(library(), game);
    // "Try again": the failure is dropped and the press acts on what the status is now.
    if (entry.status && std::holds_alternative<game_status::Failed>(*entry.status)) {
      lib.mark_changed();
      entry.status.reset();
      refresh_game_status(library());
    }
    // Checking, Downloading, Installing and Running offer nothing; Failed was replaced above.
    const GameStatus status = status_or_checking(game_entry(library(), game));
    // All tests look at the copy taken above, so an action that changes the status cannot set off
    // a second one: after download() the entry says Downloading, but `status` still holds
    // NotInstalled.
    if (std::holds_alternative<game_status::Unavailable>(status)) refetch();
    if (std::holds_alternative<game_status::NotInstalled>(status)) download(game, false);
    if (std::holds_alternative<game_status::UpdateAvailable>(status)) download(game, true);
    if (std::holds_alternative<game_status::ReadyToInstall>(status)) install(game);
    if (std::holds_alternative<game_status::Installed>(status)) request_launch(game);
    if (std::holds_alternative<game_status::LauncherUpdateRequired>(status)) update_launcher();
  }
};

}  // namespace

void handle_game_actions(engine::SystemContext& ctx) {
  auto requests = ctx.events<GameActionRequest>();
  if (requests.empty()) return;
  std::vector<packages::GameId> games;
  while (const auto* r = requests.next()) games.push_back(r->game);
  auto library = ctx.resource_mut<GameLibrary>();
  const auto* tasks = ctx.resource<packages::GameTasks>();
  const auto* config = ctx.resource<shell::LauncherConfig>();
  // The presses have been read by now, so they are dropped, not kept for a later frame, when a
  // resource is missing.
  if (!library || !tasks || !config) return;
  ActionContext actions{ctx, library, *tasks, *config, ctx.resource<PendingLaunch>() != nullptr};
  for (packages::GameId game : games) actions.handle(game);
}

}  // namespace orvix::launcher::library
