/*
 * Assembles a menu entry as text, one key per line, from a display name and two paths. Both paths
 * become text first, and all three inputs are checked for control characters before anything is
 * written, because a newline in one of them could add a key of its own. Only the executable path
 * is then quoted; the name and icon go in as they are.
 */
#include "src/shell/desktop_entry.hpp"

#include <cstdint>

#include "src/base/text.hpp"

namespace orvix::launcher::shell {
namespace {

// C0 controls, DEL and the C1 controls (U+0080..U+009F, encoded as C2 80..C2 9F).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<std::uint8_t>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string quote_exec_argument(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    // For example, /a b/50%$x becomes "/a b/50%%\$x", the surrounding quotes keeping the space
    // inside one argument.
    if (c == '"' || c == '$' || c == '\\' || c == '`') out.push_back('\\');
    // A lone "%" would start a field code, which the menu expands or rejects.
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::optional<std::string> desktop_entry_text(std::string_view name,
                                              const std::filesystem::path& executable,
                                              const std::filesystem::path& icon) {
  const std::string exec = base::path_to_text(executable);
  const std::string icon_text = base::path_to_text(icon);
  if (has_control_character(name) || has_control_character(exec) || has_control_character(icon_text))
    return std::nullopt;
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=";
  text += name;
  text += "\nExec=";
  text += quote_exec_argument(exec);
  text += "\nIcon=";
  text += icon_text;
  text += "\nTerminal=false\n";
  text += "Categories=Game;\n";
  text += "StartupWMClass=";
  text += k_window_class;
  text += "\n";
  return text;
}

}  // namespace orvix::launcher::shell
