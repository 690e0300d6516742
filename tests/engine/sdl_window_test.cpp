// The SDL backend's window under a real X server that offers no shared memory (as a remote,
// forwarded or nested server, or a container without the host's IPC namespace): SDL then keeps
// the window's pixels in a block of its allocator that Xlib frees, and the icon goes on the
// window's own connection.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "orvix/engine/platform/pixel_memory.hpp"
#include "orvix/engine/platform/sdl_backend.hpp"
#include "orvix/engine/platform/window_pixels.hpp"
#include "tests/e2e/e2e_support.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvix::engine::platform {
namespace {

using namespace std::chrono_literals;

class SdlWindowWithoutSharedMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(e2e::Display::leave_out_extension("MIT-SHM")) << "the display was started before";
    // Set before SDL starts; no other thread exists yet. No window manager: a size asked for
    // is the size the window gets.
    ::setenv("DISPLAY", e2e::Display::name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    // SDL's own X11 surface, not one it uploads to an OpenGL texture behind the window.
    ::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // As the window shell's plugin does, before the window's first surface.
    route_sdl_allocations();
    WindowSettings settings;
    settings.title = "Orvix Framebuffer Check";
    settings.decorations = false;
    settings.resizable = true;
    backend_ = make_sdl_backend(settings);
    ASSERT_TRUE(backend_->create());
    ASSERT_TRUE(backend_->keeps_output()) << "not SDL's software renderer";
    window_ = SDL_RenderGetWindow(backend_->renderer());
    ASSERT_NE(window_, nullptr);
  }

  /// Clears the window to `grey` and presents it.
  void draw(std::uint8_t grey) {
    SDL_SetRenderDrawColor(backend_->renderer(), grey, grey, grey, 255);
    SDL_RenderClear(backend_->renderer());
    backend_->present();
  }

  std::shared_ptr<WindowBackend> backend_;
  SDL_Window* window_ = nullptr;
};

std::string own_maps() {
  std::ifstream file("/proc/self/maps");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(SdlWindowWithoutSharedMemory, ASizeChangeRebuildsTheFramebufferThatXlibFrees) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  ASSERT_NE(surface, nullptr);
  // The pixels SDL_malloc made, handed to XCreateImage: not a shared segment, which the warm-up
  // leaves alone.
  EXPECT_EQ(shared_segment_at(own_maps(), reinterpret_cast<std::uintptr_t>(surface->pixels)), std::nullopt);
  EXPECT_FALSE(warm_window_pixels(window_));
  draw(40);

  // Each change of size makes a new framebuffer; XDestroyImage frees the old one with free().
  for (const auto& size : {std::pair{1000, 600}, std::pair{1280, 720}, std::pair{640, 400}}) {
    const int w = size.first;
    const int h = size.second;
    SCOPED_TRACE(w);
    SDL_SetWindowSize(window_, w, h);
    std::vector<SDL_Event> events;
    ASSERT_TRUE(e2e::wait_until(
        [&] {
          backend_->poll_events(events);
          int now_w = 0, now_h = 0;
          SDL_GetWindowSize(window_, &now_w, &now_h);
          return now_w == w && now_h == h;
        },
        10s));
    draw(static_cast<std::uint8_t>(w / 8));
    SDL_Surface* rebuilt = SDL_GetWindowSurface(window_);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->w, w);
    EXPECT_EQ(rebuilt->h, h);
  }
  backend_.reset();  // the last framebuffer goes with the window, through free() as well
}

/// The window's `_NET_WM_ICON` as the X server holds it, read on a connection of the test's.
std::vector<unsigned long> icon_property(::Window window) {
  ::Display* display = XOpenDisplay(e2e::Display::name().c_str());
  if (!display) return {};
  Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(display, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    // Format 32 comes as longs in Xlib, sign-extended from the 32 bits the server holds.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(longs[i] & 0xFFFFFFFFu);
  }
  if (data) XFree(data);
  XCloseDisplay(display);
  return out;
}

TEST_F(SdlWindowWithoutSharedMemory, TheIconGoesOnTheWindowsOwnConnectionAt64Pixels) {
  // A 256 x 256 image: opaque red on the left half; on the right, opaque blue columns between
  // transparent black ones, which must lend the blue no darkness.
  std::vector<std::uint8_t> rgba(256 * 256 * 4, 0);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * 256 + x) * 4];
      if (x < 128) {
        p[0] = 255;
        p[3] = 255;
      } else if (x % 2 == 0) {
        p[2] = 255;
        p[3] = 255;
      }
    }
  ASSERT_TRUE(backend_->set_icon(rgba, 256, 256));
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
  // Once the window's own connection has had its answer, the server holds the property.
  XSync(info.info.x11.display, False);
  const std::vector<unsigned long> icon = icon_property(info.info.x11.window);
  ASSERT_EQ(icon.size(), 2u + 64u * 64u);
  EXPECT_EQ(icon[0], 64u);
  EXPECT_EQ(icon[1], 64u);
  EXPECT_EQ(icon[2], 0xFFFF0000u);       // ARGB: the top left, opaque red
  EXPECT_EQ(icon[2 + 63], 0x800000FFu);  // the top right, half-covered blue
  EXPECT_EQ(icon[2 + 64 * 64 - 64], 0xFFFF0000u);
  EXPECT_EQ(icon[2 + 64 * 64 - 1], 0x800000FFu);
}

}  // namespace
}  // namespace orvix::engine::platform
