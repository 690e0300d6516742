/*
 * Declares the launcher's states: AppState begins in Loading, with LoginState nested under
 * Launcher.
 */
#include "src/shell/states_plugin.hpp"

#include "src/shell/app_state.hpp"

namespace orvix::launcher::shell {

void StatesPlugin::build(orvix::engine::App& app) {
  app.init_state(AppState::Loading);
  app.add_sub_state<LoginState>(AppState::Launcher);
}

}  // namespace orvix::launcher::shell
