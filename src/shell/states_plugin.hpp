// Registers the launcher's two state machines with the application. Owns their registration
// only; the systems that move them belong to the sign-in flow and the game library.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::shell {

/// Registers AppState (initial `Loading`) and LoginState as its sub-state under `Launcher`
/// (default `EmailInput`).
struct StatesPlugin {
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::shell
