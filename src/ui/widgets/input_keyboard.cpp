// Keyboard editing, Escape and the undo history of text fields.
#include <vector>

#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"
#include "src/ui/widgets/theme.hpp"
#include "src/ui/widgets/input_history.hpp"
#include "src/ui/widgets/input_systems.hpp"
#include "src/ui/widgets/text_editing.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::widgets {

namespace ui = engine::ui;
using engine::Entity;

namespace {

struct KeyMapping {
  ui::NamedKey named;
  EditKey::Named edit;
};

// The named keys that editing knows; every other named key does nothing here.
constexpr KeyMapping k_edit_keys[] = {
    {ui::NamedKey::Space, EditKey::Named::Space},         {ui::NamedKey::Enter, EditKey::Named::Enter},
    {ui::NamedKey::ArrowLeft, EditKey::Named::Left},      {ui::NamedKey::ArrowRight, EditKey::Named::Right},
    {ui::NamedKey::Home, EditKey::Named::Home},           {ui::NamedKey::End, EditKey::Named::End},
    {ui::NamedKey::Backspace, EditKey::Named::Backspace}, {ui::NamedKey::Delete, EditKey::Named::Delete},
};

// A key that carries a character is taken as that character before the table is consulted. A named
// key outside the table, such as Escape, becomes Other, which apply_key leaves Unchanged.
EditKey edit_key(const ui::LogicalKey& key) {
  if (key.character) return EditKey::character(*key.character);
  for (const auto& m : k_edit_keys)
    if (m.named == key.named) return EditKey::of(m.edit);
  return EditKey::of(EditKey::Named::Other);
}

/// Whether a key event is a shortcut: Control held at that event, not at the frame's end.
bool command_at(const ui::KeyboardInput& event) {
  return command_active(event.held.control_left, event.held.control_right, event.held.alt_right);
}

/// The pressed keys of this frame, in arrival order (repeats included).
std::vector<ui::KeyboardInput> pressed_keys(engine::SystemContext& ctx) {
  std::vector<ui::KeyboardInput> keys;
  for (const auto& event : ctx.events<ui::KeyboardInput>())
    if (event.pressed) keys.push_back(event);
  return keys;
}

// Without a time resource every edit is stamped 0.0, so the gap between two edits is 0 and single
// insertions merge however slowly they were typed.
double now_secs(const engine::SystemContext& ctx) {
  const auto* time = ctx.resource<engine::Time>();
  return time ? time->elapsed_secs_f64() : 0.0;
}

}  // namespace

// Applies the frame's keys in arrival order, each one to every focused field before the next key
// is looked at. The entities are collected once, but the component is fetched again for each key.
void handle_keyboard_input(engine::SystemContext& ctx) {
  const std::vector<ui::KeyboardInput> keys = pressed_keys(ctx);
  if (keys.empty()) return;
  const std::vector<Entity> focused = ctx.query<const TextInput>().with<InputFocused>().without<SpecialInput>().entities();
  auto* window = ctx.world.resource<engine::platform::PrimaryWindow>();
  // A null clipboard is an accepted state: copy, cut and paste then leave the field Unchanged,
  // while typing and caret keys work as usual.
  engine::platform::WindowBackend* clipboard = window && window->exists() ? window->backend.get() : nullptr;
  for (const auto& key : keys) {
    const EditKey edit = edit_key(key.key);
    const bool command = command_at(key);
    for (Entity e : focused) {
      auto input = ctx.world.get_mut<TextInput>(e);
      if (!input) continue;
      // Editing bypasses change detection so that a key without effect, such as Ctrl+C, does not
      // flag the field. Modified also covers caret moves, and the mark set here is what lets
      // track_input_history pick the field up.
      if (apply_key(input.bypass_change_detection(), edit, command, clipboard) == EditOutcome::Modified) {
        input.mark_changed();
      }
    }
  }
}

void handle_input_escape(engine::SystemContext& ctx) {
  bool escape = false;
  for (const auto& key : pressed_keys(ctx)) escape = escape || key.key.is(ui::NamedKey::Escape);
  if (!escape) return;
  const auto* theme = ctx.resource<UiTheme>();
  for (Entity e : ctx.query<const InputFocused>().entities()) {
    ctx.commands.entity(e).remove<InputFocused>();
    // Focus is already being removed at this point, so a missing theme or an entity without
    // UiInput only skips the border colour.
    if (!theme || !ctx.world.has<UiInput>(e)) continue;
    if (auto border = ctx.world.get_mut<ui::BorderColor>(e)) border.set_if_changed(ui::BorderColor{theme->border});
  }
}

void attach_input_history(engine::SystemContext& ctx) {
  // The text present when the field is added becomes the baseline, so undo cannot go back past a
  // prefilled value to an empty field.
  for (auto [e, input] : ctx.query<const TextInput>().added<TextInput>().without<SpecialInput>()) {
    ctx.commands.entity(e).insert(InputHistory::of(input));
  }
}

void handle_input_undo(engine::SystemContext& ctx) {
  for (const auto& key : pressed_keys(ctx)) {
    // Each matching press undoes one step, so two in the same frame take two snapshots.
    // apply_command does not know z, so handle_keyboard_input leaves the same press without
    // effect.
    if (!command_at(key) || !is_shortcut(edit_key(key.key), 'z')) continue;
    for (auto [e, input, history] :
         ctx.query<TextInput, InputHistory>().with<InputFocused>().without<SpecialInput>()) {
      // Checked through the read access first, so that neither component is opened for writing
      // when there is nothing to restore.
      if (history.get().undo_stack.empty()) continue;
      history.write().undo(input.write());
    }
  }
}

void track_input_history(engine::SystemContext& ctx) {
  const double now = now_secs(ctx);
  // Compares once per run, not once per key: going from "ab" to "abcd" between two runs adds two
  // characters, which is no single insertion and so forms its own undo step.
  for (auto [e, input, history] : ctx.query<const TextInput, InputHistory>().changed<TextInput>()) {
    history.write().record(input, now);
  }
}

}  // namespace orvix::launcher::ui::widgets
