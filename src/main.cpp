// Program entry: runs the start-up steps, then assembles the application from its plugins and
// runs it.
#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/plugin.hpp"
#include "src/shell/core_plugin.hpp"
#include "src/shell/process_exit.hpp"
#include "src/shell/startup.hpp"
#include "src/shell/tray.hpp"
#include "src/library/games_plugin.hpp"
#include "src/net/https_client.hpp"
#include "src/net/networking_plugin.hpp"
#include "src/packages/self_update.hpp"
#include "src/shell/states_plugin.hpp"
#include "src/session/session_store.hpp"
#include "src/ui/ui_plugin.hpp"

namespace {

// The launcher's one window. Its class ("orvix-launcher", the desktop entry's StartupWMClass)
// comes from the executable's file name, so no variable is set that started games would inherit.
orvix::engine::platform::WindowSettings launcher_window() {
  orvix::engine::platform::WindowSettings window;
  window.title = "Orvix Launcher";
  window.width = 1280;
  window.height = 720;
  window.resizable = false;
  window.decorations = false;  // the launcher screen draws its own title bar
  window.centred = true;
  window.focused = true;
  window.visible = true;
  window.vsync = true;
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  // The swap script's last step, run by the installed launcher: not a start of the launcher.
  if (auto exchanged = orvix::launcher::packages::run_exchange_command(argc, argv)) return *exchanged;
  orvix::log::init();
  using orvix::launcher::shell::StartupOutcome;
  switch (orvix::launcher::shell::run_startup_steps(argc, argv)) {
    case StartupOutcome::ExitSuccess: return 0;
    case StartupOutcome::ExitAlreadyRunning:
    case StartupOutcome::ExitDataFolderRefused: return 1;
    case StartupOutcome::RunApplication: break;
  }
  orvix::engine::App app;
  app.insert_resource(orvix::launcher::shell::LauncherTray{});
  // The framework's standard plugins: the window shell and the retained user interface.
  app.add_plugin(orvix::engine::platform::PlatformPlugin{launcher_window(), nullptr});
  app.add_plugin(orvix::engine::ui::UiPlugin{});
  app.add_plugin(orvix::launcher::shell::CorePlugin{});
  app.add_plugin(orvix::launcher::shell::StatesPlugin{});
  app.add_plugin(orvix::launcher::net::NetworkingPlugin{});
  app.add_plugin(orvix::launcher::library::GamesPlugin{});
  app.add_plugin(orvix::launcher::ui::UiPlugin{});
  // While the window opens, the secret store, which may take a while to answer, is asked for
  // the saved session. The HTTPS library loads once the window is shown (the networking
  // plugin's release): a library loading alongside holds up the window's own start.
  orvix::launcher::session::prefetch_startup_sessions();
  orvix::launcher::net::hold_https_library(std::chrono::seconds(2));
  // A loop that ended (close request, signal, exit event) is a success; a window that could not
  // be created at all is not. Worker threads (a download, a logout) may still run: the process
  // ends here without destroying the statics they and SDL use.
  orvix::launcher::shell::end_process_now(app.run() == 0 ? 0 : 1);
}
