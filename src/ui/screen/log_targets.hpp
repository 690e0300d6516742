// The log targets of the sign-in area, named after the modules whose lines they carry.
// Owns only the names; every line's text stays with the code that logs it.
#pragma once

#include <string_view>

namespace orvix::launcher::ui::screen {

/// The sign-in systems: submits, answers, the game-client guard.
inline constexpr std::string_view k_login_systems_log_target = "orvix_launcher::ui::login::systems";
/// Start-up of the sign-in area (the initial load).
inline constexpr std::string_view k_login_log_target = "orvix_launcher::ui::login";
/// The launcher screen, the legal texts' fetch included.
inline constexpr std::string_view k_screen_log_target = "orvix_launcher::ui::login::screen";

}  // namespace orvix::launcher::ui::screen
