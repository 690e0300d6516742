// The "--uninstall-game" command-line flag. Owns its parsing and its messages; removing an
// installed game from the command line is not offered on this platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix::launcher::shell {

/// The flag that asks for a game's removal.
inline constexpr std::string_view k_uninstall_flag = "--uninstall-game";

/// Looks for the flag in `arguments` (without the program path). When it is there, logs why
/// nothing is removed and returns true: the caller then ends the process with status 0.
bool handle_uninstall_flag(const std::vector<std::string>& arguments);

}  // namespace orvix::launcher::shell
