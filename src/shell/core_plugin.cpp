#include "src/shell/core_plugin.hpp"

#include "orvix/engine/platform/window.hpp"
#include "src/shell/camera.hpp"
#include "src/session/device_info_plugin.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/shell/resources_plugin.hpp"
#include "src/shell/tray.hpp"

namespace orvix::launcher::shell {
namespace {

// The colour behind the whole interface: sRGB 0.10, 0.10, 0.12.
void set_clear_colour(orvix::engine::App& app) {
  auto canvas = app.world().resource_mut<orvix::engine::platform::Canvas>();
  if (!canvas) return;
  canvas->clear_r = 26;  // round(0.10 * 255)
  canvas->clear_g = 26;
  canvas->clear_b = 31;  // round(0.12 * 255)
}

}  // namespace

// Order: CameraPlugin, ResourcesPlugin, TrayPlugin, DeviceInfoPlugin, LocalePlugin (the last
// with the six catalogues); then the clear colour. One line per sub-plugin.
void CorePlugin::build(orvix::engine::App& app) {
  app.add_plugin(CameraPlugin{});
  app.add_plugin(ResourcesPlugin{});
  app.add_plugin(TrayPlugin{});
  app.add_plugin(session::DeviceInfoPlugin{});
  app.add_plugin(locale::LocalePlugin{});
  set_clear_colour(app);
}

}  // namespace orvix::launcher::shell
