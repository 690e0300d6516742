/*
 * Converts a field's width, pointer position, caret and selection into character counts and
 * ranges, leaving the field itself unchanged. The width gives how many characters fit, and that
 * count with the caret gives the scroll offset. A display plan reads the offset stored in the
 * field, so the offset must be updated for the current caret before planning.
 */
#include "src/ui/widgets/text_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "src/ui/widgets/text_chars.hpp"

namespace orvix::launcher::ui::widgets {

std::size_t column_at(float x) {
  float col = std::round(std::max(x, 0.0f) / k_char_width);
  // Far beyond any window; keeps the conversion defined for absurd positions.
  return static_cast<std::size_t>(std::min(col, 1.0e9f));
}

std::size_t caret_from_pointer(std::optional<float> pointer_x, float centre_x, float width, std::size_t first,
                               std::size_t n) {
  if (!pointer_x) return n;
  float left = centre_x - width / 2.0f;
  float x = *pointer_x - left - k_input_left_inset;
  // With centre 800, width 400, pointer 660 and `first` 3, the left edge is 600, x is 44, the
  // column is 5 and the caret goes to 8, or to `n` in a shorter text.
  return std::min(first + column_at(x), n);
}

std::size_t visible_chars(float width, InputKind kind) {
  float w = kind == InputKind::Password ? width - k_eye_room : width;
  auto visible = static_cast<std::size_t>(std::floor(std::max(w, 1.0f) / k_char_width));
  return std::max<std::size_t>(visible, 1);
}

std::size_t scrolled_offset(std::size_t offset, std::size_t caret, std::size_t visible, bool focused) {
  if (!focused) return 0;
  if (caret < offset) return caret;
  // Puts the caret in the last visible column: offset 0, visible 10 and caret 12 give offset 3,
  // showing 3 to 12. The subtraction cannot wrap, as the caret is at least `visible` here.
  if (caret >= offset + visible) return caret + 1 - visible;
  return offset;
}

DisplayPlan plan_display(const TextInput& input, bool focused, bool revealed) {
  DisplayPlan plan;
  plan.n = char_count(input.text.view());
  plan.masked = input.kind == InputKind::Password && !revealed;
  plan.focused = focused;
  plan.first = input.multiline ? 0 : input.scroll_offset;
  if (input.selection_anchor) {
    std::size_t a = *input.selection_anchor;
    plan.sel_start = std::min({a, input.caret, plan.n});
    plan.sel_end = std::min(std::max(a, input.caret), plan.n);
  } else {
    plan.sel_start = plan.sel_end = input.caret;
  }
  return plan;
}

SecretString part_text(const SecretString& text, std::pair<std::size_t, std::size_t> range, bool masked) {
  SecretString out;
  std::string_view slice = char_slice(text.view(), range.first, range.second);
  if (!masked) {
    out.assign(slice);
    return out;
  }
  for (std::size_t i = 0, count = char_count(slice); i < count; ++i) out.append("\u2022");
  return out;
}

}  // namespace orvix::launcher::ui::widgets
