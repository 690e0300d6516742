// The window chrome of the undecorated window: dragging the title bar, minimising, the hover
// colours of the window buttons, and the logo that opens the maker's web site. Owns these
// reactions; the close, back and language buttons' presses are handled by their own owners.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "orvix/expected.hpp"

namespace orvix::launcher::ui::screen {

/// Target of the site link's warning.
inline constexpr std::string_view k_site_link_log_target = "orvix_launcher::ui::login::site_link";

/// A left press on the drag area starts an interactive move of the window.
void handle_title_bar_drag(engine::SystemContext& ctx);
/// A press on the minimise button sends `HideToTray`.
void handle_minimize_button(engine::SystemContext& ctx);
/// Minimise, close and back buttons: white at 0.15 pressed, 0.10 hovered, transparent at rest.
void handle_window_button_hover(engine::SystemContext& ctx);
/// A press on the logo opens the web site, unless a dialog is open; at most once per frame.
void handle_site_logo_click(engine::SystemContext& ctx);

/// Starts "xdg-open" with `address` as its only argument: no shell, only descriptors 0 to 2
/// inherited, reaped by a detached thread. The error is the system's text.
Expected<Ok, std::string> open_in_browser(const std::string& address);

/// How the site link starts the opener; a resource of this type replaces `open_in_browser`.
struct UrlOpener {
  std::function<Expected<Ok, std::string>(const std::string&)> open;
};

}  // namespace orvix::launcher::ui::screen
