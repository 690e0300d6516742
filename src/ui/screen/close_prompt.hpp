// The close prompt: the title bar's close button exits at once, or, when closing would leave a
// signed-in session, a stored game session or a launcher-started game behind, opens a modal
// that offers closing only the launcher or ending the session as well. Owns the prompt's
// components, its builders and its three systems; the end of the session itself belongs to the
// game library (`EndSessionAndExit`).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

/// What one of the prompt's three buttons does.
enum class ClosePromptAction : std::uint8_t { Dismiss = 0, Close = 1, EndSession = 2 };

/// Local z-order of the prompt's root, above every other dialog.
inline constexpr int k_close_prompt_z = 200;

/// Whether closing now would leave something behind: a refresh token in the session, one in a
/// stored game session, or a running launcher-started game, checked in that order.
bool close_needs_prompt(const engine::World& world);

/// Spawns the prompt at the top level.
void spawn_close_prompt(engine::Commands& commands, const ui::widgets::UiTheme& theme);

/// Appends one of the prompt's row buttons: `label_key` bound, in `label_color`, with a 1 px
/// border in `border_color` when given, on `background`; the two share the row equally.
void spawn_close_prompt_button(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                               ClosePromptAction action, std::string_view label_key,
                               ui::widgets::Color label_color, std::optional<ui::widgets::Color> border_color,
                               ui::widgets::Color background);

/// Update: a press of the close button exits, or opens the prompt when `close_needs_prompt`.
void handle_close_button(engine::SystemContext& ctx);

/// Update: the first pressed prompt button removes the prompt, then exits, sends
/// `EndSessionAndExit`, or (the "×") does nothing more.
void handle_close_prompt_buttons(engine::SystemContext& ctx);

/// Update: hover colours of the prompt's buttons.
void handle_close_prompt_hover(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::screen
