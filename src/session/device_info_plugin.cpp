/*
 * Feeds the process-wide device store from two sides: one system launches the background collector
 * at start-up, the other looks at the renderer on each update until it yields an adapter. Neither
 * waits for the other, so the store may get its two parts in either order.
 */
#include "src/session/device_info_plugin.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "orvix/engine/ecs/context.hpp"

namespace orvix::launcher::session {

namespace {

// SDL's renderer names and the backend variant each one stands for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> k_backends{{
    {"opengl", "Gl"},
    {"opengles2", "Gl"},
    {"opengles", "Gl"},
    {"vulkan", "Vulkan"},
    {"metal", "Metal"},
    {"direct3d12", "Dx12"},
}};

struct Captured {
  bool done = false;
};

}  // namespace

std::optional<RenderAdapter> render_adapter_from(const engine::platform::RendererInfo& info) {
  if (!info.adapter) return std::nullopt;
  // The match is exact, case included, so "opengles2" gives "Gl" but "OpenGL" gives nothing.
  for (const auto& [sdl_name, backend] : k_backends) {
    if (info.backend == sdl_name) return RenderAdapter{std::string(backend), *info.adapter};
  }
  return std::nullopt;
}

void spawn_collector(engine::SystemContext&) { start_device_info_collector(); }

void capture_render_adapter(engine::SystemContext& ctx) {
  bool& done = ctx.local<Captured>().done;
  if (done) return;
  const auto* names = ctx.resource<engine::platform::RendererNames>();
  if (names == nullptr || !names->info) return;
  auto adapter = render_adapter_from(*names->info);
  if (!adapter) return;
  // Set only once a usable adapter is in hand, so an update without one leads to another try in
  // the next.
  done = true;
  DeviceInfoSlot::global().store_render_adapter(std::move(*adapter));
}

void DeviceInfoPlugin::build(engine::App& app) {
  app.add_systems(engine::stage::Startup, ORVIX_SYSTEM(spawn_collector));
  app.add_systems(engine::stage::Update, ORVIX_SYSTEM(capture_render_adapter));
}

}  // namespace orvix::launcher::session
