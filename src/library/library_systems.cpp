/*
 * Keeps the library in step with the manifest, the workers, the game server and the disk. Systems
 * start work on threads when a due time passes, and poll_game_tasks later applies the answers to
 * GameLibrary on the application's side through TaskHandler. The `checking` and `refreshing` flags
 * link a request to its answer: they block a second fetch meanwhile and tell apply_manifest which
 * kind of fetch has ended. Statuses are mostly derived again after the facts change, so the facts
 * have to be written first.
 */
#include "src/library/library_systems.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "orvix/engine/log.hpp"
#include "src/base/small_files.hpp"
#include "src/base/text.hpp"
#include "src/library/client_notices.hpp"
#include "src/library/game_client_probe.hpp"
#include "src/library/library_jobs.hpp"
#include "src/library/library_status.hpp"
#include "src/library/server_status.hpp"
#include "src/locale/locale.hpp"
#include "src/packages/installed_record.hpp"
#include "src/packages/self_update.hpp"
#include "src/shell/config.hpp"
#include "src/shell/notify.hpp"

namespace orvix::launcher::library {

namespace {

namespace fs = std::filesystem;
using engine::Nanos;
using std::chrono::seconds;

constexpr packages::GameId k_game = packages::GameId::Vantorel;

auto log() { return orvix::log::get(k_games_log_target); }

template <class T>
bool holds(const std::optional<GameStatus>& status) {
  return status && std::holds_alternative<T>(*status);
}

// Tells whether a download, an installation, a waiting package or a launcher update depends on the
// current manifest data. A failed launcher update counts as busy too, since it is not Idle.
bool is_busy(const GameLibrary& library, const GameEntry& entry) {
  return entry.pending_package || holds<game_status::Downloading>(entry.status) ||
         holds<game_status::Installing>(entry.status) ||
         !std::holds_alternative<launcher_update::Idle>(library.launcher_update);
}

// The one-line report of a swap that failed after the previous run; its marker is deleted so
// that it is told only once.
void report_failed_swap(engine::Mut<GameLibrary>& library) {
  const fs::path marker = packages::swap_failed_marker_path();
  auto text = base::read_small_file(marker, 4096);
  if (!text) return;
  std::error_code ec;
  // The error code overload keeps a failed delete from throwing at start-up; the marker would then
  // be reported again on the next run.
  fs::remove(marker, ec);
  const std::string code(base::trim_white_space(*text));
  log()->warn("The previous launcher update could not replace the launcher files (code {})", code);
  base::Error message("launcher-update-error-swap", {{"code", code}});
  shell::notify_user(locale::translate("dialog-error"), locale::translate(message),
                     shell::NoticeLevel::Error);
  // While this Failed value stays, the launcher update is not Idle, so periodic manifest refreshes
  // are skipped.
  library->launcher_update = launcher_update::Failed{PanelText(std::move(message))};
}

// Handles the answers of both the start-up and the periodic fetch. The start-up answer is always
// applied, failure included; a periodic one may only improve what is known, so its failure or bad
// timing leaves the previous data in place.
void apply_manifest(engine::Mut<GameLibrary>& lib, const packages::ManifestFetched& fetched) {
  lib.mark_changed();
  GameLibrary& library = lib.bypass_change_detection();
  // This must be read before the flags are cleared, because it decides how the answer is treated
  // below.
  const bool periodic = library.refreshing;
  library.checking = false;
  library.refreshing = false;
  GameEntry& entry = game_entry_mut(library, k_game);
  if (periodic && !fetched.result) {
    log()->warn("Manifest refresh failed: {}", locale::translate(fetched.result.error()));
    return;
  }
  // A download may have started while the fetch was under way. DownloadFinished installs with
  // entry.remote, so replacing the release now could pair the downloaded package with a different
  // one.
  if (periodic && is_busy(library, entry)) return;
  if (!fetched.result) {
    log()->warn("Manifest unavailable: {}", locale::translate(fetched.result.error()));
    // The error is stored before the refresh because the derivation reads it: an installed game
    // without a known release becomes Unavailable instead of Installed.
    library.manifest_error = PanelText(fetched.result.error());
    refresh_game_status(library);
    return;
  }
  const packages::ManifestData& data = *fetched.result;
  library.manifest_error.reset();
  // Clearing first means a game that the new manifest no longer lists does not keep its old
  // release.
  entry.remote.reset();
  // The main slug is tried first, and the alternative one counts only if the first is not found.
  for (std::string_view key : {packages::game_slug(k_game), packages::game_alt_slug(k_game)}) {
    if (auto it = data.releases.find(std::string(key)); it != data.releases.end()) {
      entry.remote = it->second;
      break;
    }
  }
  library.launcher_release = data.launcher;
  library.bundle_version = data.bundle_version;
  if (launcher_update_available(library)) {
    log()->info("launcher update available: {} (running {})",
                library.launcher_release ? library.launcher_release->version : std::string("?"),
                shell::k_launcher_version);
  }
  refresh_game_status(library);
}

// Visitor for worker messages, built for one drain of the queue. Its library() accessor bypasses
// change detection, so each handler must call mark_changed itself when it alters something;
// messages that are ignored then leave the library unmarked.
struct TaskHandler {
  engine::SystemContext& ctx;
  engine::Mut<GameLibrary>& lib;
  const packages::GameTasks& tasks;

  GameLibrary& library() { return lib.bypass_change_detection(); }
  GameEntry& entry(packages::GameId game) { return game_entry_mut(library(), game); }

  void operator()(const packages::ManifestFetched& m) { apply_manifest(lib, m); }
  void operator()(const packages::DownloadProgress& p) {
    // Progress counts only while the entry is Downloading, so a late message cannot overwrite a
    // finished or failed status.
    if (!holds<game_status::Downloading>(entry(p.game).status)) return;
    lib.mark_changed();
    entry(p.game).status = game_status::Downloading{p.progress};
  }
  void operator()(const packages::DownloadFinished& d) {
    GameEntry& e = entry(d.game);
    lib.mark_changed();
    if (!d.result) {
      log()->warn("{} download failed: {}", packages::game_slug(d.game), locale::translate(d.result.error()));
      // Cleared so that a later plain download is not installed automatically as if it were an
      // update.
      e.updating = false;
      e.status = game_status::Failed{PanelText(d.result.error())};
      return;
    }
    log()->info("{} downloaded and verified: {}", packages::game_slug(d.game), d.result->string());
    // Stored before the branches, so the package is still on record if the installation has to
    // wait or fails.
    e.pending_package = *d.result;
    // An update continues straight into installation, whereas a first download stops at
    // ReadyToInstall. If the client is running, the update stops there as well and the user is
    // asked to close the game.
    if (e.updating && e.remote) {
      if (game_client_running()) {
        notify_close_game_to_update();
        e.status = game_status::ReadyToInstall{};
      } else {
        // The status is set before the worker starts, so a refresh in between keeps Installing.
        e.status = game_status::Installing{};
        spawn_install_thread(*d.result, *e.remote, tasks.sender, ctx.world);
      }
      return;
    }
    e.status = game_status::ReadyToInstall{};
  }
  void operator()(const packages::InstallFinished& i) {
    GameEntry& e = entry(i.game);
    lib.mark_changed();
    e.updating = false;
    if (!i.result) {
      log()->warn("{} install failed: {}", packages::game_slug(i.game), locale::translate(i.result.error()));
      // A half-written installation must show as not installed.
      e.installed = packages::read_installed_info();
      // pending_package is kept, so the next derived status is ReadyToInstall unless a launcher
      // update outranks it.
      e.status = game_status::Failed{PanelText(i.result.error())};
      return;
    }
    log()->info("{} {} installed", packages::game_slug(i.game), i.result->version);
    // Both resets are needed before the refresh: a remaining package would derive ReadyToInstall,
    // and a remaining Installing status would be kept as it is.
    e.pending_package.reset();
    e.installed = *i.result;
    e.status.reset();
    refresh_game_status(library());
  }
  void operator()(const packages::ServerStatus& s) {
    GameEntry& e = entry(s.game);
    // The poll repeats every 30 seconds, so an unchanged answer must not log or mark the library.
    if (e.maintenance == s.maintenance) return;
    log()->info("{}: maintenance {}", packages::game_slug(s.game), s.maintenance ? "on" : "off");
    lib.mark_changed();
    e.maintenance = s.maintenance;
  }
  void operator()(const packages::LauncherUpdateProgress& p) {
    // Late progress must not replace Failed or Restarting.
    if (!std::holds_alternative<launcher_update::Downloading>(library().launcher_update)) return;
    lib.mark_changed();
    library().launcher_update = launcher_update::Downloading{p.progress};
  }
  void operator()(const packages::LauncherUpdateFinished& f) {
    lib.mark_changed();
    if (!f.result) {
      log()->warn("Launcher update failed: {}", locale::translate(f.result.error()));
      library().launcher_update = launcher_update::Failed{PanelText(f.result.error())};
      return;
    }
    log()->info("Launcher update staged — exiting so that the swap script can replace the launcher");
    library().launcher_update = launcher_update::Restarting{};
    ctx.send(engine::AppExit{});
  }
};

// A due time kept by one system: the first check is due at once.
struct DueTime {
  std::optional<Nanos> next;
  // With `next` at 30 s, a call at 29 s is not due and one at 30 s is.
  bool due(Nanos now) const { return !next || now >= *next; }
};

}  // namespace

void start_manifest_fetch(engine::SystemContext& ctx) {
  const auto* config = ctx.resource<shell::LauncherConfig>();
  const auto* tasks = ctx.resource<packages::GameTasks>();
  auto library = ctx.resource_mut<GameLibrary>();
  if (!config || !tasks || !library) return;
  if (config->dev_mode) {
    GameLibrary& lib = library.write();
    // No fetch is started in development mode, so no answer would ever clear `checking`, and a
    // game without a local build would stay at Checking.
    lib.checking = false;
    lib.manifest_error.reset();
    if (config->dev_client_dir) {
      DevBuild dev{*config->dev_client_dir / "target" / "debug" / "vantorel-client", *config->dev_client_dir};
      log()->info("DEV: {} opens the local build {}", packages::game_slug(k_game), dev.exe_path.string());
      // Set before the refresh below, which then derives Installed whatever the disk or manifest
      // says.
      game_entry_mut(lib, k_game).dev_build = std::move(dev);
    }
    refresh_game_status(lib);
    return;
  }
  report_failed_swap(library);
  spawn_manifest_fetch(*config, *tasks, ctx.world);
}

void register_installed_games(engine::SystemContext& /*ctx*/) {}

// Applies the whole queue in one frame, in the order received. try_recv does not wait, so an empty
// queue costs the frame almost nothing. The mutex is held while the handlers run, so they must not
// lock the receiver again.
void poll_game_tasks(engine::SystemContext& ctx) {
  const auto* tasks = ctx.resource<packages::GameTasks>();
  auto library = ctx.resource_mut<GameLibrary>();
  if (!tasks || !library || !tasks->receiver) return;
  std::lock_guard lock(tasks->receiver->mutex);
  TaskHandler handler{ctx, library, *tasks};
  while (auto task = tasks->receiver->receiver.try_recv()) std::visit(handler, *task);
}

void refresh_manifest_periodically(engine::SystemContext& ctx) {
  const auto* config = ctx.resource<shell::LauncherConfig>();
  const auto* tasks = ctx.resource<packages::GameTasks>();
  auto library = ctx.resource_mut<GameLibrary>();
  if (!config || !tasks || !library) return;
  const GameLibrary& lib = library.get();
  if (config->dev_mode || lib.checking || lib.refreshing) return;
  auto& due = ctx.local<DueTime>();
  const Nanos now = monotonic_now(ctx.world);
  // The first pass only starts the timer, because the start-up fetch has just been answered. If
  // that happens at 5 s, the first refresh is tried at 125 s.
  if (!due.next) {
    due.next = now + seconds(k_manifest_refresh_secs);
    return;
  }
  if (now < *due.next) return;
  // Moved on before the skip test, so a skipped refresh waits another full 120 seconds instead of
  // being tried again on the next frame.
  due.next = now + seconds(k_manifest_refresh_secs);
  const GameEntry& entry = game_entry(lib, k_game);
  // States in which new manifest data could disturb work in progress or replace a failure still on
  // display. A Running game does not prevent the refresh.
  const bool skip =
      entry.pending_package || !entry.status || holds<game_status::Checking>(entry.status) ||
      holds<game_status::Downloading>(entry.status) || holds<game_status::ReadyToInstall>(entry.status) ||
      holds<game_status::Installing>(entry.status) || holds<game_status::Failed>(entry.status) ||
      !std::holds_alternative<launcher_update::Idle>(lib.launcher_update);
  if (skip) return;
  // Set before the worker starts: it blocks a second fetch and marks the coming answer as
  // periodic.
  library->refreshing = true;
  spawn_manifest_fetch(*config, *tasks, ctx.world);
}

void poll_server_status(engine::SystemContext& ctx) {
  struct Local {
    DueTime due;
    // Shared ownership, because the detached worker may still hold the flag after this system's
    // local state is gone.
    std::shared_ptr<std::atomic<bool>> in_flight = std::make_shared<std::atomic<bool>>(false);
  };
  if (!ctx.resource<shell::LauncherConfig>()) return;
  const auto* server = ctx.resource<shell::ServerConfig>();
  const auto* tasks = ctx.resource<packages::GameTasks>();
  if (!server || !tasks) return;
  auto& local = ctx.local<Local>();
  const Nanos now = monotonic_now(ctx.world);
  if (!local.due.due(now)) return;
  // Tested before the due time moves, so a slow poll delays the next one only as long as needed:
  // started at 0 s and finished at 34 s, it is followed by another at 34 s, not 60 s.
  if (local.in_flight->load()) return;
  local.due.next = now + seconds(k_server_status_secs);
  const std::string host(base::trim_white_space(server->host));
  if (host.empty()) return;
  // Raised before the spawn; set afterwards, it could overwrite the worker's own reset and block
  // later polls for good.
  local.in_flight->store(true);
  std::vector<library::StatusTarget> targets{{k_game, host, server->port}};
  spawn_worker([targets = std::move(targets), sender = tasks->sender, flag = local.in_flight]() mutable {
    library::server_status_worker(std::move(targets), std::move(sender), std::move(flag));
  });
}

// Notices when the installed record disappears from disk while the launcher runs. It reads the
// disk at most once every two seconds, beginning with the first frame.
void detect_removed_games(engine::SystemContext& ctx) {
  auto library = ctx.resource_mut<GameLibrary>();
  if (!library) return;
  auto& due = ctx.local<DueTime>();
  const Nanos now = monotonic_now(ctx.world);
  if (!due.due(now)) return;
  due.next = now + seconds(k_removed_check_secs);
  const GameEntry& entry = game_entry(library.get(), k_game);
  // A development build does not depend on the record, and the record may be changing during a
  // download or installation, so its absence proves nothing in these states. A Failed status is
  // not excluded and gives way to the derived one if the record is gone.
  if (!entry.installed || entry.dev_build || entry.running || holds<game_status::Downloading>(entry.status) ||
      holds<game_status::ReadyToInstall>(entry.status) || holds<game_status::Installing>(entry.status) ||
      holds<game_status::Running>(entry.status)) {
    return;
  }
  if (packages::read_installed_info()) return;
  log()->info("{} is no longer installed", packages::game_slug(k_game));
  // Write access comes after the disk check, so the usual case of a record still present does not
  // mark the library as changed.
  GameLibrary& lib = library.write();
  GameEntry& e = game_entry_mut(lib, k_game);
  e.installed.reset();
  e.status.reset();
  // With a release known from the manifest and no package or launcher update pending, this gives
  // NotInstalled.
  refresh_game_status(lib);
}

}  // namespace orvix::launcher::library
