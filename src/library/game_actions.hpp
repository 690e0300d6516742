// The game panel's action button: each `GameActionRequest` becomes the one action the game's
// status offers (fetch the manifest again, download, install, confirm the session before a
// launch, or update the launcher). Owns the guards and the status changes of those actions; the
// work itself runs on the library's worker threads.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::library {

/// The privileged role code that may launch during maintenance.
inline constexpr std::string_view k_privileged_role = "Zk";

void handle_game_actions(engine::SystemContext& ctx);

}  // namespace orvix::launcher::library
