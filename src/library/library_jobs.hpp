// Starting the library's worker threads: the manifest fetch, the download, the installation and
// the launcher's self-update, each on a detached thread with its own clone of the queue's sender.
// Owns the starters and the settings they pass on; the jobs themselves live in their modules.
#pragma once

#include <filesystem>
#include <functional>

#include "orvix/engine/ecs/app.hpp"
#include "src/shell/config.hpp"
#include "src/packages/self_update.hpp"
#include "src/packages/game_task.hpp"
#include "src/packages/package_download.hpp"
#include "src/packages/package_install.hpp"

namespace orvix::launcher::library {

/// Resource, optional: the workers' settings. Absent in the launcher (every job uses its
/// defaults); tests insert it to trust their own CA or use their own folders.
struct LibraryJobSettings {
  net::HttpsClientOptions manifest_client;
  packages::DownloadSettings download;
  packages::InstallSettings install;
  packages::SelfUpdateSettings self_update;
};

/// Runs `body` on a new detached thread; a thread that cannot start ends the program with
/// "failed to spawn thread".
void spawn_worker(std::function<void()> body);

/// How many threads started by `spawn_worker` have not finished their body yet. The launcher
/// never waits for them (its exit does not return through static destructors); a test that
/// ends its process normally waits for zero, so no worker outlives the libraries it uses.
int running_library_workers();

/// The manifest fetch thread's body: `fetch_manifest`, then one `ManifestFetched`.
void manifest_fetch_thread(std::string url, bool allow_http, packages::GameTaskSender sender,
                           net::HttpsClientOptions client);

/// Starts a manifest fetch of `config.manifest_url`.
void spawn_manifest_fetch(const shell::LauncherConfig& config, const packages::GameTasks& tasks,
                          const engine::World& world);
/// Starts the installation of `package` for `release`.
void spawn_install_thread(std::filesystem::path package, packages::Release release,
                          packages::GameTaskSender sender, const engine::World& world);
/// Starts the download of `release`.
void spawn_download_thread(packages::Release release, bool allow_http, packages::GameTaskSender sender,
                           const engine::World& world);
/// Starts the launcher's self-update to `release`.
void spawn_launcher_update(packages::Release release, bool allow_http, packages::GameTaskSender sender,
                           const engine::World& world);

/// The monotonic time of the application's clock (its `ClockSource`, else the system's).
engine::Nanos monotonic_now(const engine::World& world);

}  // namespace orvix::launcher::library
