// Keyboard focus order: Tab and Shift+Tab walk the inputs and buttons of the sign-in form, or of
// the topmost open dialog, wrapping at both ends; Enter or Space presses the button holding
// keyboard focus for exactly one frame. A focused input gets the widget kit's `InputFocused`
// with its text selected; a focused button `KeyboardFocus` and an outline. Owns the walk, the
// marker and the system; the buttons' own press handling stays with their owners.
#pragma once

#include <unordered_set>
#include <vector>

#include "orvix/engine/ecs.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

/// A node that Tab stops at: an input box (`UiInput`) or a button (any other clickable node).
struct TabStop {
  engine::Entity entity;
  bool input = false;
  friend bool operator==(const TabStop&, const TabStop&) = default;
};

/// Appends the tab stops under `node` (itself included) in tree order. `skipped` nodes (the
/// scrollbar thumbs and tracks) and their subtrees are left out, and so are UI nodes that the
/// window does not show or shows without size (`engine::ui::shown_node`); nothing inside a
/// stop is visited.
void collect_tab_order(const engine::World& world, engine::Entity node, const std::unordered_set<engine::Entity>& skipped,
                       std::vector<TabStop>& stops);

/// Update: the keyboard-pressed button of the previous frame is released, a mouse press drops
/// the buttons' keyboard focus, Enter or Space presses the focused button, Tab moves the focus.
void handle_tab_navigation(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::screen
