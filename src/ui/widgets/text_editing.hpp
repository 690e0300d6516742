// Keyboard editing of a text field: typing, caret keys, deletion, select all, copy, cut and
// paste, as pure operations on a `TextInput`. Owns the editing rules; does not own which field
// has focus or where key events come from (input_systems maps the UI layer's keys onto these).
#pragma once

#include <cstdint>
#include <string_view>

#include "orvix/engine/platform/window.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::widgets {

/// A pressed key as the editing rules read it: a character key with its text, or a named key.
struct EditKey {
  enum class Named : std::uint8_t { Character, Space, Enter, Left, Right, Home, End, Backspace, Delete, Other };
  Named named = Named::Other;
  /// The character key's text (UTF-8; an input method may produce several characters).
  std::string_view text;

  static EditKey character(std::string_view t) { return {Named::Character, t}; }
  static EditKey of(Named n) { return {n, {}}; }
};

/// Whether a key counted as editing the field: the display and the history re-examine modified
/// fields. A copy, an Enter refused by the limit and a failed paste leave a field unmodified.
enum class EditOutcome : std::uint8_t { Unchanged, Modified };

/// Whether shortcuts are active: left or right Control held and right Alt (AltGr) not held, so
/// that AltGr characters are typed as text.
[[nodiscard]] constexpr bool command_active(bool left_ctrl, bool right_ctrl, bool right_alt) {
  return (left_ctrl || right_ctrl) && !right_alt;
}

/// Whether `key` is the one-byte character `lower` or its capital, as shortcuts match.
[[nodiscard]] bool is_shortcut(const EditKey& key, char lower);

/// Applies one pressed key to a field. `command` is the frame's command modifier; `clipboard`
/// is the window whose clipboard copy, cut and paste use (null: the clipboard is unavailable,
/// and those keys do nothing).
EditOutcome apply_key(TextInput& input, const EditKey& key, bool command, engine::platform::WindowBackend* clipboard);

/// Removes the selected characters, puts the caret at the selection's start and clears the
/// anchor; nothing without an anchor.
void delete_selection(TextInput& input);

/// Inserts as many leading characters of `piece` as there is room for below `max_len` at the
/// caret (a caret past the end counts as the end), dropping carriage returns, dropping line
/// feeds unless the field is multi-line, and lower-casing A-Z for e-mail fields; advances the
/// caret past them and returns how many characters were inserted.
std::size_t insert_limited(TextInput& input, std::string_view piece);

}  // namespace orvix::launcher::ui::widgets
