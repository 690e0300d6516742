#include "src/core/core_plugin.hpp"

#include "src/core/resources_plugin.hpp"

namespace orvix::launcher::core {

// Order: CameraPlugin, ResourcesPlugin, TrayPlugin, DeviceInfoPlugin, LocalePlugin; then the
// clear colour. One line per sub-plugin.
void CorePlugin::build(orvix::engine::App& app) {
  app.add_plugin(ResourcesPlugin{});
}

}  // namespace orvix::launcher::core
