/*
 * Turns the facts in the library (installed record, manifest release, pending package, launcher
 * release) into the one status shown for a game. refresh_game_status applies the derivation to
 * each entry but leaves work in progress alone, so code that ends such work must reset the status
 * before calling it. The start-up library goes through the same path, with its entries filled
 * first.
 */
#include "src/library/library_status.hpp"

#include "orvix/engine/log.hpp"
#include "src/shell/config.hpp"
#include "src/base/version.hpp"
#include "src/library/client_notices.hpp"
#include "src/packages/installed_record.hpp"

namespace orvix::launcher::library {

namespace {

template <class T>
bool holds(const std::optional<GameStatus>& status) {
  return status && std::holds_alternative<T>(*status);
}

// The order of the tests is the priority. A required launcher update hides everything but a
// development build, and a pending package outranks both the installed record and the manifest.
GameStatus derive(const GameLibrary& library, const GameEntry& entry, packages::HostArch build) {
  using namespace game_status;
  if (launcher_update_available(library, build)) {
    if (entry.dev_build) return Installed{};
    return LauncherUpdateRequired{};
  }
  if (entry.dev_build) return Installed{};
  if (entry.pending_package) return ReadyToInstall{};
  if (!entry.installed) {
    if (entry.remote) return NotInstalled{};
    return library.checking ? GameStatus{Checking{}} : GameStatus{Unavailable{}};
  }
  // With no release known, the reason decides: still checking gives Checking, a manifest error
  // gives Unavailable, and a manifest that was read but does not list the game leaves it
  // Installed.
  if (!entry.remote) {
    if (library.checking) return Checking{};
    return library.manifest_error ? GameStatus{Unavailable{}} : GameStatus{Installed{}};
  }
  // Texts, not versions: "1.2.0" and "v1.2.0" differ on purpose.
  if (entry.installed->version == entry.remote->version && entry.installed->arch == entry.remote->arch) return Installed{};
  // Any difference counts, not just a newer version: with 1.3.0 installed and 1.2.0 in the
  // manifest, the result is still UpdateAvailable. So is the same version with another arch.
  return UpdateAvailable{};
}

}  // namespace

bool launcher_update_available(const GameLibrary& library, packages::HostArch build) {
  if (!library.launcher_release) return false;
  const packages::Release& release = *library.launcher_release;
  switch (base::compare_versions(release.version, shell::k_launcher_version)) {
    case base::VersionOrder::Newer:
      return true;
    case base::VersionOrder::Older:
      return false;
    case base::VersionOrder::NotComparable: {
      orvix::log::get(k_games_log_target)->warn("Launcher version in the manifest is unreadable: {}", release.version);
      return false;
    }
    case base::VersionOrder::Equal:
      break;
  }
  // At the same version only an x64 build swaps itself for the arm64 release; an arm64 build
  // finds its own release here and must not reinstall itself at every start.
  if (build == packages::HostArch::Arm64) return false;
  // On an x64 build at equal versions, "arm64" gives true, while "x64" and "universal" give false.
  return release.arch != "x64" && release.arch != "universal";
}

void refresh_game_status(GameLibrary& library, packages::HostArch build) {
  for (packages::GameId game : packages::k_all_games) {
    GameEntry& entry = game_entry_mut(library, game);
    if (holds<game_status::Downloading>(entry.status) || holds<game_status::Installing>(entry.status) ||
        holds<game_status::Running>(entry.status)) {
      continue;
    }
    entry.status = derive(library, entry, build);
  }
}

std::unordered_map<packages::GameId, GameEntry> build_game_entries() {
  std::unordered_map<packages::GameId, GameEntry> entries;
  for (packages::GameId game : packages::k_all_games) {
    GameEntry entry;
    // The reader takes no game argument, so each entry receives the record of the same game
    // folder.
    entry.installed = packages::read_installed_info();
    entries.emplace(game, std::move(entry));
  }
  return entries;
}

GameLibrary make_game_library() {
  GameLibrary library;
  library.entries = build_game_entries();
  refresh_game_status(library);
  return library;
}

}  // namespace orvix::launcher::library
