/*
 * Builds the launcher screen when its state is entered and removes it on exit. Entering checks the
 * needed resources, draws the images into the asset store, starts the background picture's worker
 * and then queues one `LoginScreen` root with the node tree below it. The worker runs on its own
 * thread and shares only a channel with the loader, so the tree never waits for the picture.
 * Leaving finds the root by its marker.
 */
#include "src/ui/screen/screen.hpp"

#include <system_error>
#include <thread>

#include "orvix/engine/log.hpp"
#include "orvix/engine/ui/components.hpp"
#include "src/shell/config.hpp"
#include "src/shell/paths.hpp"
#include "src/base/text.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/screen_images.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using packages::GameId;

namespace {

// The thread owns the job by value and is never joined, so nothing in the job may refer to the
// caller's data. `std::thread` throws when the system cannot create a thread; the message is
// copied out before the exception ends.
Expected<Ok, std::string> start_detached_worker(net::BackgroundImageJob job) {
  try {
    std::thread(net::background_image_worker, std::move(job)).detach();
  } catch (const std::system_error& e) {
    return unexpected(std::string(e.what()));
  }
  return Ok{};
}

eui::ImageHandle add_image(eui::UiAssets& assets, ScreenImage image, eui::Sampling sampling) {
  auto handle = assets.image_from_rgba(image.width, image.height, std::move(image.pixels), sampling);
  // The sizes are fixed and match their buffers, so this cannot fail; an empty handle draws nothing.
  return handle ? *handle : eui::ImageHandle{};
}

}  // namespace

void start_background_fetch(engine::World& world, library::BackgroundImageLoader& loader,
                            std::string_view host, std::uint16_t port) {
  constexpr GameId k_game = GameId::Vantorel;
  net::BackgroundImageJob job;
  const std::string_view trimmed = base::trim_white_space(host);
  // The host is copied into a string, since the view points into a resource the worker must not
  // read. A blank host such as "  " trims to nothing and leaves `server` unset, even when
  // `ask_server` is true.
  if (!trimmed.empty()) job.server = net::BackgroundServer{std::string(trimmed), port};
  job.ask_server = !loader.checked_games.contains(k_game);
  job.channel = std::make_shared<net::BackgroundImageChannel>();
  job.game = std::string(packages::game_slug(k_game));
  job.cache_file = net::background_cache_file(shell::launcher_data_dir(), job.game);

  // A second share is taken before `job` is moved away; the loader needs it once the worker has
  // started.
  auto channel = job.channel;
  const auto* starter = world.resource<BackgroundWorkerStarter>();
  // A starter resource with an empty function falls back to the detached thread, as calling it
  // would throw.
  auto started = starter && starter->start ? starter->start(std::move(job)) : start_detached_worker(std::move(job));
  if (!started) {
    // The picture is decoration: without its worker the screen still works, on its plain colour.
    log::get(k_screen_log_target)->warn("Background image worker not started: {}", started.error());
    return;
  }
  if (loader.receiver) loader.receiver->drop_receiver();
  loader.receiver = std::move(channel);
  loader.mark_checked = true;
}

void spawn_login_screen(engine::SystemContext& ctx) {
  auto& world = ctx.world;
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* session = ctx.resource<library::SessionData>();
  const auto* library = ctx.resource<library::GameLibrary>();
  auto assets = ctx.resource_mut<eui::UiAssets>();
  // This check comes before any command is queued, so a missing resource leaves no half-built
  // screen.
  if (!theme || !session || !library || !assets) {
    log::get(k_screen_log_target)->error("The launcher screen cannot be built: theme, session or library missing");
    return;
  }

  auto& store = assets.bypass_change_detection();
  const eui::ImageHandle wedge = add_image(store, draw_wedge(), eui::Sampling::Nearest);
  const eui::ImageHandle stripe = add_image(store, draw_stripe(), eui::Sampling::Nearest);
  eui::ImageHandle globe = add_image(store, draw_globe(), eui::Sampling::Linear);

  ctx.commands.insert_resource(ActiveGameTab{GameId::Vantorel});

  if (auto loader = ctx.resource_mut<library::BackgroundImageLoader>()) {
    const auto* server = ctx.resource<shell::ServerConfig>();
    start_background_fetch(world, loader.bypass_change_detection(), server ? server->host : std::string_view{},
                           server ? server->port : std::uint16_t{0});
  }

  eui::Node root;
  root.width = eui::Val::percent(100.0F);
  root.height = eui::Val::percent(100.0F);
  // The lambda refers to locals of this function, so it has to run before the function returns.
  ctx.commands.spawn(LoginScreen{}, root).with_children([&](engine::ChildBuilder& children) {
    spawn_screen_contents(children, *theme, *session, *library, wedge, stripe, std::move(globe));
  });
}

void cleanup_login_screen(engine::SystemContext& ctx) {
  // Removal is only queued here; without a root, nothing is queued.
  for (engine::Entity e : ctx.query<const LoginScreen>().entities()) ctx.commands.despawn_recursive(e);
}

void spawn_screen_contents(engine::ChildBuilder& root, const ui::widgets::UiTheme& theme,
                           const library::SessionData& session, const library::GameLibrary& library,
                           const eui::ImageHandle& wedge, const eui::ImageHandle& stripe,
                           eui::ImageHandle globe) {
  spawn_sidebar(root, theme, session);
  spawn_background_area(root, theme, library, wedge, stripe);
  spawn_title_bar(root, theme, std::move(globe));
}

}  // namespace orvix::launcher::ui::screen
