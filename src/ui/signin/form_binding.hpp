// The e-mail form's two modes (signing in, registering) and the binding of the sign-in inputs to
// `LoginFormData`: the mode link, the mode's title and link texts, the password group's display,
// the placeholders, the copies of the typed texts and of the keep-session box (with its
// attention notice), and the password length limit. Owns these systems; never writes back into
// an input's text.
#pragma once

#include <cstddef>
#include <string>

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::signin {

/// Characters a password or confirmation input accepts.
inline constexpr std::size_t k_password_max_chars = 64;

/// Update: the mode link's underline follows hover; a new press flips the mode unless a request
/// is in flight.
void handle_auth_mode_link(engine::SystemContext& ctx);
/// Update: the form title and the link text of the current mode, written only where they differ.
void sync_auth_mode_texts(engine::SystemContext& ctx);
/// Update: the password group is hidden in registration mode.
void sync_password_group_visibility(engine::SystemContext& ctx);
/// Update, before the fields are drawn: the e-mail placeholder follows a language change (and a
/// field built meanwhile gets it), in the language of `CurrentLanguage`.
void refresh_email_placeholder(engine::SystemContext& ctx);
/// Update, before the fields are drawn: the password fields' placeholders (`PlaceholderKey`)
/// follow the language the same way.
void refresh_password_placeholders(engine::SystemContext& ctx);
/// Update: the e-mail input's text into `LoginFormData::email`, unchanged (no trimming).
void sync_email_to_form_data(engine::SystemContext& ctx);
/// Update: the password and confirmation inputs into the form data, wiping the old copies.
void sync_password_fields(engine::SystemContext& ctx);
/// Update: the keep-session box into `keep_login`; ticking it shows the attention notice.
void sync_keep_login_to_form_data(engine::SystemContext& ctx);
/// Update: new password and confirmation inputs accept at most 64 characters.
void limit_password_inputs(engine::SystemContext& ctx);

/// Body of the short-lived thread that shows the keep-session notice; owns its texts.
void keep_session_notice_thread(std::string title, std::string message);

}  // namespace orvix::launcher::ui::signin
