// The device-info plugin: starts the fingerprint collector once at start-up and captures the
// renderer's backend and adapter name once the window has one. Does not probe the system or
// prepare the device report (device_info.hpp, device_info_store.hpp).
#pragma once

#include <optional>

#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/platform/window.hpp"
#include "src/session/device_info_store.hpp"

namespace orvix::launcher::session {

/// Registers `spawn_collector` (start-up) and `capture_render_adapter` (update), without
/// ordering constraints or run conditions. Inserts no resource: the store is process-wide.
struct DeviceInfoPlugin {
  void build(engine::App& app);
};

/// Start-up system: starts the detached "device-info" collector thread (see
/// `start_device_info_collector`).
void spawn_collector(engine::SystemContext& ctx);

/// Update system: in the first frame in which the renderer names an adapter, stores its
/// backend and name in `DeviceInfoSlot`, then never again (a per-system flag).
void capture_render_adapter(engine::SystemContext& ctx);

/// The renderer's backend variant and adapter name as the device report names them: an OpenGL
/// renderer gives "Gl" with the GL_RENDERER text; a renderer without an adapter (SDL's software
/// renderer) or of an unknown kind gives nothing.
[[nodiscard]] std::optional<RenderAdapter> render_adapter_from(const engine::platform::RendererInfo& info);

}  // namespace orvix::launcher::session
