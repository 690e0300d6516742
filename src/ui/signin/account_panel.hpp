// The signed-in side of the sidebar: the account panel (nickname, public id with its copy
// button, sign-out link), the fall back to the e-mail form when the session's token is gone, the
// quick-access button's loading dots, and the account-switch link with its hover underline.
// Owns these systems and the panel's tree; does not own the copy action (the screen's).
#pragma once

#include <cstdint>
#include <string>

#include "orvix/engine/ecs.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::library {
struct SessionData;
}  // namespace orvix::launcher::library

namespace orvix::launcher::ui::signin {

/// The public id as the panel shows it and the copy button copies it: at least six decimal
/// digits, padded with zeros (4217 is "004217"; 1234567 stays "1234567").
std::string padded_public_id(std::int32_t public_id);

/// The account panel under a sidebar content node, from the signed-in session.
void spawn_account_panel(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                         const library::SessionData& session);

/// Enter `LoggedIn`: hides the back button, ends the form's loading and validation message and
/// shows the account panel in place of the sidebar's content.
void switch_to_account_panel(engine::SystemContext& ctx);
/// Update: when the session lost its token (and is not blocked), the quick-access block or the
/// panel gives way to a new e-mail form.
void replace_quick_access_on_token_loss(engine::SystemContext& ctx);
/// Update: the quick-access button shows dots while its request is in flight.
void update_quick_access_button_loading(engine::SystemContext& ctx);
/// Update: a press on the switch-account (or sign-out) link forgets the session locally.
void handle_switch_account_click(engine::SystemContext& ctx);
/// Update: the switch-account link's underline while hovered.
void handle_switch_account_hover(engine::SystemContext& ctx);
/// Update: remembers the selected game tab (one game: nothing to swap).
void swap_session_on_tab_change(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::signin
