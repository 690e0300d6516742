// The systems that keep the library current without user action: the start-up fetch (with the
// development switch and the report of a failed launcher swap), the worker messages, the
// periodic manifest refresh, the maintenance poll and the check for a removed installation.
// Owns these systems and their due times; the actions, the launch and the end of session are
// their own modules.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::library {

/// Seconds between periodic manifest refreshes.
inline constexpr int k_manifest_refresh_secs = 120;
/// Seconds between maintenance polls.
inline constexpr int k_server_status_secs = 30;
/// Seconds between checks for an installation removed behind the launcher's back.
inline constexpr int k_removed_check_secs = 2;

void start_manifest_fetch(engine::SystemContext& ctx);
/// Start-up hook of a process watcher; none exists on this platform.
void register_installed_games(engine::SystemContext& ctx);
void poll_game_tasks(engine::SystemContext& ctx);
void refresh_manifest_periodically(engine::SystemContext& ctx);
void poll_server_status(engine::SystemContext& ctx);
void detect_removed_games(engine::SystemContext& ctx);

}  // namespace orvix::launcher::library
