// A software window's pixels under a real X server: the server maps them while the window is
// hidden, so that the first present after the window is mapped faults in none of their pages.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "orvix/engine/platform/sdl_backend.hpp"
#include "tests/e2e/e2e_support.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace orvix::e2e {
namespace {

using namespace orvix::engine::platform;
using namespace std::chrono_literals;

/// The process's minor page faults so far (the tenth field of /proc/<pid>/stat).
long minor_faults(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 10; ++i) fields >> field;
  return std::stol(field);
}

/// Has the server draw over the whole screen and take the drawing away again, as on a desktop
/// in use: the screen's own memory is then in place, and a present's faults are those of the
/// window's pixels alone.
void paint_the_screen(const std::string& display_name) {
  ::Display* display = XOpenDisplay(display_name.c_str());
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(display, screen);
  ::Window cover = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                 static_cast<unsigned>(DisplayWidth(display, screen)),
                                 static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapWindow(display, cover);
  XSync(display, False);
  XDestroyWindow(display, cover);
  XCloseDisplay(display);
}

TEST(WindowPixels, TheFirstPresentAfterTheWindowIsMappedFaultsInFewOfItsPagesInTheServer) {
  // Set before SDL starts; no other thread exists yet. No window manager: the window is
  // mapped as soon as it is shown.
  ::setenv("DISPLAY", Display::name().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  // SDL's own X11 surface, not one it uploads to an OpenGL texture behind the window.
  ::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  const pid_t server = Display::server_pid();

  WindowSettings settings;
  settings.title = "Orvix Pixels Check";
  settings.decorations = false;
  auto backend = make_sdl_backend(settings);
  ASSERT_TRUE(backend->create());
  ASSERT_TRUE(backend->keeps_output()) << "not SDL's software renderer";
  SDL_Renderer* renderer = backend->renderer();
  SDL_SetRenderDrawColor(renderer, 26, 26, 31, 255);
  SDL_RenderClear(renderer);
  // Hidden, the window takes nothing from this present; its round trip waits for what was
  // sent before it.
  backend->present();
  backend->show();
  std::vector<SDL_Event> events;
  ASSERT_TRUE(wait_until(
      [&] {
        events.clear();
        backend->poll_events(events);
        for (const SDL_Event& e : events)
          if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) return true;
        return false;
      },
      10s));

  paint_the_screen(Display::name());
  const long before = minor_faults(server);
  SDL_RenderClear(renderer);
  backend->present();
  const long faults = minor_faults(server) - before;
  // 1280 x 720 pixels are 900 pages; mapped on this present's read, each would fault.
  EXPECT_LT(faults, 900 / 4);
}

}  // namespace
}  // namespace orvix::e2e
