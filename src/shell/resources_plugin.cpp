/*
 * Gives the app its three configuration resources while it is being built; one inserted beforehand
 * is left alone, so it wins over the environment or build values.
 */
#include "src/shell/resources_plugin.hpp"

#include "src/shell/config.hpp"

namespace orvix::launcher::shell {

void ResourcesPlugin::build(orvix::engine::App& app) {
  auto& world = app.world();
  if (!world.has_resource<GameConfig>()) app.insert_resource(GameConfig::from_environment());
  if (!world.has_resource<ServerConfig>()) app.insert_resource(ServerConfig::from_environment());
  if (!world.has_resource<LauncherConfig>()) app.insert_resource(LauncherConfig::from_build());
}

}  // namespace orvix::launcher::shell
