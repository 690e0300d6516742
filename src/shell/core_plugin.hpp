// The launcher's core plugin: gathers the camera, the configuration resources, the window
// requests, the device information and the locale. Owns only the order in which they are added.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::shell {

/// Adds the core sub-plugins in their fixed order (the locale last) and sets the clear colour.
struct CorePlugin {
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::shell
