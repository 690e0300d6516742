// The text field's data: the `TextInput` component, its kind, its markers and the markers of
// its part nodes. Owns the field's state and its invariants; does not own the systems that edit,
// scroll or draw it (text_editing, text_geometry, input_systems) or the node trees (input_builders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "orvix/secret_string.hpp"

namespace orvix::launcher::ui::widgets {

/// The kind of a text field.
enum class InputKind : std::uint8_t {
  /// Plain text.
  Text = 0,
  /// Letters A-Z that are typed or pasted are stored lower-cased.
  Email = 1,
  /// Shown as one bullet per character unless revealed; never copied or cut; 36 px of the
  /// field are kept for the eye button when the visible window is computed.
  Password = 2,
};

/// An editable text field. Every index and length counts characters (Unicode scalar values) of
/// `text`, which is UTF-8. Invariants kept by the widget kit: the caret lies within the text
/// after every system that moves it (readers still clamp); the anchor is set only to 0 with the
/// caret at the end (select all); typing and pasting never make the text longer than `max_len`
/// (text set by other code is not cut); an unfocused field has `scroll_offset` 0.
struct TextInput {
  /// The fixed end of the selection; the selection is empty when none or equal to `caret`.
  std::optional<std::size_t> selection_anchor;
  /// The content. Held in the zeroing string for every kind, so that a password and its
  /// copies never outlive their use in freed memory.
  SecretString text;
  /// Shown while the field is empty and not focused.
  std::string placeholder;
  /// The number of characters that typing and pasting may not exceed.
  std::size_t max_len = 256;
  /// The caret position, 0 to the number of characters.
  std::size_t caret = 0;
  /// The first character shown by a focused single-line field.
  std::size_t scroll_offset = 0;
  /// Accepts Enter as a line break, keeps line feeds when pasting, never scrolls sideways.
  bool multiline = false;
  InputKind kind = InputKind::Text;

  friend bool operator==(const TextInput&, const TextInput&) = default;
};

/// Marker: the clickable box of a field (focus on press, pointer shapes, focus order).
struct UiInput {};
/// Marker: the field with keyboard focus (normally at most one).
struct InputFocused {};
/// Marker: a field with keyboard handling of its own (the code boxes); generic editing and the
/// undo history skip it, focus on press and caret placement still apply.
struct SpecialInput {};

/// Marker: the inner row of a field; its five part nodes follow in this order.
struct InputInner {};
/// Marker: the text of an unfocused field (placeholder, or the whole text, masked for passwords).
struct InputTextDisplay {};
/// Marker: the text from the first visible character to the selection start or the caret.
struct InputTextBefore {};
/// Marker: the selected text, on a highlight background.
struct InputTextSelected {};
/// Marker: the caret, a bar 2 px wide.
struct InputCursorBar {};
/// Marker: the text from the selection end or the caret to the end of the text.
struct InputTextAfter {};

/// A pending caret placement made by a press on a field; lives for at most one frame.
struct CursorAtEnd {
  /// The character index the caret goes to (clamped to the text when applied).
  std::size_t position = 0;
  /// The press completed a double press: select all instead.
  bool select_all = false;
};

}  // namespace orvix::launcher::ui::widgets
