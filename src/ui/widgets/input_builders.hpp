// Builders of a text field's children: the inner row with its five part nodes, and the eye
// button of password fields. Owns those node trees; does not own the field's own node (the
// form builders make it, with `UiInput`, `TextInput` and `PasswordReveal`).
#pragma once

#include <string>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/components.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::widgets {

/// The face and size of a field's text (the forms pass `UiTheme::font_regular` at
/// `UiTheme::font_md`). The UI layer always draws text anti-aliased.
struct InputFont {
  engine::ui::FontHandle font;
  float size = 16.0f;
};

/// Appends the inner row (`InputInner`, inset 16 px left and 16 px plus `extra_right` right,
/// clipped, children centred vertically) to the field, and in it, in order: the display text
/// (the placeholder, in `placeholder_color`), the before, selected and caret-bar parts and the
/// after text. Only the display text and the caret bar's 2 px take room at first.
void spawn_text_input_parts(engine::ChildBuilder& field, const InputFont& font, const UiTheme& theme,
                            const std::string& placeholder, Color placeholder_color, float extra_right);

/// Appends the eye button of a password field (absolute, right 4 px, full height, 36 px wide)
/// with its icon, hidden until the eye images exist. Call it after `spawn_text_input_parts`, so
/// that the button lies over the field's right end.
void spawn_password_eye_button(engine::ChildBuilder& field);

}  // namespace orvix::launcher::ui::widgets
