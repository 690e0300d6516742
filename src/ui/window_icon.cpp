#include "src/ui/window_icon.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <string>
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

void set_window_icon(orvix::engine::SystemContext& ctx) {
  auto& state = ctx.local<IconDone>();
  if (state.done) return;
  auto* window = orvix::engine::platform::primary_window(ctx.world);
  const auto* image = ctx.resource<WindowIconImage>();
  if (!window || !image) return;
  state.done = true;

  SDL_RWops* stream = SDL_RWFromConstMem(image->png.data(), static_cast<int>(image->png.size()));
  SDL_Surface* decoded = stream ? IMG_LoadPNG_RW(stream) : nullptr;
  if (stream) SDL_RWclose(stream);
  if (!decoded) {
    logger()->warn("failed to decode window icon: {}", IMG_GetError());
    return;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(decoded);
  if (!rgba) {
    logger()->warn("failed to build window icon: {}", SDL_GetError());
    return;
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
  const auto row_bytes = static_cast<std::size_t>(rgba->w) * 4;
  for (int y = 0; y < rgba->h; ++y)
    SDL_memcpy(pixels.data() + static_cast<std::size_t>(y) * row_bytes,
               static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch, row_bytes);
  const int width = rgba->w, height = rgba->h;
  SDL_FreeSurface(rgba);
  if (auto set = window->set_icon(pixels, width, height); !set)
    logger()->warn("failed to build window icon: {}", set.error());
}

void WindowIconPlugin::build(orvix::engine::App& app) {
  app.insert_resource(WindowIconImage{png});
  app.add_systems(orvix::engine::stage::Update, ORVIX_SYSTEM(set_window_icon));
}

}  // namespace orvix::launcher::ui
