// The installed-game record "installed.json" and the marker "install.pending" in the game
// folder: the one decision whether the game counts as installed, and the record's exact bytes.
// Owns the record format; does not install anything (package_install.hpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/packages/installed_info.hpp"
#include "orvix/expected.hpp"

namespace orvix::launcher::packages {

/// The record's file name and the marker's, in the game folder.
inline constexpr std::string_view k_installed_file = "installed.json";
inline constexpr std::string_view k_pending_file = "install.pending";
/// Where the new record is written before it replaces the old one.
inline constexpr std::string_view k_installed_temporary_file = "installed.json.tmp";

/// Reads a record: an object (any member order, `version` and `exe` required, `installed_at`
/// 0 and `arch` "x64" when missing, other members ignored, none twice) or an array of two to
/// four values in field order; the `exe` must be a bare file name. The error is the reader's.
Expected<InstalledInfo, std::string> parse_installed_info(std::string_view text);

/// The bytes of "installed.json": six lines, members in field order, no final line feed.
std::string write_installed_info(const InstalledInfo& info);

/// Replaces "installed.json" in `game_dir` with `info` so that a power loss leaves the old record
/// or the new one whole, never an empty or partial file: the bytes go to a fresh temporary file
/// beside it, are synced, renamed over the record, and the folder is synced. Whatever stands at
/// the record's name is replaced, never written through. Fails with the system's error text;
/// the old record then stays as it was.
Expected<Ok, std::string> save_installed_info(const std::filesystem::path& game_dir,
                                              const InstalledInfo& info);

/// The installed game's record in `game_dir`, or nothing (with a WARN for an interrupted
/// installation, an invalid record or a missing executable). The record is read only when it is
/// a regular file of at most 64 KiB, never through a link or from a FIFO; anything else at its
/// name counts as an invalid record. Reads the disk afresh.
std::optional<InstalledInfo> read_installed_info(const std::filesystem::path& game_dir);
/// The same for the game folder the launcher uses.
std::optional<InstalledInfo> read_installed_info();

}  // namespace orvix::launcher::packages
