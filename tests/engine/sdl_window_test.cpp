// The SDL backend's window under a real X server that offers no shared memory (as a remote,
// forwarded or nested server, or a container without the host's IPC namespace): SDL then keeps
// the window's pixels in a block of its allocator that Xlib frees.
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
  for (const auto& [w, h] : {std::pair{1000, 600}, std::pair{1280, 720}, std::pair{640, 400}}) {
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

}  // namespace
}  // namespace orvix::engine::platform
