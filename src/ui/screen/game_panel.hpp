// The game panel's systems: the label, status line, progress bar and colours follow the game
// library, the session and the sign-in state; a press of the action button becomes a
// `GameActionRequest`; the version chip shows the published content version. They read the
// library and write only the panel's nodes, and only values that differ.
#pragma once

#include <string>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "src/locale/locale.hpp"
#include "src/library/game_library.hpp"
#include "src/shell/app_state.hpp"
#include "src/library/resources.hpp"

namespace orvix::launcher::ui::screen {

/// Whether the maintenance block holds: the game is installed, in maintenance, and the session
/// lacks the privileged role (a status of exactly "Zk").
bool maintenance_block(const library::GameEntry& entry, const library::SessionData& session);
/// Whether "play" is refused: installed, and signed out or under the maintenance block.
bool play_refused(const library::GameEntry& entry, const library::SessionData& session,
                  std::optional<shell::LoginState> login_state);
/// The action label's message key for the game's status.
std::string_view action_label_key(const library::GameLibrary& library, const library::SessionData& session,
                                  bool pending_launch);

/// Resource: what `sync_game_panels` last made its texts from, so that a frame in which the
/// library, the session, the pending launch, the language and the panel's nodes are all
/// unchanged formats nothing and writes nothing.
struct GamePanelMemo {
  bool valid = false;
  bool pending_launch = false;
  locale::Language language = locale::Language::English;
  /// Times the texts were made again (a count for tests).
  std::uint64_t builds = 0;
};

/// Every frame: the action label, the status line and its chip, the progress track and fill,
/// made again only when something they follow changed (`GamePanelMemo`).
void sync_game_panels(engine::SystemContext& ctx);
/// A press of the action button sends one `GameActionRequest`, unless refused.
void handle_game_action_clicks(engine::SystemContext& ctx);
/// The tooltip's key (always) and its visibility (over a refused button).
void update_game_action_tooltip(engine::SystemContext& ctx);
/// The button's background, its slanted pieces' tint and its label's colour.
void handle_game_action_hover(engine::SystemContext& ctx);
/// Hides the action button and the status chip while the session is blocked.
void hide_blocked_game_panel(engine::SystemContext& ctx);
/// The version chip's text and display, when the library or the language changed.
void update_bundle_version(engine::SystemContext& ctx);

/// Writes `text` into the first span of `node`'s text when it differs; true when it wrote.
bool set_span_text(engine::World& world, engine::Entity node, std::string_view text);

}  // namespace orvix::launcher::ui::screen
