#include "src/games/games_plugin.hpp"

namespace orvix::launcher::games {

void GamesPlugin::build(orvix::engine::App& /*app*/) {}

}  // namespace orvix::launcher::games
