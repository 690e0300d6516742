// The text of a freedesktop menu entry for the launcher or the game. Owns the entry's lines and
// the quoting of its Exec value; does not decide where entries are written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::launcher::shell {

/// The window class every entry names in StartupWMClass; the launcher window's name.
inline constexpr std::string_view k_window_class = "orvix-launcher";

/// The eight-line entry for `name`, started through `executable`, shown with `icon`. The
/// executable path is quoted for the Exec key ("%" doubled, backslash before `"`, `$`, `\` and
/// backtick). Nothing when the name or either path holds a control character, which would break
/// the line-based format; callers then skip the entry.
std::optional<std::string> desktop_entry_text(std::string_view name,
                                              const std::filesystem::path& executable,
                                              const std::filesystem::path& icon);

}  // namespace orvix::launcher::shell
