// Game clients left running by an earlier launcher process: found under "/proc" and killed
// before the sessions are ended. Owns the scan and its matching rule; does not touch the child
// this launcher started itself (game_process.hpp does).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace orvix::launcher::library {

/// Where and as whom the scan looks; the defaults are the running launcher's.
struct StaleScanSettings {
  std::filesystem::path proc_root = "/proc";
  /// Never signalled.
  pid_t own_pid = 0;
  /// Only processes of this user count (their "/proc" entry is owned by it).
  uid_t own_uid = 0;
  static StaleScanSettings current();
};

/// SIGKILLs every process of our user whose executable is exactly `exe` inside the (canonical)
/// `game_dir`: a program of the same name elsewhere or of another user is left alone. Each is
/// signalled through a pidfd opened before the check, so a reused pid is never hit. Logs INFO
/// "Closed {} left running by a previous launcher" per kill; every failure is silent. Returns
/// the number killed.
int stop_stale_game_clients(const std::filesystem::path& game_dir, std::string_view exe,
                            const StaleScanSettings& settings = StaleScanSettings::current());

}  // namespace orvix::launcher::library
