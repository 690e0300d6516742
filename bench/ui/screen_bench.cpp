// The launcher screen's one-off costs: drawing its three images in code, building its node tree
// (the enter hook's commands applied), and decoding and drawing a background picture: a
// 1920 × 1080 JPEG and a PNG 8192 px wide, headless with SDL's software renderer.
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/platform/headless_backend.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/plugin.hpp"
#include "src/library/game_library.hpp"
#include "src/ui/screen/screen.hpp"
#include "src/ui/screen/screen_images.hpp"
#include "src/ui/widgets/theme.hpp"
#include "src/ui/widgets/widgets_plugin.hpp"
#include "build_paths.hpp"

namespace {

using namespace orvix;
using namespace orvix::launcher;
namespace eui = orvix::engine::ui;

// Times three separate kinds of work, so that a change in one figure points at one cause. The
// benchmarks that need a world build this struct before their timed loop; it runs a frame, waits
// for the UI assets and runs another, which keeps that start-up work out of the figures.
// AssetFolder goes in before the plugins because add_plugin runs a plugin's build at once. The
// tree benchmark stops once its commands are applied, while the picture benchmarks run a whole
// frame per iteration.
struct Headless {
  std::shared_ptr<engine::platform::HeadlessBackend> backend;
  engine::App app;
  Headless() {
    engine::platform::WindowSettings settings;
    settings.width = 1280;
    settings.height = 720;
    backend = std::make_shared<engine::platform::HeadlessBackend>(settings);
    app.use_virtual_clock();
    app.insert_resource(ui::widgets::AssetFolder{orvix::testing::source_dir() / "assets"});
    app.add_plugin(engine::platform::PlatformPlugin{settings, backend});
    app.add_plugin(eui::UiPlugin{});
    app.add_plugin(ui::widgets::ThemePlugin{});
    app.add_plugin(ui::widgets::WidgetsPlugin{});
    app.update();
    app.world().resource_ref<eui::UiAssets>().wait_all();
    app.update();
  }
};

void BM_ScreenImages(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ui::screen::draw_wedge());
    benchmark::DoNotOptimize(ui::screen::draw_stripe());
    benchmark::DoNotOptimize(ui::screen::draw_globe());
  }
}
BENCHMARK(BM_ScreenImages)->Unit(benchmark::kMillisecond);

void BM_ScreenTree(benchmark::State& state) {
  Headless h;
  auto& world = h.app.world();
  const ui::widgets::UiTheme theme = *world.resource<ui::widgets::UiTheme>();
  const library::SessionData session;
  const library::GameLibrary library;
  // One 1 × 1 image fills all three image parameters, so the cost of drawing the real ones stays
  // in BM_ScreenImages.
  auto wedge = *world.resource_ref<eui::UiAssets>().image_from_rgba(1, 1, {255, 255, 255, 255});
  for (auto _ : state) {
    engine::Commands commands(world);
    engine::Entity root = commands.spawn(eui::Node{}).id();
    commands.entity(root).with_children([&](engine::ChildBuilder& children) {
      ui::screen::spawn_screen_contents(children, theme, session, library, wedge, wedge, wedge);
    });
    // Up to here ids were only reserved and changes queued; the entities get their components and
    // parents now, so this call belongs in the timed part.
    commands.apply();
    // Removal is not timed, but it has to happen: otherwise the world would grow by one screen per
    // iteration.
    state.PauseTiming();
    world.despawn_recursive(root);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScreenTree)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> encoded(int width, int height, bool jpeg) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  auto* px = static_cast<std::uint8_t*>(s->pixels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows are stepped by pitch, which may be larger than width * 4. The pattern varies in both
      // directions, so the picture does not compress like a flat colour: x = 100, y = 50 gives 750
      // mod 256 = 238, then 150, then 100 ^ 50 = 86, opaque.
      std::uint8_t* p = px + y * s->pitch + x * 4;
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 3);
      p[2] = static_cast<std::uint8_t>((x ^ y) & 0xff);
      p[3] = 255;
    }
  char name[] = "/tmp/orvix-bench-XXXXXX";
  // mkstemp creates the file and writes its unique name into the array; the descriptor is closed
  // because the encoders open the file by name.
  const int fd = mkstemp(name);
  ::close(fd);
  if (jpeg) {
    IMG_SaveJPG(s, name, 90);
  } else {
    IMG_SavePNG(s, name);
  }
  SDL_FreeSurface(s);
  std::ifstream in(name, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::remove(name);
  return bytes;
}

void decode_and_draw(benchmark::State& state, int width, int height, bool jpeg) {
  Headless h;
  auto& world = h.app.world();
  const auto bytes = encoded(width, height, jpeg);
  eui::Node full;
  full.width = full.height = eui::Val::percent(100.0F);
  const engine::Entity node = world.spawn(full);
  for (auto _ : state) {
    // The encoded bytes were made before the loop, so encoding is not timed. Each iteration makes
    // a new image from them and replaces the node's ImageNode, and the update then draws it over
    // the full window.
    auto image = world.resource_ref<eui::UiAssets>().image_from_bytes(bytes);
    world.insert(node, eui::ImageNode{*image});
    h.app.update();
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
void BM_Jpeg1920x1080(benchmark::State& state) { decode_and_draw(state, 1920, 1080, true); }
void BM_Png8192x2048(benchmark::State& state) { decode_and_draw(state, 8192, 2048, false); }
BENCHMARK(BM_Jpeg1920x1080)->Unit(benchmark::kMillisecond);
// A fixed count replaces the library's own choice: one picture is 8192 × 2048 × 4 bytes, 64 MiB of
// pixels.
BENCHMARK(BM_Png8192x2048)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
