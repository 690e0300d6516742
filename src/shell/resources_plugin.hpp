// Creates the configuration resources from the environment. Owns when they are made (at build
// time, after the configuration file was loaded); their values are config.hpp's.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::shell {

/// Inserts GameConfig, ServerConfig and LauncherConfig, each only when the app has none yet.
struct ResourcesPlugin {
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::shell
