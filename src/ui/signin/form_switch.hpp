// What the sidebar's sign-in area shows in each sign-in state: the enter hooks that replace the
// form (the e-mail form or the quick-access block kept in its place, the code form, the create-
// and reset-password forms) and set the title bar's back button. Owns the switches and the code
// form's arrangement; the pieces come from the form builders, their behaviour from the other
// sign-in systems.
#pragma once

#include "orvix/engine/ecs.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::signin {

/// A builder of a form's contents under a container.
using FormBuilder = void (*)(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// Shows every `BackButton`, then replaces the children of every `FormContainer` by what
/// `builder` makes. Without a container only the back button changes.
void rebuild_form_container(engine::SystemContext& ctx, const ui::widgets::UiTheme& theme,
                            FormBuilder builder);

/// The code form: title, label, the six cells, the countdown and resend row, the submit button
/// (`LoginAction::SubmitCode`) and the keep-session row.
void spawn_code_form(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme);

/// Enter `EmailInput`: hides the back button; rebuilds the e-mail form where another form is
/// shown, or puts a new container with it in the sidebar unless the quick-access block still
/// has its saved session. No input is focused afterwards.
void switch_to_email_form(engine::SystemContext& ctx);
/// Enter `AwaitingCode`: the code form, with the back button.
void switch_to_code_form(engine::SystemContext& ctx);
/// Enter `CreatePassword`: the create-password form, with the back button.
void switch_to_create_password_form(engine::SystemContext& ctx);
/// Enter `ResetPassword`: the reset-password form, with the back button.
void switch_to_reset_password_form(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::signin
