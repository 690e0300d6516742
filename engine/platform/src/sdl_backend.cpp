#include "orvix/engine/platform/sdl_backend.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/window_pixels.hpp"

namespace orvix::engine::platform {

namespace {

std::string sdl_error(std::string_view what) {
  std::string text(what);
  const char* reason = SDL_GetError();
  if (reason && *reason) text.append(": ").append(reason);
  return text;
}

class SdlBackend final : public WindowBackend {
 public:
  explicit SdlBackend(WindowSettings settings) : settings_(std::move(settings)) {}
  ~SdlBackend() override {
    for (auto* c : cursors_)
      if (c) SDL_FreeCursor(c);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  Expected<Ok, std::string> create() override {
    if (window_) return Ok{};
    // A launcher must not keep the screen saver away, which SDL does by default.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Only a desktop session will do: without one SDL would fall back to its off-screen or
    // console drivers and run a window nobody can see. SDL_VIDEODRIVER still overrides this.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    bool has_wayland = wayland && *wayland;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, has_wayland ? "wayland,x11" : "x11", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::string where = std::string("DISPLAY=") + (x11 ? x11 : "(unset)");
      if (has_wayland) where += std::string(", WAYLAND_DISPLAY=") + wayland;
      return unexpected(sdl_error("Could not open the window: no usable video display (" + where + ")"));
    }
    initialised_ = true;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!settings_.decorations) flags |= SDL_WINDOW_BORDERLESS;
    if (settings_.resizable) flags |= SDL_WINDOW_RESIZABLE;
    int pos = settings_.centred ? SDL_WINDOWPOS_CENTERED : SDL_WINDOWPOS_UNDEFINED;
    window_ = SDL_CreateWindow(settings_.title.c_str(), pos, pos, settings_.width, settings_.height, flags);
    if (!window_) return unexpected(sdl_error("Could not create the window"));
    Uint32 renderer_flags = settings_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, renderer_flags);
    if (!renderer_) return unexpected(sdl_error("Could not create a renderer"));
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // SDL's software renderer draws straight into the window's surface, which keeps its pixels.
    software_ = renderer_info().backend == "software";
    // The X server maps those pixels while the first frame is built, not in the first present
    // after the window is mapped, the one the user waits for.
    if (software_) warm_window_pixels(window_);
    return Ok{};
  }
  [[nodiscard]] bool exists() const override { return window_ != nullptr; }

  void poll_events(std::vector<SDL_Event>& out) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
        dragging_manually_ = false;
        window_manager_moving_ = false;
      }
      out.push_back(e);
    }
    if (dragging_manually_) follow_pointer();
    if (window_manager_moving_) end_window_manager_move();
  }
  bool wait_event(Nanos timeout) override {
    if (!initialised_) return false;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    return SDL_WaitEventTimeout(nullptr, static_cast<int>(std::clamp<long long>(ms, 0, 1000 * 60))) == 1;
  }

  SDL_Renderer* renderer() override { return renderer_; }
  void present() override {
    if (renderer_) SDL_RenderPresent(renderer_);
  }
  void present_part(const SDL_Rect& changed) override {
    if (!software_) return present();
    // The whole surface would go to the window system otherwise (3.5 MB at 1280 x 720).
    SDL_RenderFlush(renderer_);
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
  [[nodiscard]] bool keeps_output() const override { return software_; }
  [[nodiscard]] RendererInfo renderer_info() const override {
    RendererInfo out;
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) out.backend = info.name;
    if (out.backend.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext()) {
      using GetString = const unsigned char* (*)(unsigned int);
      constexpr unsigned int k_gl_renderer = 0x1F01;
      if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
        if (auto* name = get(k_gl_renderer)) out.adapter = reinterpret_cast<const char*>(name);
    }
    return out;
  }
  [[nodiscard]] std::optional<Nanos> refresh_period() const override {
    if (!window_) return std::nullopt;
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return std::nullopt;
    return Nanos(1'000'000'000LL / mode.refresh_rate);
  }

  [[nodiscard]] std::uint32_t pixel_format() const override {
    const Uint32 format = window_ ? SDL_GetWindowPixelFormat(window_) : Uint32{SDL_PIXELFORMAT_UNKNOWN};
    return format != SDL_PIXELFORMAT_UNKNOWN ? format : Uint32{SDL_PIXELFORMAT_ARGB8888};
  }

  void minimise() override {
    if (window_) SDL_MinimizeWindow(window_);
  }
  void restore() override {
    if (window_) SDL_RestoreWindow(window_);
  }
  void show() override {
    if (window_) SDL_ShowWindow(window_);
  }
  void hide() override {
    if (window_) SDL_HideWindow(window_);
  }
  void raise_and_focus() override {
    if (!window_) return;
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
  }

  void start_drag() override {
    if (!window_) return;
    // SDL2 has no call for an interactive move. On X11 the window manager does it best (it knows
    // about edges and other windows): ask it with _NET_WM_MOVERESIZE. Elsewhere, or without a
    // window manager that supports it, follow the pointer ourselves while the button is held.
    if (!ask_window_manager_to_move()) {
      int wx = 0, wy = 0, gx = 0, gy = 0;
      SDL_GetWindowPosition(window_, &wx, &wy);
      SDL_GetGlobalMouseState(&gx, &gy);
      drag_offset_x_ = gx - wx;
      drag_offset_y_ = gy - wy;
      dragging_manually_ = true;
    }
  }

  Expected<Ok, std::string> set_icon(std::span<const std::uint8_t> rgba, int width, int height) override {
    if (!window_) return unexpected(std::string("the window does not exist yet"));
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
      return unexpected(std::string("the icon's pixel data does not match its size"));
    // Through SDL, on the window's own connection and thread, where an X error is handled as
    // any of SDL's own are; small enough not to hold the frame (k_icon_side).
    IconPixels icon = fit_icon(rgba, width, height, k_icon_side);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return unexpected(sdl_error("Could not make the icon"));
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
    return Ok{};
  }

  void set_cursor(CursorIcon icon) override {
    if (!window_) return;
    auto index = static_cast<std::size_t>(icon);
    if (current_cursor_ == index) return;
    // The arrow is the desktop's own pointer, which a new window already shows: SDL's default
    // cursor. Loading the arrow from the cursor theme instead read a 70 KB file byte by byte
    // before the first frame.
    SDL_Cursor* cursor = icon == CursorIcon::Arrow ? SDL_GetDefaultCursor() : cursors_[index];
    if (!cursor) {
      static constexpr std::array<SDL_SystemCursor, 3> k_system = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                                                   SDL_SYSTEM_CURSOR_IBEAM};
      cursor = cursors_[index] = SDL_CreateSystemCursor(k_system[index]);
    }
    if (!cursor) return;
    SDL_SetCursor(cursor);
    current_cursor_ = index;
  }

  Expected<std::string, std::string> clipboard_text() override {
    if (!initialised_) return unexpected(std::string("the window does not exist yet"));
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    if (out.empty()) return unexpected(sdl_error("The clipboard holds no text"));
    return out;
  }
  Expected<Ok, std::string> set_clipboard_text(std::string_view text) override {
    if (!initialised_) return unexpected(std::string("the window does not exist yet"));
    std::string copy(text);
    if (SDL_SetClipboardText(copy.c_str()) != 0) return unexpected(sdl_error("Could not set the clipboard"));
    return Ok{};
  }

 private:
  bool ask_window_manager_to_move() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    Atom move_resize = XInternAtom(display, "_NET_WM_MOVERESIZE", True);
    if (move_resize == None) return false;
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    // The window manager takes over the pointer: release SDL's implicit grab first.
    SDL_CaptureMouse(SDL_FALSE);
    XUngrabPointer(display, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.message_type = move_resize;
    event.xclient.format = 32;
    event.xclient.data.l[0] = gx;
    event.xclient.data.l[1] = gy;
    event.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1;  // source: a normal application
    Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                             SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    window_manager_moving_ = sent != 0;
    return sent != 0;
  }

  // The window manager keeps the release of the button that started its move, so SDL would
  // think the button still held and drop the next press as a repeat: once the button is up,
  // hand SDL the release it missed, as an X event of its own window.
  void end_window_manager_move() {
    if (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) return;
    window_manager_moving_ = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, xwindow, &root, &child, &rx, &ry, &wx, &wy, &mask);
    XEvent event{};
    event.xbutton.type = ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = xwindow;
    event.xbutton.root = root;
    event.xbutton.time = CurrentTime;
    event.xbutton.x = wx;
    event.xbutton.y = wy;
    event.xbutton.x_root = rx;
    event.xbutton.y_root = ry;
    event.xbutton.state = Button1Mask;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent(display, xwindow, False, ButtonReleaseMask, &event);
    XFlush(display);
  }

  void follow_pointer() {
    int gx = 0, gy = 0;
    Uint32 buttons = SDL_GetGlobalMouseState(&gx, &gy);
    if (!(buttons & SDL_BUTTON_LMASK)) {
      dragging_manually_ = false;
      return;
    }
    SDL_SetWindowPosition(window_, gx - drag_offset_x_, gy - drag_offset_y_);
  }

  WindowSettings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool software_ = false;
  bool initialised_ = false;
  std::array<SDL_Cursor*, 3> cursors_{};
  std::size_t current_cursor_ = static_cast<std::size_t>(CursorIcon::Arrow);
  /// A move handed to the window manager, until the left button is up again.
  bool window_manager_moving_ = false;
  bool dragging_manually_ = false;
  int drag_offset_x_ = 0, drag_offset_y_ = 0;
};

}  // namespace

std::shared_ptr<WindowBackend> make_sdl_backend(const WindowSettings& settings) {
  return std::make_shared<SdlBackend>(settings);
}

IconPixels fit_icon(std::span<const std::uint8_t> rgba, int width, int height, int side) {
  if (width <= side && height <= side)
    return {std::vector<std::uint8_t>(rgba.begin(), rgba.end()), width, height};
  IconPixels out;
  const int longest = std::max(width, height);
  out.width = std::max(1, width * side / longest);
  out.height = std::max(1, height * side / longest);
  out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  const auto at = [&](int x, int y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; };
  for (int y = 0; y < out.height; ++y) {
    const int top = y * height / out.height, bottom = std::max(top + 1, (y + 1) * height / out.height);
    for (int x = 0; x < out.width; ++x) {
      const int left = x * width / out.width, right = std::max(left + 1, (x + 1) * width / out.width);
      std::uint64_t r = 0, g = 0, b = 0, a = 0;
      for (int sy = top; sy < bottom; ++sy)
        for (int sx = left; sx < right; ++sx) {
          const std::uint8_t* p = at(sx, sy);
          r += std::uint64_t{p[0]} * p[3];
          g += std::uint64_t{p[1]} * p[3];
          b += std::uint64_t{p[2]} * p[3];
          a += p[3];
        }
      const auto count = static_cast<std::uint64_t>(bottom - top) * static_cast<std::uint64_t>(right - left);
      std::uint8_t* q = out.rgba.data() + (static_cast<std::size_t>(y) * out.width + x) * 4;
      if (a > 0) {
        q[0] = static_cast<std::uint8_t>((r + a / 2) / a);
        q[1] = static_cast<std::uint8_t>((g + a / 2) / a);
        q[2] = static_cast<std::uint8_t>((b + a / 2) / a);
      }
      q[3] = static_cast<std::uint8_t>((a + count / 2) / count);
    }
  }
  return out;
}

}  // namespace orvix::engine::platform
