#include "src/games/texts.hpp"

#include <variant>

namespace orvix::launcher::games {

// Until the catalogues are wired in, a key and its arguments are shown as they are, so that
// every failure still names its cause.
std::string text(std::string_view key, const core::Args& args) {
  std::string out(key);
  for (const auto& a : args) {
    out += ' ';
    out += a.name;
    out += '=';
    std::visit(
        [&](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
            out += v;
          } else {
            out += std::to_string(v);
          }
        },
        a.value);
  }
  return out;
}

}  // namespace orvix::launcher::games
