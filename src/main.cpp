// Program entry: runs the start-up steps, then assembles the application from its plugins and
// runs it.
#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/log.hpp"
#include "src/core/core_plugin.hpp"
#include "src/core/startup.hpp"
#include "src/games/games_plugin.hpp"
#include "src/networking/networking_plugin.hpp"
#include "src/states/states_plugin.hpp"
#include "src/ui/ui_plugin.hpp"

int main(int argc, char** argv) {
  orvix::log::init();
  using orvix::launcher::core::StartupOutcome;
  switch (orvix::launcher::core::run_startup_steps(argc, argv)) {
    case StartupOutcome::ExitSuccess: return 0;
    case StartupOutcome::ExitAlreadyRunning: return 1;
    case StartupOutcome::RunApplication: break;
  }
  orvix::engine::App app;
  app.add_plugin(orvix::launcher::core::CorePlugin{});
  app.add_plugin(orvix::launcher::states::StatesPlugin{});
  app.add_plugin(orvix::launcher::networking::NetworkingPlugin{});
  app.add_plugin(orvix::launcher::games::GamesPlugin{});
  app.add_plugin(orvix::launcher::ui::UiPlugin{});
  (void)app.run();
  return 0;
}
