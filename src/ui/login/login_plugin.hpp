// The sign-in area's plugin: the nine sign-in resources and the registration of the launcher
// screen's systems. Owns the registration only; the systems live in their own files.
#pragma once

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::login {

/// Inserts the sign-in resources (keeping values that already exist) and registers the
/// screen's hooks and systems; added by the interface plugin after the widget kit.
struct LoginPlugin {
  void build(engine::App& app) const;
};

/// Enter hook of `Loading`: moves on to `Launcher` at once. A stand-in until the saved sessions
/// are loaded there.
void request_launcher(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::login
