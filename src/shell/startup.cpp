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
// thread could run.
void refuse_data_folder(const std::string& reason) {
  orvix::log::get("orvix_launcher::core::paths")->error("Launcher data folder refused: {}", reason);
  const std::string line = notice_line(
      "Orvix Launcher",
      "Cannot use the launcher's data folder (" + reason +
          "). Without a home folder it lies in the temporary folder, where other users can create it "
          "first. Set HOME or XDG_DATA_HOME to a folder of your own and start the launcher again.",
      NoticeLevel::Error);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

StartupOutcome run_startup_steps(int argc, char** argv) {
  // Arguments are kept as the bytes given, so a re-launch passes them on unchanged.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (handle_uninstall_flag(arguments)) return StartupOutcome::ExitSuccess;

  (void)install_and_relaunch(current_folders(), arguments);

  const Folders folders = current_folders();
  // In the temporary-folder fallback the folder must be ours (mode 0700) before a file in it is
  // opened. One that another user could have planted is not used at all, the lock included: the
  // launcher says why and ends, as it does when the lock cannot be taken.
  if (folders.temporary_fallback) {
    if (auto prepared = prepare_launcher_data_dir(folders); !prepared) {
      refuse_data_folder(prepared.error());
      return StartupOutcome::ExitDataFolderRefused;
    }
  }
  if (!acquire_instance_lock(lock_file_path(k_instance_lock_name), folders.temporary_fallback))
    return StartupOutcome::ExitAlreadyRunning;

  const auto executable = current_executable_path();
  std::optional<std::filesystem::path> folder;
  if (executable && executable->has_parent_path()) folder = executable->parent_path();
  (void)load_config_file(folder);

  // The configuration file may have moved the data folder, so the folders are computed again.
  if (executable) write_launcher_path_record(current_folders(), *executable);
  return StartupOutcome::RunApplication;
}

}  // namespace orvix::launcher::shell
