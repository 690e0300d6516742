/*
 * Builds the sign-in, password-reset and password-creation forms out of shared pieces: labels,
 * text fields, submit buttons, links and the keep-login row. The functions only spawn nodes and
 * mark them; the markers and the `LoginAction` on buttons are what other systems act on. Labels
 * made with `bound_label` carry their message key, while titles, placeholders and button texts
 * made with `translate_in` are translated once, in the builder's language. The order of the calls
 * is both the order on screen and, as the Tab walk follows the tree, the keyboard order.
 */
#include "src/ui/screen/forms.hpp"

#include "src/locale/locale.hpp"
#include "src/ui/screen/node_style.hpp"
#include "src/ui/widgets/button.hpp"
#include "src/ui/widgets/checkbox.hpp"
#include "src/ui/widgets/components.hpp"
#include "src/ui/widgets/countdown.hpp"
#include "src/ui/widgets/input_builders.hpp"
#include "src/ui/widgets/password_eye.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
namespace w = widgets;
using engine::ChildBuilder;
using engine::EntityCommands;

namespace {

/// The code countdown's starting length.
constexpr float k_code_countdown_secs = 300.0F;
/// The e-mail form's submit arrow is larger than button labels.
constexpr float k_arrow_size = 28.0F;
/// Right inset kept free for the eye button of password fields.
constexpr float k_eye_inset = 36.0F;

/// A label above a field, bound to `key`, with `margin_bottom` below it.
void spawn_field_label(ChildBuilder& parent, const ui::widgets::UiTheme& theme, std::string_view key,
                       float margin_bottom) {
  // Only the bottom margin is set, because the gap to the field differs: `space_xs` above text
  // fields, `space_sm` above the code cells.
  eui::Node node;
  node.margin.bottom = margin_bottom;
  style::bound_label(parent, node, key, theme.font_semibold, theme.font_sm, theme.text_secondary);
}

/// The shape every text field of the forms shares; the caller adds its marker.
EntityCommands spawn_field(ChildBuilder& parent, const ui::widgets::UiTheme& theme, w::InputKind kind,
                           const std::string& placeholder) {
  eui::Node node;
  node.width = eui::Val::percent(100.0F);
  node.height = eui::Val::px(48.0F);
  node.margin.bottom = theme.space_md;
  node.border = eui::Edges::all(1.0F);
  // Text longer than the field is cut at its border instead of running over the neighbouring
  // nodes.
  node.overflow = eui::Overflow::clip();
  node.align_items = eui::AlignItems::Center;
  node.justify_content = eui::JustifyContent::Start;
  w::TextInput input;
  input.kind = kind;
  input.placeholder = placeholder;
  // Only this kind gets the eye button and the inset that goes with it; the two belong together,
  // as the inset keeps typed text from running under the button.
  const bool password = kind == w::InputKind::Password;
  // `input` is moved from here, so the lines below use the `placeholder` parameter and not the
  // field's copy.
  auto field = parent.spawn(node, eui::Interaction{}, w::UiInput{}, w::PasswordReveal{}, std::move(input),
                            eui::BackgroundColor{theme.surface}, eui::BorderColor{theme.border},
                            eui::BorderRadius::all(theme.radius));
  field.with_children([&](ChildBuilder& parts) {
    w::spawn_text_input_parts(parts, w::InputFont{theme.font_regular, theme.font_md}, theme, placeholder,
                              theme.text_muted, password ? k_eye_inset : 0.0F);
    if (password) w::spawn_password_eye_button(parts);
  });
  // The field is returned so that the caller can insert the marker that tells it from the others;
  // without one, two password fields would look alike to a query.
  return field;
}

/// A primary submit button with `label` in `size`; the e-mail form's arrow and every other
/// submit button differ only there.
void spawn_submit(ChildBuilder& parent, const ui::widgets::UiTheme& theme, LoginAction action,
                  std::string label, float size) {
  // `action` is spawned as a component on the button itself and says what the press should do, so
  // one function serves every form. The label is an ordinary string by now: it carries no message
  // key, only the `SubmitButtonText` marker to find it by.
  eui::Node node = style::centred();
  node.width = eui::Val::percent(100.0F);
  node.height = eui::Val::px(48.0F);
  node.margin.top = theme.space_sm;
  eui::Text text = style::text(std::move(label), theme.font_display, size, theme.text_on_accent);
  text.justify = eui::TextJustify::Center;
  parent
      .spawn(node, action, w::UiButton{}, w::PrimaryButton{}, eui::Interaction{}, eui::BackgroundColor{theme.accent},
             eui::BorderRadius::all(theme.radius))
      .with_children([&](ChildBuilder& b) { b.spawn(eui::Node{}, std::move(text), SubmitButtonText{}); });
}

/// A transparent clickable link, 100 % wide, padded 4, whose only child is a centred column.
EntityCommands spawn_link(ChildBuilder& parent, float margin_top) {
  // The whole padded area is clickable, not just the text. Callers insert their own marker on the
  // returned entity and add the column with text and underline.
  eui::Node node = style::centred();
  node.width = eui::Val::percent(100.0F);
  node.margin.top = margin_top;
  node.padding = eui::Edges::all(4.0F);
  return parent.spawn(node, eui::Interaction{}, eui::BackgroundColor{ui::widgets::Color::transparent()});
}

/// The 1 px underline of a link, transparent until the flow colours it on hover.
eui::Node underline() {
  eui::Node n;
  n.width = eui::Val::percent(100.0F);
  n.height = eui::Val::px(1.0F);
  return n;
}

// Stacks the text and its underline. The underline is 100 % of the column's width, and the column
// sits centred in the link instead of filling it, so the line is as wide as the text.
eui::Node link_column() {
  eui::Node n;
  n.flex_direction = eui::FlexDirection::Column;
  n.align_items = eui::AlignItems::Center;
  return n;
}

}  // namespace

// The container is where the Tab walk starts when no dialog is open, so whatever should be
// reachable by keyboard has to be spawned below it. It starts out with the sign-in form.
void spawn_form_container(ChildBuilder& parent, const ui::widgets::UiTheme& theme) {
  parent.spawn(style::full_width_column(), FormContainer{}).with_children([&](ChildBuilder& container) {
    spawn_login_form(container, theme);
  });
}

void spawn_login_form(ChildBuilder& parent, const ui::widgets::UiTheme& theme) {
  // Read once and used for the title, the e-mail placeholder and the mode link, so that all three
  // come out in the same language.
  const locale::Language language = style::builder_language(parent);
  eui::Node title;
  title.margin.bottom = theme.space_lg;
  // The title is a translated string found through `AuthFormTitle`, not a label bound to its key
  // as in `spawn_form_title`. The text of the mode link at the end of this form is made the same
  // way.
  parent.spawn(title, AuthFormTitle{},
               style::text(locale::translate_in(language, "auth-login-title"), theme.font_regular,
                           theme.font_xl, theme.text));

  spawn_field_label(parent, theme, "login-email-label", theme.space_xs);
  spawn_field(parent, theme, w::InputKind::Email, locale::translate_in(language, "login-email-placeholder"))
      .insert(EmailInput{});

  // The password field and the "forgot" link share one marked parent, so both can be reached as a
  // unit through `PasswordFieldGroup`, apart from the e-mail field above.
  parent.spawn(style::full_width_column(), PasswordFieldGroup{}).with_children([&](ChildBuilder& group) {
    spawn_password_field(group, theme, "login-password-label", "login-password-placeholder");
    eui::Node link;
    link.align_self = eui::AlignSelf::End;
    // The negative margin pulls the link up into the field's bottom margin, leaving a gap of
    // `space_md` less `space_sm`. Changing the margin in `spawn_field` moves this link too.
    link.margin.top = -theme.space_sm;
    link.margin.bottom = theme.space_sm;
    link.padding = eui::Edges::all(2.0F);
    group
        .spawn(link, ForgotPasswordLink{}, eui::Interaction{},
               eui::BackgroundColor{ui::widgets::Color::transparent()})
        .with_children([&](ChildBuilder& l) {
          style::bound_label(l, eui::Node{}, "login-forgot-password", theme.font_regular, theme.font_sm, theme.accent);
        });
  });

  // The label is an arrow, the same in every language, so it needs no translation; it is set at
  // 28, where other submit buttons use the theme's medium size.
  spawn_submit(parent, theme, LoginAction::SubmitForm, "\u2192", k_arrow_size);
  spawn_keep_login_row(parent, theme);

  // The link switches the form's mode. Its text and its underline have markers of their own, so
  // that either can be changed without touching the other.
  spawn_link(parent, theme.space_md).insert(AuthModeLink{}).with_children([&](ChildBuilder& link) {
    link.spawn(link_column()).with_children([&](ChildBuilder& column) {
      column.spawn(eui::Node{}, AuthModeLinkText{},
                   style::text(locale::translate_in(language, "auth-login-toggle"), theme.font_regular,
                               theme.font_sm, theme.accent));
      column.spawn(underline(), AuthModeUnderline{}, eui::BackgroundColor{ui::widgets::Color::transparent()});
    });
  });
}

// Bound to its key, unlike the title of the sign-in form: the forms that use it keep one title for
// as long as they exist.
void spawn_form_title(ChildBuilder& parent, const ui::widgets::UiTheme& theme, std::string_view key) {
  eui::Node node;
  node.margin.bottom = theme.space_lg;
  style::bound_label(parent, node, key, theme.font_regular, theme.font_xl, theme.text);
}

void spawn_password_field(ChildBuilder& parent, const ui::widgets::UiTheme& theme, std::string_view label_key,
                          std::string_view placeholder_key) {
  spawn_field_label(parent, theme, label_key, theme.space_xs);
  // The placeholder is translated now, and its key is stored next to it in `PlaceholderKey`, so
  // that the text can be made again in another language.
  spawn_field(parent, theme, w::InputKind::Password,
              locale::translate_in(style::builder_language(parent), placeholder_key))
      .insert(PasswordInput{}, PlaceholderKey{std::string(placeholder_key)});
}

// The first field carries `PasswordInput` and the second `PasswordConfirmInput`, which is how the
// two entries can be told apart and compared. The second is built by hand because
// `spawn_password_field` always inserts `PasswordInput`.
void spawn_new_password_fields(ChildBuilder& parent, const ui::widgets::UiTheme& theme) {
  spawn_password_field(parent, theme, "password-new-label", "password-new-placeholder");
  spawn_field_label(parent, theme, "password-confirm-label", theme.space_xs);
  spawn_field(parent, theme, w::InputKind::Password,
              locale::translate_in(style::builder_language(parent), "password-confirm-placeholder"))
      .insert(PasswordConfirmInput{}, PlaceholderKey{"password-confirm-placeholder"});
}

// One bound text shared by the reset and creation forms, which both place it above the
// new-password fields.
void spawn_password_rules(ChildBuilder& parent, const ui::widgets::UiTheme& theme) {
  eui::Node node;
  node.margin.bottom = theme.space_md;
  style::bound_label(parent, node, "password-rules", theme.font_regular, theme.font_sm, theme.text_secondary);
}

void spawn_submit_button(ChildBuilder& parent, const ui::widgets::UiTheme& theme, LoginAction action,
                         std::string_view label_key) {
  // The key is resolved here and not kept, so the button holds only the finished text.
  spawn_submit(parent, theme, action, locale::translate_in(style::builder_language(parent), label_key),
               theme.font_md);
}

// The whole row is the checkbox: `Interaction` and `CheckboxState` sit on it, not on the small
// box, so a click on the label counts as well and Tab stops here only once.
void spawn_keep_login_row(ChildBuilder& parent, const ui::widgets::UiTheme& theme) {
  eui::Node row;
  row.margin.top = theme.space_md;
  row.column_gap = theme.space_sm;
  row.align_items = eui::AlignItems::Center;

  eui::Node box = style::centred();
  box.width = eui::Val::px(18.0F);
  box.height = eui::Val::px(18.0F);
  box.border = eui::Edges::all(1.0F);

  eui::Node tick = style::covering();
  // The tick is spawned from the start but hidden, matching a default `CheckboxState`; toggling
  // needs only a change of visibility, not new nodes.
  tick.visibility = eui::Visibility::Hidden;

  parent
      .spawn(row, KeepLoginCheckbox{}, w::Checkbox{}, w::CheckboxState{}, eui::Interaction{},
             eui::BackgroundColor{ui::widgets::Color::transparent()})
      .with_children([&](ChildBuilder& r) {
        r.spawn(box, w::CheckboxBox{}, eui::BackgroundColor{ui::widgets::Color::transparent()},
                eui::BorderColor{theme.border}, eui::BorderRadius::all(4.0F))
            .with_children([&](ChildBuilder& b) {
              b.spawn(tick, w::CheckboxIcon{}).with_children([&](ChildBuilder& bars) {
                // The tick mark is drawn from two bars, a short and a long one, each placed by its
                // centre, length and angle, so no icon image or font glyph is needed.
                for (const w::TickBar& bar : {w::k_tick_short, w::k_tick_long}) {
                  w::spawn_tick_bar(bars, theme.text_on_accent, bar.centre_x, bar.centre_y, bar.length, bar.angle);
                }
              });
            });
        style::bound_label(r, eui::Node{}, "login-keep-session", theme.font_regular, theme.font_sm,
                           theme.text_secondary);
      });
}

void spawn_code_cell(ChildBuilder& parent, const ui::widgets::UiTheme& theme, CodeGroup group,
                     std::size_t index) {
  eui::Node node = style::centred();
  node.width = eui::Val::px(48.0F);
  node.height = eui::Val::px(56.0F);
  node.border = eui::Edges::all(1.0F);
  w::TextInput input;
  // One character per cell; a whole code is spread over the cells of both groups and has to be put
  // together from them in order.
  input.max_len = 1;
  input.kind = w::InputKind::Text;

  // A cell does not use `spawn_text_input_parts` as the other fields do. It shows its digit in a
  // `CodeDigitText` node of its own, empty at first, with a separate caret node after it.
  eui::Text digit = style::text("", theme.font_regular, 24.0F, theme.text);
  digit.justify = eui::TextJustify::Center;
  eui::Node caret;
  caret.width = eui::Val::px(2.0F);
  caret.height = eui::Val::px(26.0F);
  caret.margin.left = 1.0F;
  // Hidden until the cell should show a caret; at 26 px it is slightly taller than the 24 px
  // digit.
  caret.visibility = eui::Visibility::Hidden;

  auto cell = parent.spawn(node, w::UiInput{}, w::SpecialInput{}, std::move(input), eui::Interaction{},
                           eui::BackgroundColor{theme.surface}, eui::BorderColor{theme.border},
                           eui::BorderRadius::all(theme.radius));
  // The group decides the component type, and `index` counts within the group from 0. The fourth
  // cell of the reset form is therefore `CodeInputSecond` with index 0, not 3.
  if (group == CodeGroup::First) {
    cell.insert(CodeInputFirst{static_cast<std::uint32_t>(index)});
  } else {
    cell.insert(CodeInputSecond{static_cast<std::uint32_t>(index)});
  }
  cell.with_children([&](ChildBuilder& c) {
    c.spawn(eui::Node{}, CodeDigitText{}, std::move(digit));
    c.spawn(caret, CodeDigitCursor{}, eui::BackgroundColor{theme.text});
  });
}

void spawn_code_resend_row(ChildBuilder& parent, const ui::widgets::UiTheme& theme) {
  eui::Node column = style::full_width_column();
  column.margin.bottom = theme.space_lg;
  column.row_gap = theme.space_xs;
  column.align_items = eui::AlignItems::Center;

  eui::Node countdown;
  countdown.width = eui::Val::percent(100.0F);
  countdown.justify_content = eui::JustifyContent::Center;
  // The text and the timer below start from the same constant, so the first text shown agrees with
  // the timer's 300 seconds. Changing only one of them would make the display jump.
  eui::Text count =
      style::text(w::format_countdown(k_code_countdown_secs), theme.font_regular, theme.font_md, theme.text_secondary);
  count.justify = eui::TextJustify::Center;

  eui::Node link;
  link.padding = eui::Edges::all(2.0F);

  parent.spawn(column).with_children([&](ChildBuilder& c) {
    c.spawn(countdown, CodeTimerMarker{}, w::CountdownTimer{k_code_countdown_secs, false}, w::CountdownText{},
            std::move(count));
    // The link's text starts empty and has its own marker, `ResendCodeText`; the words are not set
    // in this function.
    c.spawn(link, ResendCodeLink{}, eui::Interaction{},
            eui::BackgroundColor{ui::widgets::Color::transparent()})
        .with_children([&](ChildBuilder& l) {
          l.spawn(eui::Node{}, ResendCodeText{}, style::text("", theme.font_regular, theme.font_sm, theme.text_muted));
        });
  });
}

// Going down the form, Tab meets the six code cells, the resend link, the two password fields with
// the rules above them, and then the submit button. Moving a call here changes that order as well
// as the layout.
void build_reset_password_form(ChildBuilder& parent, const ui::widgets::UiTheme& theme) {
  spawn_form_title(parent, theme, "password-reset-title");
  spawn_field_label(parent, theme, "code-form-label", theme.space_sm);
  eui::Node row = style::centred();
  row.width = eui::Val::percent(100.0F);
  row.margin.bottom = theme.space_md;
  row.column_gap = theme.space_sm;
  parent.spawn(row).with_children([&](ChildBuilder& r) {
    // Gives the cells First 0, 1, 2 and then Second 0, 1, 2, from left to right. Six cells of 48
    // px take 288 px plus five gaps of `space_sm`, which the form's width has to hold.
    for (CodeGroup group : {CodeGroup::First, CodeGroup::Second}) {
      for (std::size_t i = 0; i < 3; ++i) spawn_code_cell(r, theme, group, i);
    }
  });
  spawn_code_resend_row(parent, theme);
  spawn_password_rules(parent, theme);
  spawn_new_password_fields(parent, theme);
  spawn_submit_button(parent, theme, LoginAction::SubmitPasswordReset, "password-reset-submit");
}

// The same rules and password fields as in the reset form, but without a code to enter, and with
// the keep-login row after the button, as in the sign-in form.
void build_create_password_form(ChildBuilder& parent, const ui::widgets::UiTheme& theme) {
  spawn_form_title(parent, theme, "password-create-title");
  spawn_password_rules(parent, theme);
  spawn_new_password_fields(parent, theme);
  spawn_submit_button(parent, theme, LoginAction::SubmitNewPassword, "password-create-submit");
  spawn_keep_login_row(parent, theme);
}

void spawn_switch_account_link(ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                               std::string_view key) {
  // The link carries a `LoginAction` just like the submit buttons, so a press can be handled by
  // the same means. It has no `UiButton`, and its look is that of the mode link, with an underline
  // marker of its own.
  spawn_link(parent, theme.space_sm).insert(SwitchAccountLink{}, LoginAction::SwitchAccount)
      .with_children([&](ChildBuilder& link) {
        link.spawn(link_column()).with_children([&](ChildBuilder& column) {
          // The caller chooses the key, so different forms can word the link differently; the text
          // is bound to that key and not translated here.
          style::bound_label(column, eui::Node{}, key, theme.font_regular, theme.font_sm, theme.text_secondary);
          column.spawn(underline(), SwitchAccountUnderline{},
                       eui::BackgroundColor{ui::widgets::Color::transparent()});
        });
      });
}

}  // namespace orvix::launcher::ui::screen
