// The widget kit as a plugin: its three application-wide resources and every widget system on
// its schedule, with the ordering that lets an edit, its undo record, the caret placement, the
// scroll and the display follow each other within one frame. Owns the registration only; each
// system lives with its widget.
#pragma once

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::widgets {

/// Adds `CursorBlinkState`, `NotificationQueue` and `AnyScrollbarDragging` (each only when the
/// app has none yet) and registers the kit's systems. None has a run condition: they run in
/// every application state, and change nothing while no widget exists and no toast is queued.
struct WidgetsPlugin {
  void build(engine::App& app) const;
};

}  // namespace orvix::launcher::ui::widgets
