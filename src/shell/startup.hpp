// The start-up steps before the window exists: the command line, the self-installation and
// re-launch, the single-instance lock, the configuration file and the launcher-path record.
// Does not build the application (main does).
#pragma once

namespace orvix::launcher::shell {

/// What the process does after the steps before the window.
enum class StartupOutcome {
  /// Build and run the application.
  RunApplication,
  /// End at once with status 0 (the command line asked for nothing else).
  ExitSuccess,
  /// End at once with status 1 and no output: another instance runs.
  ExitAlreadyRunning,
  /// End at once with status 1 after an error notice: the data folder or the game folder in the
  /// temporary folder belongs to another user or others can write to it (or to the temporary
  /// folder, which lacks the sticky bit), so nothing in it is used.
  ExitDataFolderRefused,
};

/// Runs the steps in their fixed order on the main thread, before any other thread exists.
/// May replace the process image with the installed copy and never return.
StartupOutcome run_startup_steps(int argc, char** argv);

}  // namespace orvix::launcher::shell
