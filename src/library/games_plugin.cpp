/*
 * Wires the game library into the application by putting the shared library and the task queue in
 * the world, declaring the events behind launching and exit, and scheduling the systems. The
 * Startup systems begin the manifest fetch and the external watch; the Update systems then drain
 * worker messages, check their timers and answer events, with GameLibrary as the state they share.
 */
#include "src/library/games_plugin.hpp"

#include "src/library/end_session.hpp"
#include "src/library/external_watch.hpp"
#include "src/library/game_actions.hpp"
#include "src/library/game_library.hpp"
#include "src/packages/game_task.hpp"
#include "src/library/launch.hpp"
#include "src/library/library_status.hpp"
#include "src/library/library_systems.hpp"

namespace orvix::launcher::library {

void GamesPlugin::build(orvix::engine::App& app) {
  namespace stage = orvix::engine::stage;
  // A library or queue that is already in the world is kept, so state inserted before build is not
  // overwritten.
  if (!app.world().has_resource<GameLibrary>()) app.insert_resource(make_game_library());
  if (!app.world().has_resource<packages::GameTasks>()) app.insert_resource(packages::GameTasks{});
  app.add_event<GameActionRequest>();
  app.add_event<SessionReady>();
  app.add_event<EndSessionAndExit>();
  app.world().init_resource<ExternalGameWatch>();
  app.add_systems(stage::Startup, {ORVIX_SYSTEM(start_manifest_fetch), ORVIX_SYSTEM(start_external_watch),
                                   ORVIX_SYSTEM(register_installed_games)});
  // Every state, Loading included: the library is current from the first frame.
  app.add_systems(stage::Update, {ORVIX_SYSTEM(poll_game_tasks), ORVIX_SYSTEM(refresh_manifest_periodically),
                                  ORVIX_SYSTEM(poll_server_status), ORVIX_SYSTEM(handle_game_actions).only_on_change(),
                                  ORVIX_SYSTEM(launch_on_session_ready).only_on_change(), ORVIX_SYSTEM(poll_running_games),
                                  ORVIX_SYSTEM(detect_removed_games), ORVIX_SYSTEM(end_session_and_exit).only_on_change()});
  // The chain fixes the order, so the hide check sees names already synced in the same frame.
  app.add_systems(stage::Update, orvix::engine::chain({ORVIX_SYSTEM(sync_watched_names).only_on_change(), ORVIX_SYSTEM(hide_on_external_launch)}));
}

}  // namespace orvix::launcher::library
