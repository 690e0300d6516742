// Window requests on a real SDL window under Xvfb with openbox: `HideToTray` iconifies the
// window, `ShowLauncher` restores it and gives it the focus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "ci_gate.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/platform/sdl_backend.hpp"
#include "src/shell/core_plugin.hpp"
#include "src/shell/tray.hpp"
#include "tests/e2e/e2e_support.hpp"

namespace orvix::e2e {
namespace {

using namespace orvix::engine;
using namespace orvix::engine::platform;
using namespace std::chrono_literals;

// Sends window requests into the app's event queues and reads the outcome back from the X server
// with the xdotool and xprop tools, so the checks see what the window manager recorded, not what
// the app believes. The test first finds the window's id by its title, then hides and shows the
// window, polling its properties after each request. Each wait runs an app frame before every
// look.
std::string xprop(const std::string& args) {
  std::string out;
  run_command("DISPLAY=" + Display::name() + " xprop " + args, &out);
  return out;
}

TEST(TrayWindow, HideIconifiesAndShowRestoresAndFocuses) {
  if (!Display::ensure_window_manager()) ORVIX_SKIP_FOR_MISSING("openbox is not installed or did not take the screen within 60 s");
  // Set before SDL starts; no other thread exists yet.
  ::setenv("DISPLAY", Display::name().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

  WindowSettings settings;
  settings.title = "Orvix Tray Check";
  settings.decorations = false;
  auto backend = make_sdl_backend(settings);
  App app;
  app.add_plugin(PlatformPlugin{settings, backend});
  app.add_plugin(launcher::shell::CorePlugin{});
  ASSERT_TRUE(backend->exists());
  backend->show();
  backend->raise_and_focus();

  std::string id;
  // The title match alone is not enough: WM_STATE must also read Normal, so that the later Iconic
  // is a real change.
  ASSERT_TRUE(wait_until([&] {
    app.update();
    run_command("DISPLAY=" + Display::name() + " xdotool search --name 'Orvix Tray Check'", &id);
    return !id.empty() && xprop("-id " + id.substr(0, id.find('\n')) + " WM_STATE").find("Normal") != std::string::npos;
  }));
  // xdotool prints one id per line; the first is kept.
  id = id.substr(0, id.find('\n'));
  std::ostringstream hex;
  // xdotool gives the id in decimal, xprop prints window ids in hex: 4194307 becomes 0x400003.
  hex << "0x" << std::hex << std::stoul(id);
  const auto frames_until = [&](const std::function<bool()>& done) {
    return wait_until([&] {
      app.update();
      return done();
    }, 10s);
  };

  app.world().resource_mut<Events<launcher::shell::HideToTray>>()->send({});
  EXPECT_TRUE(frames_until([&] { return xprop("-id " + id + " WM_STATE").find("Iconic") != std::string::npos; }))
      << xprop("-id " + id + " WM_STATE");
  // Minimised, not withdrawn: the window stays mapped for the window manager.
  EXPECT_EQ(xprop("-id " + id + " WM_STATE").find("Withdrawn"), std::string::npos);

  app.world().resource_mut<Events<launcher::shell::ShowLauncher>>()->send({});
  EXPECT_TRUE(frames_until([&] { return xprop("-id " + id + " WM_STATE").find("Normal") != std::string::npos; }))
      << xprop("-id " + id + " WM_STATE");
  // Normal only shows that the window is restored; focus is a separate property on the root window
  // and may follow some frames later.
  EXPECT_TRUE(frames_until([&] { return xprop("-root _NET_ACTIVE_WINDOW").find(hex.str()) != std::string::npos; }))
      << xprop("-root _NET_ACTIVE_WINDOW") << " expected " << hex.str();
}

}  // namespace
}  // namespace orvix::e2e
