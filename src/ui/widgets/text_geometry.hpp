// The arithmetic of a field's visible characters: the caret column under the pointer, the size
// of the visible window, the scroll that keeps the caret inside it, and which characters each
// part node shows. Owns these formulas, computed in 32-bit float exactly as written so their
// edge cases (a column at exactly half a character) come out the same everywhere; does not
// touch nodes (input_systems does).
#pragma once

#include <cstddef>
#include <optional>

#include "orvix/secret_string.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::widgets {

/// The left inset of a field's inner row (`UiTheme::space_md`), in logical px.
inline constexpr float k_input_left_inset = 16.0f;
/// The estimated width of one character: 0.55 x `UiTheme::font_md` (16 px).
inline constexpr float k_char_width = 0.55f * 16.0f;
/// The width a password field keeps for its eye button, whether or not it has one.
inline constexpr float k_eye_room = 36.0f;

/// The caret index for a press: `pointer_x` and the field's laid-out centre and width are in
/// logical px; without a pointer position the caret goes to the end. `first` is the first
/// visible character (the scroll offset, or 0 for a multi-line field).
[[nodiscard]] std::size_t caret_from_pointer(std::optional<float> pointer_x, float centre_x, float width,
                                             std::size_t first, std::size_t n);

/// The column under a pointer `x` px right of the inner row's left inset: round(max(x, 0) / 8.8),
/// halves away from zero.
[[nodiscard]] std::size_t column_at(float x);

/// The number of characters a focused single-line field shows: floor(max(w, 1) / 8.8), at least
/// 1, where w is the laid-out width less the eye's room for passwords (the row's insets are not
/// subtracted).
[[nodiscard]] std::size_t visible_chars(float width, InputKind kind);

/// The scroll offset that keeps `caret` within the visible window; unfocused fields scroll to 0.
[[nodiscard]] std::size_t scrolled_offset(std::size_t offset, std::size_t caret, std::size_t visible, bool focused);

/// What a field's part nodes show this frame, as character ranges of its text.
struct DisplayPlan {
  /// Passwords that are not revealed show bullets.
  bool masked = false;
  bool focused = false;
  /// The first visible character.
  std::size_t first = 0;
  /// Selection ends, clamped to the text; the selection shows when `sel_start < sel_end`.
  std::size_t sel_start = 0;
  std::size_t sel_end = 0;
  std::size_t n = 0;

  [[nodiscard]] bool has_selection() const { return sel_start < sel_end; }
  /// The before part: from `first` to the selection start (empty when that start is earlier).
  [[nodiscard]] std::pair<std::size_t, std::size_t> before() const { return {first, sel_start}; }
  /// The selected part, from the first visible character on.
  [[nodiscard]] std::pair<std::size_t, std::size_t> selected() const {
    return {std::max(sel_start, first), sel_end};
  }
  /// The after part: from the selection end to the end of the text.
  [[nodiscard]] std::pair<std::size_t, std::size_t> after() const { return {sel_end, n}; }
};

/// Plans the display of a field.
[[nodiscard]] DisplayPlan plan_display(const TextInput& input, bool focused, bool revealed);

/// The text of characters [from, to) as a part shows it: the characters themselves, or one
/// "•" per character when masked. Empty when `from` is not before `to`.
[[nodiscard]] SecretString part_text(const SecretString& text, std::pair<std::size_t, std::size_t> range, bool masked);

}  // namespace orvix::launcher::ui::widgets
