// The game library's plugin: its resources, events and systems. Owns only their registration.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::library {

/// Registers the game library, launching and installation.
struct GamesPlugin {
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::library
