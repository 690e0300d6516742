// The root of every modal dialog (penalty, review, maintenance, terms, language picker, close
// prompt): the dimmed full-window node that takes the pointer and, when it opens, the keyboard
// from everything below. Owns the root and the focus hand-over; each dialog builds its own box.
#pragma once

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/components.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

/// The outline that goes with `KeyboardFocus`: 2 px wide, 2 px outside the node.
engine::ui::Outline keyboard_focus_outline(const ui::widgets::UiTheme& theme);

/// Queues a dialog root: absolute over the whole window, children centred on both axes, black
/// at alpha 0.72, local z-order `z_index`, and `FocusPolicy::Block`, so that no node below it is
/// hovered or pressed. When the queue is applied, every field loses `InputFocused` (its border
/// back to `UiTheme::border`) and every button `KeyboardFocus` with its outline, so that no key
/// reaches what lies under the dialog. The caller adds the dialog's marker and its box.
engine::EntityCommands spawn_modal_root(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                                        int z_index);

/// Drops input focus (fields get `resting_border` back) and keyboard focus everywhere: what
/// opening a dialog does.
void drop_focus_under_modal(engine::World& world, ui::widgets::Color resting_border);

}  // namespace orvix::launcher::ui::screen
