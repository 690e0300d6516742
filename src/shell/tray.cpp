#include "src/shell/tray.hpp"

#include "orvix/engine/platform/platform_plugin.hpp"

namespace orvix::launcher::shell {

namespace platform = orvix::engine::platform;

void share_event_loop_proxy(orvix::engine::SystemContext& /*ctx*/) {}

void poll_tray_clicks(orvix::engine::SystemContext& /*ctx*/) {}

void apply_window_requests(orvix::engine::SystemContext& ctx) {
  // Every request is read now, whatever happens next: none is carried over to a later frame.
  auto shows = ctx.events<ShowLauncher>();
  auto hides = ctx.events<HideToTray>();
  const bool show = !shows.empty();
  const bool hide = !hides.empty();
  shows.clear();
  hides.clear();
  if (!show && !hide) return;
  platform::WindowBackend* window = platform::primary_window(ctx.world);
  if (!window) return;
  if (show) {
    window->show();
    window->restore();
    window->raise_and_focus();
    auto tray = ctx.resource_mut<LauncherTray>();
    if (tray && tray.get().saved_window_settings) {
      if (auto pacing = ctx.resource_mut<platform::FramePacing>()) *pacing = *tray.get().saved_window_settings;
      tray->saved_window_settings.reset();
    }
    return;
  }
  // Minimised, not hidden: the window stays open where the user can find it.
  window->show();
  window->minimise();
}

void TrayPlugin::build(orvix::engine::App& app) {
  app.init_resource<LauncherTray>();
  app.add_event<HideToTray>();
  app.add_event<ShowLauncher>();
  app.add_systems(orvix::engine::stage::Startup, ORVIX_SYSTEM(share_event_loop_proxy));
  app.add_systems(orvix::engine::stage::Update,
                  orvix::engine::chain({ORVIX_SYSTEM(poll_tray_clicks), ORVIX_SYSTEM(apply_window_requests).only_on_change()}));
}

}  // namespace orvix::launcher::shell
