// Self-installation: the launcher's own copy in the data folder ("launcher"), its version file,
// the recursive copy, the launcher's desktop entry and the re-launch into the installed copy.
// Does not decide the folders (paths.hpp) nor update an installed copy (the self-updater does).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/expected.hpp"
#include "src/shell/paths.hpp"
#include "src/base/small_files.hpp"

namespace orvix::launcher::shell {

/// A failure of an install step, as text for the log ("<path>: <reason>").
using InstallResult = orvix::Expected<orvix::Ok, std::string>;

/// The installed executable's file name inside the install folder.
inline constexpr std::string_view k_installed_executable_name = "orvix-launcher";
/// The version file's name inside the install folder.
inline constexpr std::string_view k_version_file_name = "version";
/// The icon an AppImage carries at the top of its contents, and its name in the install folder.
inline constexpr std::string_view k_icon_file_name = "orvix-launcher.png";
/// Folders deeper than this below the copied folder are neither created nor copied.
inline constexpr unsigned k_copy_depth_limit = 8;

/// The install folder: "launcher" in the launcher data folder.
std::filesystem::path install_dir_of(const Folders& folders);

/// The version in `folder`'s version file, trimmed: valid UTF-8 of 1 to 32 bytes after trimming.
/// Nothing when the file is missing, unreadable or not acceptable.
std::optional<std::string> read_version_file(const std::filesystem::path& folder);

/// Writes the built-in version into `folder`'s version file, without a line end, through
/// "version.new" created afresh and a rename: nothing standing at either name (a link, a second
/// name of a file elsewhere) is written through.
InstallResult write_version_file(const std::filesystem::path& folder);

/// Copies the regular files and folders of `from` into `to` (symbolic links and special files are
/// skipped), each file through "<name>.new" created afresh and a rename; the top-level
/// "orvix-launcher" gets mode 0755, every other file 0644. Below `to`, whatever stands where a
/// folder belongs and is not one (a link included) is replaced, never followed. Stops at the
/// first error.
InstallResult copy_dir_recursive(const std::filesystem::path& from, const std::filesystem::path& to,
                                 unsigned depth);

/// When `install_dir` is missing and the self-update's ".<name>.swap-old" stands beside it (a
/// kill or power loss between the swap's two renames), renames that folder back. True when it did.
bool restore_interrupted_swap(const std::filesystem::path& install_dir);

/// Succeeds when `path` itself (not followed) is a folder or, with `regular_file`, a regular file,
/// owned by this user and not writable by group or others.
InstallResult check_private(const std::filesystem::path& path, bool regular_file);

/// Makes sure the launcher data folder exists and, when it is the temporary-folder fallback, is
/// private to this user (created with mode 0700) in a temporary folder that is trusted: a folder
/// that already stands (never created here, never a link), and that, like every folder above
/// it, belongs to root or to this user and has the sticky bit when others can write to it.
/// Outside the fallback it only creates the folder.
InstallResult prepare_launcher_data_dir(const Folders& folders);

/// In the temporary-folder fallback, makes sure "Brennacor" and the game root in it are private
/// folders of this user (each created with mode 0700), under the same rule for the temporary
/// folder. Does nothing outside the fallback, where the installer creates the game root.
InstallResult prepare_game_root_dir(const Folders& folders);

/// True when `inner` (made absolute and canonical as far as it exists) is `outer` or lies in it.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

/// Writes the launcher's menu entry "applications/orvix-launcher.desktop" in the user data
/// folder, copying the AppImage's icon first when APPDIR is set. Failures are ignored; an entry
/// that cannot be expressed is skipped with a warning.
void write_launcher_desktop_entry(const Folders& folders, const std::filesystem::path& install_dir);

/// How the self-installation step ended when this process goes on as itself.
enum class InstallOutcome {
  /// The process runs from the install folder; the version file was refreshed.
  RunningInstalled,
  /// The executable's path could not be determined or resolved: nothing was tried.
  NoExecutable,
  /// The copy failed or was refused (logged).
  InstallFailed,
  /// The installed copy could not be started (logged).
  RelaunchFailed,
};

/// Start-up step 2: unless running from the install folder, installs or refreshes the copy there
/// and replaces this process with it, passing `arguments` (without the program path). Returns
/// only when this process goes on as itself. Must run before any other thread exists.
InstallOutcome install_and_relaunch(const Folders& folders, const std::vector<std::string>& arguments);

}  // namespace orvix::launcher::shell
