// The notices that refuse an action while a game client runs (the probe itself is
// game_client_probe.hpp). Owns their wording and log lines; does not decide when they are due.
#pragma once

#include <string_view>

namespace orvix::launcher::library {

/// The log target of the game library.
inline constexpr std::string_view k_games_log_target = "orvix_launcher::games";

/// Logs and shows that a launch is refused because a game client runs.
void notify_game_already_running();
/// Logs and shows that a download or installation is refused because a game client runs.
void notify_close_game_to_update();

}  // namespace orvix::launcher::library
