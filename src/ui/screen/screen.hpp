// The launcher screen's lifetime: building the whole window content on entering `Launcher`
// (the three images drawn in code, the active game tab, the background picture's worker and
// the node tree) and removing it on leaving. Owns the build order and the worker's start; the
// nodes' own behaviour lives in the systems beside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/assets.hpp"
#include "orvix/expected.hpp"
#include "src/library/game_library.hpp"
#include "src/net/background_image.hpp"
#include "src/ui/screen/log_targets.hpp"
#include "src/library/resources.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

/// How the background picture's worker thread is started: by default a detached thread
/// running `background_image_worker`. A resource of this type replaces it (tests use one to make
/// the start fail); the result is the failure's text.
struct BackgroundWorkerStarter {
  std::function<Expected<Ok, std::string>(net::BackgroundImageJob)> start;
};

/// Enter hook of `Launcher`: draws the three images, queues `ActiveGameTab`, starts the
/// background picture's worker and queues the screen's root with everything below it.
void spawn_login_screen(engine::SystemContext& ctx);

/// Exit hook of `Launcher`: removes every `LoginScreen` root with all its descendants.
void cleanup_login_screen(engine::SystemContext& ctx);

/// Starts the worker for the one game: the cached picture, then the server's (asked only when
/// the game's picture was not checked yet in this run and `server` has a host that is not
/// blank). On success the loader's previous channel is dropped and the new one kept; when the
/// thread cannot start, a WARN is logged and the loader stays as it was.
void start_background_fetch(engine::World& world, library::BackgroundImageLoader& loader,
                            std::string_view host, std::uint16_t port);

/// The three children of the screen's root: the sidebar, the background area and the title bar.
/// `wedge` and `stripe` are shared by every slanted piece.
void spawn_screen_contents(engine::ChildBuilder& root, const ui::widgets::UiTheme& theme,
                           const library::SessionData& session, const library::GameLibrary& library,
                           const engine::ui::ImageHandle& wedge, const engine::ui::ImageHandle& stripe,
                           engine::ui::ImageHandle globe);

/// The sidebar (the root's first child).
void spawn_sidebar(engine::ChildBuilder& root, const ui::widgets::UiTheme& theme,
                   const library::SessionData& session);

/// The background area with the game tab and the game panel (the root's second child).
void spawn_background_area(engine::ChildBuilder& root, const ui::widgets::UiTheme& theme,
                           const library::GameLibrary& library, const engine::ui::ImageHandle& wedge,
                           const engine::ui::ImageHandle& stripe);

/// The title bar (the root's last child).
void spawn_title_bar(engine::ChildBuilder& root, const ui::widgets::UiTheme& theme,
                     engine::ui::ImageHandle globe);

/// The bottom padding of the quick-access column: the height of the sidebar's header, in
/// 32-bit floating point (192.2 with the standard theme).
float sidebar_header_height(const ui::widgets::UiTheme& theme);

/// The scale of the version chip's slanted pieces against the action button's: the chip's 24 px
/// over the button's height, in 32-bit floating point (24 / 66.4 with the standard theme).
float chip_piece_scale(const ui::widgets::UiTheme& theme);

}  // namespace orvix::launcher::ui::screen
