// Where the sign-in flow's hooks and systems run: the enter hooks of the sign-in states and the
// update systems of the forms, answers, dialogs and scrolling, all gated on `Launcher`. Owns
// their registration and the ordering edges between them; the screen registers its own.
#pragma once

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::signin {

/// Registers the sign-in flow on `app`; the screen's systems named by an ordering edge
/// (`handle_background_tab_clicks`) and the widget kit's `handle_input_focus` must be
/// registered in the update schedule as well.
void add_sign_in_systems(engine::App& app);

}  // namespace orvix::launcher::ui::signin
