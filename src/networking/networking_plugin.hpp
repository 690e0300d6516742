// The server connection's plugin: the network client, its connection task and the systems that
// drain its answers. Owns only their registration.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::networking {

/// Registers the network client and the server connection's systems.
struct NetworkingPlugin {
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::networking
