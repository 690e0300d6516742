/*
 * Searches the arguments for the uninstall flag, takes the one after it as the game's name and
 * logs a warning that depends on whether the name is known. Nothing is removed in either case.
 */
#include "src/shell/game_uninstall.hpp"

#include <algorithm>

#include "orvix/engine/log.hpp"
#include "src/base/text.hpp"

namespace orvix::launcher::shell {
namespace {

constexpr std::string_view k_game_id = "vantorel";

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Ranges of different length compare unequal, so a mere prefix of the identifier does not match.
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool handle_uninstall_flag(const std::vector<std::string>& arguments) {
  const auto flag = std::ranges::find(arguments, k_uninstall_flag);
  if (flag == arguments.end()) return false;
  // Arguments that are not UTF-8 are read with U+FFFD in place of the bad bytes.
  const std::string game =
      std::next(flag) == arguments.end() ? std::string() : base::to_utf8_lossy(*std::next(flag));
  // Surrounding white space and ASCII case are ignored, so " Vantorel " matches; a flag in last
  // place leaves the name empty and is logged as unknown.
  if (equals_ignoring_ascii_case(base::trim_white_space(game), k_game_id))
    orvix::log::get("orvix_launcher::core::game_uninstall::imp")
        ->warn("{}: uninstall from the command line is Windows only", k_game_id);
  else
    orvix::log::get("orvix_launcher::core::game_uninstall")->warn("Unknown game to uninstall: {}", game);
  return true;
}

}  // namespace orvix::launcher::shell
