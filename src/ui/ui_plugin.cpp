#include "src/ui/ui_plugin.hpp"

#include "src/ui/login_plugin.hpp"
#include "src/ui/widgets/theme.hpp"
#include "src/ui/widgets/widgets_plugin.hpp"
#include "src/ui/window_icon.hpp"

namespace orvix::launcher::ui {

// Order: ThemePlugin, WidgetsPlugin, LoginPlugin, WindowIconPlugin. One line per sub-plugin.
void UiPlugin::build(orvix::engine::App& app) {
  app.add_plugin(ui::widgets::ThemePlugin{});
  app.add_plugin(widgets::WidgetsPlugin{});
  app.add_plugin(ui::LoginPlugin{});
  app.add_plugin(WindowIconPlugin{});
}

}  // namespace orvix::launcher::ui
