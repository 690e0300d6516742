// Window requests: `HideToTray` and `ShowLauncher` turned into changes of the primary window.
// This platform has no tray icon, so getting out of the way means minimising; the tray hooks are
// kept (and do nothing) so that the schedule has the same shape everywhere.
#pragma once

#include <optional>

#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/platform/window.hpp"

namespace orvix::launcher::shell {

/// Event: get the launcher window out of the way (it is minimised and stays visible).
struct HideToTray {};

/// Event: bring the launcher window back, restored, in front and focused.
struct ShowLauncher {};

/// Resource: the tray integration's state.
struct LauncherTray {
  /// Window update settings saved while hidden to a tray icon; nothing fills it on this platform.
  std::optional<orvix::engine::platform::FramePacing> saved_window_settings;
};

/// Start-up hook of a tray icon; nothing to share on this platform.
void share_event_loop_proxy(orvix::engine::SystemContext& ctx);

/// Per-frame hook of a tray icon; there are no clicks to poll on this platform.
void poll_tray_clicks(orvix::engine::SystemContext& ctx);

/// Applies this frame's window requests: a `ShowLauncher` shows, restores and focuses the window
/// (and wins over any `HideToTray` of the same frame); otherwise a `HideToTray` minimises it.
/// Requests of a frame without a window are dropped, never carried over.
void apply_window_requests(orvix::engine::SystemContext& ctx);

/// Registers the window requests, their events and the tray hooks.
struct TrayPlugin {
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::shell
