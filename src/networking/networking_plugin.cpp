/*
 * Defines the plugin's build step, which leaves the app unchanged.
 */
#include "src/networking/networking_plugin.hpp"

namespace orvix::launcher::networking {

void NetworkingPlugin::build(orvix::engine::App& /*app*/) {}

}  // namespace orvix::launcher::networking
