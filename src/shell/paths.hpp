// Where the launcher keeps its files: the user data folder, the launcher's own folder, the game
// root, the lock files and the running executable. Path computations from the environment and
// the process; they create nothing (the launcher-path record lives in paths_record.hpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::launcher::shell {

/// The environment values the folder rules read; absent means unset.
struct FolderInputs {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  /// The home folder the user database gives for the current user id.
  std::optional<std::string> passwd_home;
  std::optional<std::string> tmpdir;
};

/// The launcher's folders for one set of inputs.
struct Folders {
  /// The user data folder; absent when neither XDG_DATA_HOME nor a home folder gives one.
  std::optional<std::filesystem::path> user_data;
  /// "Orvix" in the user data folder, or in the temporary folder when there is none.
  std::filesystem::path launcher_data;
  /// "Brennacor/Vantorel" in the user data folder, or in the temporary folder.
  std::filesystem::path game_root;
  /// True when the launcher data folder lies in the temporary folder, which other local users
  /// can write to: files found there are not trusted.
  bool temporary_fallback = false;
  /// The temporary folder that holds both folders in the fallback: the real path (no link, no
  /// "." or "..") of TMPDIR when it is an absolute path, else of "/tmp"; the path as given when
  /// it does not resolve. Empty outside the fallback.
  std::filesystem::path temporary;
};

/// The folder rules applied to `inputs`, without touching the environment. In the fallback the
/// temporary folder is resolved to its real path, the one look at the file system it takes.
Folders folders_from(const FolderInputs& inputs);

/// The inputs of the current process: its environment and its user database entry.
FolderInputs current_folder_inputs();

/// The folder rules applied to the current environment, computed afresh on each call until
/// `settle_folders`; from then on the settled folders.
Folders current_folders();

/// Makes `folders` the answer of every folder function for the rest of the process. Start-up
/// calls it once the configuration file has been applied and the folders have been checked, so
/// that nothing later runs in folders nobody checked. Main thread, before other threads exist.
void settle_folders(const Folders& folders);

/// The user data folder (without the temporary-folder fallback), or nothing.
std::optional<std::filesystem::path> user_data_dir();

/// The launcher's data folder; never fails.
std::filesystem::path launcher_data_dir();

/// The game's install root; never fails.
std::filesystem::path game_root_dir();

/// `name` in the lock-file folder ("locks" in the launcher data folder).
std::filesystem::path lock_file_path(std::string_view name);

/// The running executable's path as the kernel reports it; nothing when it cannot be read.
std::optional<std::filesystem::path> current_executable_path();

}  // namespace orvix::launcher::shell
