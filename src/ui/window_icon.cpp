/*
 * Decodes the embedded logo in the background and hands the pixels to the native window once.
 * Building the plugin starts the decoding and stores its shared future as a resource; the Update
 * system then polls for a window and takes the result. Errors travel as text inside the decoded
 * icon, so they are logged by the system that sets the icon and not on the decoding thread.
 */
#include "src/ui/window_icon.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <string>
#include <system_error>
#include <vector>

#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"

namespace orvix::embedded {
extern const unsigned char k_logo_png[];
extern const std::size_t k_logo_png_size;
}  // namespace orvix::embedded

namespace orvix::launcher::ui {

std::span<const std::uint8_t> builtin_logo_png() { return {embedded::k_logo_png, embedded::k_logo_png_size}; }

namespace {

auto logger() { return orvix::log::get("orvix_launcher::ui::window_icon"); }

struct IconDone {
  bool done = false;
};

}  // namespace

DecodedIcon decode_icon(std::span<const std::uint8_t> png) {
  DecodedIcon icon;
  // The stream reads the caller's bytes in place, so they must stay alive until the decoding ends.
  SDL_RWops* stream = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
  SDL_Surface* decoded = stream ? IMG_LoadPNG_RW(stream) : nullptr;
  // `IMG_LoadPNG_RW` leaves the stream open, so it is closed here whether or not decoding
  // succeeded.
  if (stream) SDL_RWclose(stream);
  if (!decoded) {
    icon.error = std::string("failed to decode window icon: ") + IMG_GetError();
    return icon;
  }
  // RGBA32 means the bytes R, G, B, A in memory order on either endianness, whatever format the
  // PNG decoded to.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(decoded);
  if (!rgba) {
    icon.error = std::string("failed to build window icon: ") + SDL_GetError();
    return icon;
  }
  icon.pixels.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
  const auto row_bytes = static_cast<std::size_t>(rgba->w) * 4;
  // Copied row by row because a surface's pitch may exceed width × 4; the result is tightly
  // packed, 262,144 bytes for a 256 × 256 image.
  for (int y = 0; y < rgba->h; ++y)
    SDL_memcpy(icon.pixels.data() + static_cast<std::size_t>(y) * row_bytes,
               static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch, row_bytes);
  icon.width = rgba->w;
  icon.height = rgba->h;
  SDL_FreeSurface(rgba);
  return icon;
}

void set_window_icon(orvix::engine::SystemContext& ctx) {
  auto& state = ctx.local<IconDone>();
  if (state.done) return;
  auto* window = orvix::engine::platform::primary_window(ctx.world);
  const auto* image = ctx.resource<WindowIconImage>();
  // Returns without marking the work done, so the next frame tries again.
  if (!window || !image || !image->icon.valid()) return;
  // Set before the outcome is known, so a failed decode or a refused icon is not retried every
  // frame.
  state.done = true;
  const DecodedIcon& icon = image->icon.get();
  if (!icon.error.empty()) {
    logger()->warn("{}", icon.error);
    return;
  }
  if (auto set = window->set_icon(icon.pixels, icon.width, icon.height); !set)
    logger()->warn("failed to build window icon: {}", set.error());
}

void WindowIconPlugin::build(orvix::engine::App& app) {
  // The lambda copies the span, not the bytes, so an image passed in must outlive the decoding.
  auto decode = [png = png] {
    DecodedIcon icon = decode_icon(png);
    SDL_TLSCleanup();  // SDL keeps an error text for each thread that set one; this one is not SDL's
    return icon;
  };
  std::shared_future<DecodedIcon> icon;
  try {
    icon = std::async(std::launch::async, decode).share();
  } catch (const std::system_error& error) {
    logger()->warn(
        "Could not start the thread that decodes the window icon ({}); it is decoded when the window exists",
        error.what());
    // A deferred task runs inside the first `get()`, on the thread that sets the icon, so it
    // leaves out the SDL per-thread cleanup.
    icon = std::async(std::launch::deferred, [png = png] { return decode_icon(png); }).share();
  }
  app.insert_resource(WindowIconImage{std::move(icon)});
  app.add_systems(orvix::engine::stage::Update, ORVIX_SYSTEM(set_window_icon));
}

}  // namespace orvix::launcher::ui
