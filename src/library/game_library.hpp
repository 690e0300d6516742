// The game library's model: what the launcher knows about the game it serves and about its own
// update (`GameLibrary`, `GameEntry`, `GameStatus`, `LauncherUpdateState`), the library's events
// and the pending-launch marker. Owns the shapes and the lookups; the derivation of a status,
// the periodic checks and the actions belong to the library's systems.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "src/base/result.hpp"
#include "src/locale/locale.hpp"
#include "src/packages/game_id.hpp"
#include "src/packages/installed_info.hpp"
#include "src/packages/release.hpp"

namespace orvix::launcher::library {

/// A failure as the panel shows it. The workers report messages (`base::Error`), never texts,
/// so the failure is kept as its message and translated where it is shown, in the screen's
/// language of that frame: it follows every later language switch, and so do the messages among
/// its arguments (`base::nested`).
struct PanelText {
  /// The message, translated where the text is shown; none for a text that was not made from
  /// one, which is shown as it is.
  std::optional<base::Error> message;
  /// The text as it was made; shown where there is no message.
  std::string text;

  PanelText() = default;
  PanelText(std::string made) : text(std::move(made)) {}  // NOLINT: a plain text is shown as it is
  PanelText(const char* made) : text(made) {}             // NOLINT
  explicit PanelText(base::Error from) : message(std::move(from)) {}
  /// The text in `language`.
  [[nodiscard]] std::string in(locale::Language language) const;
  friend bool operator==(const PanelText&, const PanelText&) = default;
};

/// The variants of `GameStatus`, in declaration order.
namespace game_status {
/// The first manifest answer is awaited.
struct Checking {
  friend bool operator==(const Checking&, const Checking&) = default;
};
/// No release is known for the game (or the manifest could not be read).
struct Unavailable {
  friend bool operator==(const Unavailable&, const Unavailable&) = default;
};
/// A release is published and nothing is installed.
struct NotInstalled {
  friend bool operator==(const NotInstalled&, const NotInstalled&) = default;
};
/// The package download is under way.
struct Downloading {
  /// 0.0 to 1.0.
  float progress = 0.0F;
  friend bool operator==(const Downloading&, const Downloading&) = default;
};
/// A verified package waits for installation.
struct ReadyToInstall {
  friend bool operator==(const ReadyToInstall&, const ReadyToInstall&) = default;
};
/// The installation is under way.
struct Installing {
  friend bool operator==(const Installing&, const Installing&) = default;
};
/// The game can be played.
struct Installed {
  friend bool operator==(const Installed&, const Installed&) = default;
};
/// The installed version or architecture differs from the published release.
struct UpdateAvailable {
  friend bool operator==(const UpdateAvailable&, const UpdateAvailable&) = default;
};
/// The game client started by the launcher is alive.
struct Running {
  friend bool operator==(const Running&, const Running&) = default;
};
/// A download, installation or launch failed.
struct Failed {
  PanelText message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
/// The launcher must update itself before the game can be played.
struct LauncherUpdateRequired {
  friend bool operator==(const LauncherUpdateRequired&, const LauncherUpdateRequired&) = default;
};
}  // namespace game_status

/// A game's status as the panel shows it; the alternatives' order is the declaration order.
using GameStatus =
    std::variant<game_status::Checking, game_status::Unavailable, game_status::NotInstalled,
                 game_status::Downloading, game_status::ReadyToInstall, game_status::Installing,
                 game_status::Installed, game_status::UpdateAvailable, game_status::Running,
                 game_status::Failed, game_status::LauncherUpdateRequired>;

/// The variants of `LauncherUpdateState`, in declaration order.
namespace launcher_update {
struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Downloading {
  /// 0.0 to 1.0.
  float progress = 0.0F;
  friend bool operator==(const Downloading&, const Downloading&) = default;
};
/// The new launcher is staged and the launcher is exiting so that the swap script replaces it.
struct Restarting {
  friend bool operator==(const Restarting&, const Restarting&) = default;
};
struct Failed {
  PanelText message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace launcher_update

/// Progress of the launcher's self-update; nothing sets it back to `Idle`.
using LauncherUpdateState = std::variant<launcher_update::Idle, launcher_update::Downloading,
                                         launcher_update::Restarting, launcher_update::Failed>;

/// A local development client, only ever set under the development switch.
struct DevBuild {
  /// The development client folder joined with "target", "debug" and "vantorel-client".
  std::filesystem::path exe_path;
  /// The development client folder itself.
  std::filesystem::path work_dir;
  friend bool operator==(const DevBuild&, const DevBuild&) = default;
};

/// The game client the launcher started. The launch owns the descriptor and closes it when it
/// reaps the child.
struct RunningGame {
  int pid = 0;
  /// The process file descriptor, or -1 where the kernel gave none.
  int pidfd = -1;
  friend bool operator==(const RunningGame&, const RunningGame&) = default;
};

/// One game's record.
struct GameEntry {
  /// The installed game's record; none when the game is not installed.
  std::optional<packages::InstalledInfo> installed;
  /// The game's published release from the last applied manifest.
  std::optional<packages::Release> remote;
  /// A downloaded and verified package waiting for installation.
  std::optional<std::filesystem::path> pending_package;
  std::optional<DevBuild> dev_build;
  /// None until first computed; read as `Checking` while none.
  std::optional<GameStatus> status;
  std::optional<RunningGame> running;
  /// The game server last reported maintenance.
  bool maintenance = false;
  /// The current download was started as an update, so its installation follows by itself.
  bool updating = false;
  friend bool operator==(const GameEntry&, const GameEntry&) = default;
};

/// The game library (resource). Written only by the library's systems, on the main thread.
struct GameLibrary {
  /// Error of the last failed manifest fetch that was not a periodic refresh.
  std::optional<PanelText> manifest_error;
  /// The launcher's own release from the last applied manifest.
  std::optional<packages::Release> launcher_release;
  /// The content version from the last applied manifest (the screen's version chip).
  std::optional<std::string> bundle_version;
  LauncherUpdateState launcher_update;
  /// Exactly one entry per `GameId`, from construction on.
  std::unordered_map<packages::GameId, GameEntry> entries = one_entry_per_game();
  /// A manifest fetch that is not a periodic refresh is awaited.
  bool checking = true;
  /// A periodic manifest refresh is in flight.
  bool refreshing = false;
  friend bool operator==(const GameLibrary&, const GameLibrary&) = default;

  /// An empty entry (nothing installed, no status) for every game.
  static std::unordered_map<packages::GameId, GameEntry> one_entry_per_game() {
    std::unordered_map<packages::GameId, GameEntry> entries;
    for (packages::GameId id : packages::k_all_games) entries.emplace(id, GameEntry{});
    return entries;
  }
};

/// The entry of `game`; every game has one, so a missing entry is a programming error that
/// aborts ("no entry found for key").
const GameEntry& game_entry(const GameLibrary& library, packages::GameId game);
/// Write access to the entry of `game`; aborts on a missing entry ("todo GameId tem entrada").
GameEntry& game_entry_mut(GameLibrary& library, packages::GameId game);

/// The entry's status, an absent one read as `Checking`.
inline GameStatus status_or_checking(const GameEntry& entry) {
  return entry.status.value_or(GameStatus{game_status::Checking{}});
}

/// The game panel's status line in the current language (empty where the status gives none).
std::string game_status_text(const GameLibrary& library, packages::GameId game);
/// The same in `language` (the screen passes the language of `CurrentLanguage`).
std::string game_status_text(const GameLibrary& library, packages::GameId game, locale::Language language);

/// Present while a "play" press waits for the session to be confirmed with the server.
struct PendingLaunch {};

/// The game panel's action button was pressed for `game`.
struct GameActionRequest {
  packages::GameId game = packages::GameId::Vantorel;
};
/// A sign-in or a session resume succeeded.
struct SessionReady {};
/// The close prompt asked to end every session and exit.
struct EndSessionAndExit {};

}  // namespace orvix::launcher::library
