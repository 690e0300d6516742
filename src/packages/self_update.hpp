// The launcher's self-update: downloading and checking its own package, staging the new files
// and handing the file swap to a generated shell script that waits for the launcher to exit,
// replaces the files, restarts it and reports a failed copy through a marker file.
// Owns the self-update folder and the swap script; does not end the application (the
// library's systems do once the update is staged) nor report a failed swap at the next start.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "src/net/https_client.hpp"
#include "src/packages/game_task.hpp"
#include "src/packages/release.hpp"

namespace orvix::launcher::packages {

/// What the update thread receives.
struct LauncherUpdateJob {
  packages::GameTaskSender sender;
  /// The launcher's own release from the manifest (component "launcher").
  packages::Release release;
  bool allow_http = false;
};

/// What the update takes from its surroundings; the defaults are the launcher's own.
struct SelfUpdateSettings {
  /// A transfer that delivers fewer than one byte per second for this long is abandoned.
  std::chrono::milliseconds stall_timeout{60000};
  /// How long the swap script has to show a sign of life.
  std::chrono::milliseconds start_deadline{10000};
  /// The monotonic clock that paces progress messages.
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  /// Connection settings other than the time-outs (the trusted CA).
  net::HttpsClientOptions client;
};

/// "self_update/swap_failed" in the launcher's data folder: written by a swap script whose copy
/// failed, read and deleted at the next start.
std::filesystem::path swap_failed_marker_path();

/// The option that has the launcher put a new folder in place of the installed one (the swap
/// script's last move) and exit instead of starting:
/// "<launcher> --exchange-folders <new> <installed> <aside>".
inline constexpr std::string_view k_exchange_option = "--exchange-folders";

/// For a command line of `k_exchange_option`, exchanges the two folders in one step (renameat2
/// with RENAME_EXCHANGE); where the file system cannot exchange, renames the installed folder to
/// <aside> and the new one to the installed name, one right after the other (the installed
/// folder is renamed back when the second fails). Gives the exit status: 0 when the new folder
/// stands at the installed name, 1 when not (the installed folder in its place, or at <aside>
/// where even renaming it back failed). Nothing for any other command line.
std::optional<int> run_exchange_command(int argc, char** argv);

/// The text of "swap.sh".
std::string swap_script_text();

/// Downloads, checks and stages the launcher's release and starts the swap script; succeeds
/// once the script has shown a sign of life. `last_progress` paces the progress messages.
Expected<Ok, base::Error> run_self_update(const packages::Release& release, bool allow_http,
                                          std::optional<std::chrono::steady_clock::time_point>& last_progress,
                                          const packages::GameTaskSender& sender,
                                          const SelfUpdateSettings& settings = {});

/// The body of the update thread: `run_self_update`, then one `LauncherUpdateFinished`.
void launcher_update_thread(LauncherUpdateJob job, SelfUpdateSettings settings = {});

}  // namespace orvix::launcher::packages
