// Builders of the sidebar's sign-in forms and of the pieces they share: the e-mail and password
// form, labelled password fields, the keep-session row, the e-mailed code's boxes and resend
// row, titles, the rules hint, submit buttons, the create- and reset-password forms and the
// switch-account link. They create nodes in their initial state, in the language of
// `CurrentLanguage`, and write no resource; the sign-in flow's systems find the nodes by their
// markers and do everything that follows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

/// Which group of three code boxes a box belongs to.
enum class CodeGroup : std::uint8_t { First, Second };

/// Creates `FormContainer` (100 % wide, a column) under `parent` and builds the e-mail form in it.
void spawn_form_container(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// The e-mail and password form, appended to the container's children.
void spawn_login_form(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// A form title bound to `key`.
void spawn_form_title(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme, std::string_view key);

/// A label bound to `label_key` and a password field (`PasswordInput`) with its eye button,
/// showing `placeholder_key`'s message (kept in `PlaceholderKey` for later language changes).
void spawn_password_field(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                          std::string_view label_key, std::string_view placeholder_key);

/// The new password field and its confirmation (`PasswordConfirmInput`), each labelled.
void spawn_new_password_fields(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// The password rules hint.
void spawn_password_rules(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// A primary button carrying `action`, labelled with the translation of `label_key` made now in
/// the current language (the sign-in flow keeps it in step afterwards).
void spawn_submit_button(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme, LoginAction action,
                         std::string_view label_key);

/// The keep-session checkbox row; the whole row is the click target.
void spawn_keep_login_row(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// One 48 x 56 box of the e-mailed code, `index` 0 to 2 within `group`.
void spawn_code_cell(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme, CodeGroup group,
                     std::size_t index);

/// The code countdown, showing 05:00 from the first frame, and the resend link with an empty text.
void spawn_code_resend_row(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// Contents of the reset-password form: title, code label, six code boxes, resend row, rules,
/// the two new-password fields and the submit button; no keep-session row.
void build_reset_password_form(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// Contents of the create-password form: title, rules, the two fields, submit, keep-session row.
void build_create_password_form(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// A link carrying `LoginAction::SwitchAccount`, with a label bound to `key` and its underline.
void spawn_switch_account_link(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                               std::string_view key);

}  // namespace orvix::launcher::ui::screen
