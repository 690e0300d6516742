#include "src/ui/ui_plugin.hpp"

namespace orvix::launcher::ui {

// Order: ThemePlugin, WidgetsPlugin, LoginPlugin, WindowIconPlugin. One line per sub-plugin.
void UiPlugin::build(orvix::engine::App& /*app*/) {}

}  // namespace orvix::launcher::ui
