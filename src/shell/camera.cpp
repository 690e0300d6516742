/*
 * Registers one start-up system, which spawns a single entity holding both the view and its
 * marker.
 */
#include "src/shell/camera.hpp"

namespace orvix::launcher::shell {

void setup_camera(orvix::engine::SystemContext& ctx) { ctx.commands.spawn(Camera2d{}, MainCamera{}); }

void CameraPlugin::build(orvix::engine::App& app) {
  app.add_systems(orvix::engine::stage::Startup, ORVIX_SYSTEM(setup_camera));
}

}  // namespace orvix::launcher::shell
