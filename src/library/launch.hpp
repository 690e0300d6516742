// Starting the game with the confirmed session and taking it back when the game ends: the
// hand-off slot, the child process, and what the client left in the return or logout slot.
// Owns those two systems; the process plumbing is game_process.hpp, the slots handoff.hpp.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::library {

void launch_on_session_ready(engine::SystemContext& ctx);
void poll_running_games(engine::SystemContext& ctx);

}  // namespace orvix::launcher::library
