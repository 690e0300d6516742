/*
 * Wires the games module into the app: resources and events first, then the systems that work with
 * them. Startup systems begin the manifest fetch, the external watch and the registration of
 * installed games; Update systems carry on with polling, player actions and launches.
 */
#include "src/games/games_plugin.hpp"

#include "src/games/end_session.hpp"
#include "src/games/external_watch.hpp"
#include "src/games/game_actions.hpp"
#include "src/games/game_library.hpp"
#include "src/games/game_task.hpp"
#include "src/games/launch.hpp"
#include "src/games/library_status.hpp"
#include "src/games/library_systems.hpp"

namespace orvix::launcher::games {

void GamesPlugin::build(orvix::engine::App& app) {
  namespace stage = orvix::engine::stage;
  // A library or task list already in the world is kept, so one inserted before this plugin is
  // built replaces the default.
  if (!app.world().has_resource<GameLibrary>()) app.insert_resource(make_game_library());
  if (!app.world().has_resource<GameTasks>()) app.insert_resource(GameTasks{});
  app.add_event<GameActionRequest>();
  app.add_event<SessionReady>();
  app.add_event<EndSessionAndExit>();
  app.world().init_resource<ExternalGameWatch>();
  app.add_systems(stage::Startup, {ORVIX_SYSTEM(start_manifest_fetch), ORVIX_SYSTEM(start_external_watch),
                                   ORVIX_SYSTEM(register_installed_games)});
  // Every state, Loading included: the library is current from the first frame.
  app.add_systems(stage::Update, {ORVIX_SYSTEM(poll_game_tasks), ORVIX_SYSTEM(refresh_manifest_periodically),
                                  ORVIX_SYSTEM(poll_server_status), ORVIX_SYSTEM(handle_game_actions).only_on_change(),
                                  ORVIX_SYSTEM(launch_on_session_ready), ORVIX_SYSTEM(poll_running_games),
                                  ORVIX_SYSTEM(detect_removed_games), ORVIX_SYSTEM(end_session_and_exit)});
  // Chained so that the watched names are synced before the system that hides on an external
  // launch.
  app.add_systems(stage::Update, orvix::engine::chain({ORVIX_SYSTEM(sync_watched_names).only_on_change(), ORVIX_SYSTEM(hide_on_external_launch)}));
}

}  // namespace orvix::launcher::games
