// The text field's systems: focus on press and caret placement, the visible window, the part
// nodes' display, the caret blink, the text-beam pointer, keyboard editing, Escape and the undo
// history. Owns their per-frame behaviour and the blink resource; the rules themselves live in
// text_editing, text_geometry and input_history, the registration in widgets_plugin.
#pragma once

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::widgets {

/// The blink period of the caret: 0.53 s as a 32-bit float, that is 529,999,971 ns.
inline constexpr float k_blink_period_secs = 0.53f;
/// Two presses on one field at most this far apart (seconds) select all.
inline constexpr double k_double_press_secs = 0.5;

/// Resource: the caret's blink phase, shared by the text fields and the code boxes.
struct CursorBlinkState {
  /// Repeating, one period per phase.
  engine::Timer timer = engine::Timer::from_seconds(k_blink_period_secs, engine::TimerMode::Repeating);
  /// Whether the caret is in its shown phase.
  bool visible = true;
};

/// Update: a press on a field moves the focus there, recolours the borders and queues the
/// caret placement under the pointer (select all when it completes a double press).
void handle_input_focus(engine::SystemContext& ctx);
/// Update, after `handle_input_focus`: applies and removes the queued caret placement.
void apply_cursor_at_end(engine::SystemContext& ctx);
/// Update, after keyboard editing: keeps each focused single-line field's caret in its visible
/// window; unfocused fields scroll back to the start.
void update_input_scroll(engine::SystemContext& ctx);
/// Update, after the scroll and the eye toggle: writes each field's part nodes (texts, colours,
/// display and visibility), only where they differ from what the nodes hold.
void update_input_display(engine::SystemContext& ctx);
/// Update: advances the blink timer and flips the phase when a period completes.
void update_cursor_blink(engine::SystemContext& ctx);
/// Update: while a field has focus, any key press restarts the blink in its shown phase.
void reset_cursor_blink_on_input(engine::SystemContext& ctx);
/// Post-update: the text beam over a field, unless a button (such as the eye) is under the
/// pointer too.
void handle_input_cursor(engine::SystemContext& ctx);

/// Update: typing, caret keys, deletion, select all, copy, cut and paste into the focused
/// fields (not `SpecialInput`).
void handle_keyboard_input(engine::SystemContext& ctx);
/// Update: Escape takes the focus from every focused field and restores its resting border.
void handle_input_escape(engine::SystemContext& ctx);
/// Update: gives each new field (not `SpecialInput`) a fresh undo history.
void attach_input_history(engine::SystemContext& ctx);
/// Update, after `attach_input_history`: Ctrl+Z restores the newest snapshot of the focused
/// fields.
void handle_input_undo(engine::SystemContext& ctx);
/// Update, after every system that edits fields: records each modified field in its history.
void track_input_history(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::widgets
