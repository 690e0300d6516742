// A headless app with the window shell and the UI, for the UI's tests.
#pragma once

#include <SDL2/SDL.h>

#include <filesystem>
#include <memory>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/platform/headless_backend.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/plugin.hpp"
#include "build_paths.hpp"

namespace orvix::engine::ui::testing {

// Lets tests drive the UI without a real display and look at what it drew. UiApp hands one
// headless backend to the platform plugin and keeps a share of it, so events pushed by motion and
// button enter through the same backend whose pixels are read back. The helpers only spawn
// entities or queue events; nothing here steps the app, so a test has to do that before it sees an
// effect.
inline std::filesystem::path source_dir() { return orvix::testing::source_dir(); }
inline std::filesystem::path font_path() {
  return source_dir() / "assets/fonts/Montserrat/static/Montserrat-Regular.ttf";
}
inline const char* cjk_font_path() { return "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"; }

struct UiApp {
  std::shared_ptr<platform::HeadlessBackend> backend;
  App app;
  explicit UiApp(int width = 320, int height = 200) {
    platform::WindowSettings settings;
    settings.width = width;
    settings.height = height;
    backend = std::make_shared<platform::HeadlessBackend>(settings);
    app.use_virtual_clock();
    // The plugin gets the settings the backend was built from, so both agree on the window's size.
    app.add_plugin(platform::PlatformPlugin{settings, backend});
    app.add_plugin(UiPlugin{});
  }
  World& world() { return app.world(); }
  UiAssets& assets() { return world().resource_ref<UiAssets>(); }
  const UiStats& stats() { return *world().resource<UiStats>(); }
  /// Spawns a node (with optional extra components) under `parent` (a root when null).
  template <class... C>
  Entity spawn(Entity parent, Node style, C&&... components) {
    Entity e = world().spawn(std::move(style), std::forward<C>(components)...);
    if (!parent.is_null()) world().add_child(parent, e);
    return e;
  }
  std::uint32_t pixel(int x, int y) const { return backend->pixel(x, y); }
  void motion(int x, int y) {
    // Zeroed, so that event fields not set here hold no stray values.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    backend->push_event(e);
  }
  // The event's own x and y stay 0; only motion reports where the pointer is.
  void button(bool down, std::uint8_t which = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    backend->push_event(e);
  }
};

inline Node sized(float x, float y, float w, float h) {
  Node n;
  n.position = PositionType::Absolute;
  n.inset.left = Val::px(x);
  n.inset.top = Val::px(y);
  n.width = Val::px(w);
  n.height = Val::px(h);
  return n;
}

// Red is the top byte: 0x11223344 gives red 0x11, green 0x22 and blue 0x33. The cast drops the
// higher bits.
inline std::uint8_t red(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 24); }
inline std::uint8_t green(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 16); }
inline std::uint8_t blue(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 8); }

}  // namespace orvix::engine::ui::testing
