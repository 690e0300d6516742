/*
 * Builds the child nodes of a text field: a clipped row with the text parts and the caret bar, and
 * the button that reveals a password. The row starts in its unfocused look, with the placeholder
 * laid out, the other text parts out of the layout and the caret bar hidden. The marker on each
 * part is how the drawing code finds it later, and the spawn order is the order along the row.
 */
#include "src/ui/widgets/input_builders.hpp"

#include "src/ui/widgets/password_eye.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::widgets {

namespace ui = engine::ui;

namespace {

/// A one-line text part of the row.
ui::Text row_text(std::string text, const InputFont& font, Color color) {
  ui::Text t = ui::Text::plain(std::move(text), font.font, font.size, color);
  t.linebreak = ui::LineBreak::NoWrap;
  return t;
}

// A part that neither grows nor shrinks: text too long for the row runs past its edge and is
// clipped, not squeezed.
ui::Node fixed_part(ui::Display display) {
  ui::Node n;
  n.display = display;
  n.flex_grow = 0.0f;
  n.flex_shrink = 0.0f;
  return n;
}

}  // namespace

void spawn_text_input_parts(engine::ChildBuilder& field, const InputFont& font, const UiTheme& theme,
                            const std::string& placeholder, Color placeholder_color, float extra_right) {
  ui::Node row;
  row.position = ui::PositionType::Absolute;
  row.inset.left = ui::Val::px(theme.space_md);
  row.inset.right = ui::Val::px(theme.space_md + extra_right);
  row.inset.top = ui::Val::px(0.0f);
  row.inset.bottom = ui::Val::px(0.0f);
  row.overflow = ui::Overflow::clip();
  row.flex_direction = ui::FlexDirection::Row;
  row.align_items = ui::AlignItems::Center;

  ui::Node caret = fixed_part(ui::Display::Flex);
  caret.width = ui::Val::px(2.0f);
  caret.height = ui::Val::px(20.0f);
  // Hidden, not taken out of the layout: the bar keeps its 2 px, so the text after it does not
  // shift when the caret blinks.
  caret.visibility = ui::Visibility::Hidden;

  ui::Node after;
  after.display = ui::Display::None;
  after.flex_grow = 0.0f;
  // Unlike the fixed parts, this one gives way when the row is too narrow for everything.
  after.flex_shrink = 1.0f;

  field.spawn(row, InputInner{}).with_children([&](engine::ChildBuilder& inner) {
    inner.spawn(ui::Node{}, InputTextDisplay{}, row_text(placeholder, font, placeholder_color));
    inner.spawn(fixed_part(ui::Display::None), InputTextBefore{}, row_text("", font, theme.text));
    inner.spawn(fixed_part(ui::Display::None), InputTextSelected{}, row_text("", font, theme.text),
                ui::BackgroundColor{theme.accent.with_alpha(0.45f)});
    inner.spawn(caret, InputCursorBar{}, ui::BackgroundColor{Color::white()});
    inner.spawn(after, InputTextAfter{}, row_text("", font, theme.text));
  });
}

void spawn_password_eye_button(engine::ChildBuilder& field) {
  ui::Node button;
  button.position = ui::PositionType::Absolute;
  button.inset.right = ui::Val::px(4.0f);
  button.inset.top = ui::Val::px(0.0f);
  button.inset.bottom = ui::Val::px(0.0f);
  button.width = ui::Val::px(36.0f);
  button.justify_content = ui::JustifyContent::Center;
  button.align_items = ui::AlignItems::Center;

  ui::Node icon;
  icon.width = ui::Val::px(22.0f);
  icon.height = ui::Val::px(22.0f);
  icon.visibility = ui::Visibility::Hidden;

  // The button carries its field's entity because the reveal state sits on the field, not on the
  // button.
  field.spawn(button, PasswordEyeButton{field.parent()}, ui::Interaction{}, ui::BackgroundColor{Color::transparent()})
      .with_children([&](engine::ChildBuilder& b) {
        b.spawn(icon, PasswordEyeIcon{}, ui::ImageNode{nullptr, Color::white(), false});
      });
}

}  // namespace orvix::launcher::ui::widgets
