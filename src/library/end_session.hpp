// Ending every session before the launcher exits: the game client is stopped, the slots and
// the stored and in-memory sessions are gone, and the still valid session is ended on the
// server while a waiter thread bounds how long the process lives for it.
// Owns that sequence; the waiter's loop is logout_exit.hpp, the stale-client scan stale_clients.hpp.
#pragma once

#include <functional>

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::library {

/// Present once the end-of-session sequence has started; later requests are ignored.
struct ExitAfterLogout {};

/// Resource, optional: how the logout waiter ends the process (tests record the status).
struct LogoutExitHook {
  std::function<void(int)> exit_process;
};

void end_session_and_exit(engine::SystemContext& ctx);

}  // namespace orvix::launcher::library
