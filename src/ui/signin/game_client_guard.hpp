// The refusal to sign in, register or reset a password while a game client runs: only one
// account plays per computer. Owns the guard's log line and notice; which submits ask it is
// the submits' business.
#pragma once

#include <string>

namespace orvix::launcher::ui::signin {

/// True when a game client runs; it has then logged INFO "Login blocked: a game client is
/// running on this computer" and started the "login-blocked-game-running" notice. Main thread.
[[nodiscard]] bool block_login_if_game_running();

/// Body of the short-lived thread that shows the guard's notice (information level).
void login_blocked_notice_thread(std::string title, std::string message);

}  // namespace orvix::launcher::ui::signin
