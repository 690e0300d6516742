/*
 * Runs the window interface without a desktop: SDL's software renderer draws into an off-screen
 * surface, and several window calls are logged by name in calls_. Window changes also become SDL
 * window events in queue_, which wait there until poll_events hands them over in order. Drawing
 * needs a successful create() first; pixel() and save_png() then read the same surface the
 * renderer draws into. The clipboard is a string in the object, apart from the desktop's.
 */
#include "orvix/engine/platform/headless_backend.hpp"

#include <SDL_image.h>

namespace orvix::engine::platform {

HeadlessBackend::HeadlessBackend(const WindowSettings& settings) : settings_(settings) {}

HeadlessBackend::~HeadlessBackend() {
  // The renderer draws into the surface's pixels, so it has to go before them.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

Expected<Ok, std::string> HeadlessBackend::create() {
  if (renderer_) return Ok{};
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, settings_.width, settings_.height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface_) return unexpected(std::string("Could not make the off-screen surface: ") + SDL_GetError());
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) return unexpected(std::string("Could not make the software renderer: ") + SDL_GetError());
  // SDL's default draw mode overwrites the target; blending lets translucent fills mix with what
  // is beneath.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  return Ok{};
}

// Fills in only the type and the kind; the window id, timestamp and data fields stay zero.
void HeadlessBackend::push_window_event(std::uint8_t kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = kind;
  queue_.push_back(e);
}

// Appends to `out` without clearing it, so leftovers from an earlier poll are the caller's to
// remove.
void HeadlessBackend::poll_events(std::vector<SDL_Event>& out) {
  while (!queue_.empty()) {
    out.push_back(queue_.front());
    queue_.pop_front();
  }
}

void HeadlessBackend::minimise() {
  calls_.push_back("minimise");
  push_window_event(SDL_WINDOWEVENT_MINIMIZED);
}
void HeadlessBackend::restore() {
  calls_.push_back("restore");
  push_window_event(SDL_WINDOWEVENT_RESTORED);
}
void HeadlessBackend::show() {
  calls_.push_back("show");
  // A repeated show is logged but queues no events.
  if (!shown_) {
    shown_ = true;
    push_window_event(SDL_WINDOWEVENT_SHOWN);
    push_window_event(SDL_WINDOWEVENT_EXPOSED);
  }
}
void HeadlessBackend::hide() {
  calls_.push_back("hide");
  if (shown_) {
    shown_ = false;
    push_window_event(SDL_WINDOWEVENT_HIDDEN);
  }
}
void HeadlessBackend::raise_and_focus() {
  calls_.push_back("raise_and_focus");
  push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
}

Expected<Ok, std::string> HeadlessBackend::set_icon(std::span<const std::uint8_t> rgba, int width, int height) {
  if (!exists()) return unexpected(std::string("the window does not exist yet"));
  // The sign checks come before the cast, which would turn a negative width into a huge size. A 16
  // x 16 icon needs exactly 1024 bytes.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
    return unexpected(std::string("the icon's pixel data does not match its size"));
  calls_.push_back("set_icon");
  icon_.assign(rgba.begin(), rgba.end());
  return Ok{};
}

void HeadlessBackend::set_cursor(CursorIcon icon) {
  if (icon != cursor_) calls_.push_back("set_cursor");
  cursor_ = icon;
}

Expected<std::string, std::string> HeadlessBackend::clipboard_text() {
  // Empty text counts as none, so a read fails even after "" was set successfully.
  if (clipboard_broken_ || clipboard_.empty()) return unexpected(std::string("The clipboard holds no text"));
  return clipboard_;
}

Expected<Ok, std::string> HeadlessBackend::set_clipboard_text(std::string_view text) {
  if (clipboard_broken_) return unexpected(std::string("Could not set the clipboard"));
  clipboard_.assign(text);
  return Ok{};
}

// Packs the pixel as 0xRRGGBBAA: opaque red, bytes 255, 0, 0, 255, gives 0xFF0000FF. Outside the
// surface the result is 0, the same as a fully transparent black pixel.
std::uint32_t HeadlessBackend::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return 0;
  // Rows are stepped by pitch, which may exceed width * 4.
  const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
  const std::uint8_t* p = row + x * 4;
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

Expected<Ok, std::string> HeadlessBackend::save_png(const std::string& path) const {
  if (!surface_) return unexpected(std::string("nothing was drawn"));
  if (IMG_SavePNG(surface_, path.c_str()) != 0) return unexpected(std::string("Could not write ") + path + ": " + IMG_GetError());
  return Ok{};
}

}  // namespace orvix::engine::platform
