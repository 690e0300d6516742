#include "src/shell/startup.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "orvix/engine/log.hpp"
#include "src/shell/config_file.hpp"
#include "src/shell/game_uninstall.hpp"
#include "src/shell/instance_lock.hpp"
#include "src/shell/linux_install.hpp"
#include "src/shell/notify.hpp"
#include "src/shell/paths.hpp"
#include "src/shell/paths_record.hpp"

namespace orvix::launcher::shell {

namespace {

// Logged, and shown as a notice written at once: the process ends right after, before a notice
// thread could run. The game folder lies beside the data folder and has the same remedy, so
// both share the notice; its reason names the folder.
void refuse_folder(const char* which, const std::string& reason) {
  orvix::log::get("orvix_launcher::core::paths")->error("{} refused: {}", which, reason);
  const std::string line = notice_line(
      "Orvix Launcher",
      "Cannot use the launcher's data folder (" + reason +
          "). Without a home folder it lies in the temporary folder, where other users can create it "
          "first. Set HOME or XDG_DATA_HOME to a folder of your own and start the launcher again.",
      NoticeLevel::Error);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// In the temporary-folder fallback a folder must be ours (mode 0700) before a file in it is
// opened: one that another user could have planted is refused with the notice (false).
bool usable_in_fallback(const Folders& folders) {
  if (!folders.temporary_fallback) return true;
  if (auto prepared = prepare_launcher_data_dir(folders); !prepared) {
    refuse_folder("Launcher data folder", prepared.error());
    return false;
  }
  if (auto prepared = prepare_game_root_dir(folders); !prepared) {
    refuse_folder("Game folder", prepared.error());
    return false;
  }
  return true;
}

}  // namespace

StartupOutcome run_startup_steps(int argc, char** argv) {
  // Arguments are kept as the bytes given, so a re-launch passes them on unchanged.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (handle_uninstall_flag(arguments)) return StartupOutcome::ExitSuccess;

  (void)install_and_relaunch(current_folders(), arguments);

  const auto executable = current_executable_path();
  std::optional<std::filesystem::path> folder;
  if (executable && executable->has_parent_path()) folder = executable->parent_path();
  // Read quietly first: the folders it may set decide where the lock lies, and a second
  // launcher that finds the lock taken writes nothing. Once the lock is held it is read again
  // for its log lines; variables already set win, so that second reading changes nothing.
  (void)load_config_file(folder, true);

  // The file may have set TMPDIR, HOME or XDG_DATA_HOME where they were unset: the folders the
  // launcher runs in are computed now, checked before anything reads there (the game library
  // reads the game folder while the application is built), and kept for the rest of the run.
  // A data folder that another user could have planted is not used at all, the lock included:
  // the launcher says why and ends, as it does when the lock cannot be taken. The lock lies in
  // these folders, so two starts that disagree on the environment but end in one data folder
  // (one given TMPDIR by the file, the other by its environment) cannot both run there.
  const Folders settled = current_folders();
  if (!usable_in_fallback(settled)) return StartupOutcome::ExitDataFolderRefused;
  settle_folders(settled);
  if (!acquire_instance_lock(lock_file_path(k_instance_lock_name), settled.temporary_fallback))
    return StartupOutcome::ExitAlreadyRunning;
  (void)load_config_file(folder);
  if (executable) write_launcher_path_record(settled, *executable);
  return StartupOutcome::RunApplication;
}

}  // namespace orvix::launcher::shell
