// The sign-in area's plugin: the nine sign-in resources and the registration of the launcher
// screen's systems. Owns the registration only; the systems live in their own files.
#pragma once

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui {

/// Inserts the sign-in resources (keeping values that already exist) and registers the
/// initial load, the screen's hooks and systems and the sign-in flow's; added by the interface plugin after the widget kit.
struct LoginPlugin {
  void build(engine::App& app) const;
};

}  // namespace orvix::launcher::ui
