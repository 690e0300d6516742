// The games this launcher serves and their fixed names.
// Owns the identifier and its text forms; does not know anything about a game's state.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace orvix::launcher::packages {

/// A game the launcher serves: a hashable map key, also attached to the screen's game tab.
enum class GameId { Vantorel };

/// Every game, in declaration order (the library keeps one entry per value).
inline constexpr GameId k_all_games[] = {GameId::Vantorel};

/// The game's identifier in log lines and the first manifest component looked up ("vantorel").
constexpr std::string_view game_slug(GameId id) {
  switch (id) {
    case GameId::Vantorel: return "vantorel";
  }
  return "vantorel";
}

/// The second manifest component name accepted for the game ("van-torel").
constexpr std::string_view game_alt_slug(GameId id) {
  switch (id) {
    case GameId::Vantorel: return "van-torel";
  }
  return "van-torel";
}

/// The game client's process name, also the stem of its lock file ("vantorel-client").
constexpr std::string_view game_client_name(GameId id) {
  switch (id) {
    case GameId::Vantorel: return "vantorel-client";
  }
  return "vantorel-client";
}

}  // namespace orvix::launcher::packages

template <>
struct std::hash<orvix::launcher::packages::GameId> {
  std::size_t operator()(orvix::launcher::packages::GameId id) const noexcept {
    return std::hash<int>{}(static_cast<int>(id));
  }
};
