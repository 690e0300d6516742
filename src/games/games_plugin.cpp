#include "src/games/games_plugin.hpp"

#include "src/games/game_library.hpp"

namespace orvix::launcher::games {

void GamesPlugin::build(orvix::engine::App& app) {
  app.world().insert_resource_if_absent(GameLibrary{});
  app.add_event<GameActionRequest>();
  app.add_event<SessionReady>();
  app.add_event<EndSessionAndExit>();
}

}  // namespace orvix::launcher::games
