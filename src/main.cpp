// Program entry: assembles the application from its plugins and runs it.
#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"

int main() {
  orvix::log::init();
  orvix::engine::App app;
  orvix::engine::platform::WindowSettings window;
  window.title = "Orvix Launcher";
  window.width = 1280;
  window.height = 720;
  window.decorations = false;
  window.clear_r = 0.10f;
  window.clear_g = 0.10f;
  window.clear_b = 0.12f;
  app.add_plugin(orvix::engine::platform::PlatformPlugin{window, nullptr});
  return app.run();
}
