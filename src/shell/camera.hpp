// The one camera through which the whole interface is drawn. Owns its entity; the drawing itself
// belongs to the framework's UI pass.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::shell {

/// Component: a two-dimensional view of the interface in the framework's default configuration
/// (the interface is laid out against the window, so it carries no settings).
struct Camera2d {};

/// Marker component of the launcher's one camera entity.
struct MainCamera {};

/// Start-up system: spawns the camera entity.
void setup_camera(orvix::engine::SystemContext& ctx);

/// Adds the camera at start-up.
struct CameraPlugin {
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::shell
