// Installing a downloaded package into the game folder: opening (and decrypting) it, checking
// its release record against the manifest, the "install.pending" marker, unpacking, the
// installed-game record and the game's menu entry. Owns the install job; does not download
// (package_download.hpp) or decide when to install (the library's systems do).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "src/packages/game_task.hpp"
#include "src/packages/release.hpp"
#include "src/packages/zip_archive.hpp"

namespace orvix::launcher::packages {

/// What an install thread receives.
struct PackageInstallJob {
  GameTaskSender sender;
  /// The downloaded, verified package file.
  std::filesystem::path package;
  /// The release the package belongs to.
  Release release;
};

/// What the job takes from its surroundings; the defaults are the launcher's own.
struct InstallSettings {
  /// The game folder; empty means the launcher's game folder.
  std::filesystem::path game_dir;
  /// The user data folder holding "applications"; unset asks the environment.
  std::optional<std::optional<std::filesystem::path>> user_data_dir;
  /// Wall-clock seconds since 1970 (negative before it).
  std::function<std::int64_t()> now_seconds;
  /// Removes one file; a test may make it fail.
  std::function<std::error_code(const std::filesystem::path&)> remove_file;
};

/// The components a game package's release record may name.
inline constexpr std::string_view k_game_components[] = {"vantorel", "van-torel"};

/// Checks the archive's "orvix-release.json" against `release`: its component must be one of
/// `accepted` and its arch, version and exe equal the release's. Every failure is the
/// translated "install-error-release-mismatch"; only a record that differs is logged.
Expected<Ok, base::Error> check_release_metadata(const ZipArchive& archive,
                                                 std::span<const std::string_view> accepted,
                                                 const Release& release);

/// Creates the empty marker at `path`, or empties it, and syncs its folder so that it is on disk
/// before any file of the package is; the translated "install-error-create".
Expected<Ok, base::Error> create_install_marker(const std::filesystem::path& path);

/// Writes the game's menu entry unless one exists already (never fails the caller).
void write_menu_entry(const std::filesystem::path& game_dir, const Release& release,
                      const std::optional<std::filesystem::path>& user_data_dir);

/// The body of an install thread: exactly one `InstallFinished` with the new record or the
/// translated failure.
void package_install_thread(PackageInstallJob job, InstallSettings settings = {});

}  // namespace orvix::launcher::packages
