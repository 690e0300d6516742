// The interface plugin: gathers the theme, the widget kit, the sign-in flow and the window icon.
// Owns only the order in which they are added.
#pragma once

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::ui {

/// Adds ThemePlugin, WidgetsPlugin, LoginPlugin and WindowIconPlugin, in that order.
struct UiPlugin {
  void build(orvix::engine::App& app);
};

}  // namespace orvix::launcher::ui
