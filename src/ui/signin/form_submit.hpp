// The submits of the sign-in forms: the `LoginAction` buttons, Enter in a focused field and the
// forgot-password link, with the checks and the commands each sends. Owns the submit guard and
// the e-mail and password refusals; the answers are auth_responses.hpp's.
#pragma once

#include <string>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "orvix/secret_string.hpp"
#include "src/shell/config.hpp"
#include "src/net/network_client.hpp"
#include "src/library/resources.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::signin {

/// True when a submit must wait: its request is in flight and the connection is not retrying
/// (while it retries, a new command replaces the pending one).
[[nodiscard]] bool submit_refused(bool in_flight, const net::NetworkClient& client);

/// Shows a refused e-mail: the tooltip at the e-mail field, and for a refused provider the
/// warning notice with the accepted list.
void show_email_error(library::LoginFormData& form, std::string_view key);

/// The key of the first rule the new password breaks (the policy before the confirmation).
[[nodiscard]] std::optional<std::string_view> check_password_fields(const library::LoginFormData& form);

/// The e-mail form's submit: in registration mode opens the terms dialog (unless one is open or
/// a game client runs); in login mode sends `Login`, or asks for the password.
void submit_auth_form(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                      library::LoginFormData& form, const net::NetworkClient& client,
                      const shell::ServerConfig& server, bool terms_open);

/// Sends `VerifyLoginCode`.
void submit_login_code(const net::NetworkClient& client, const std::string& email, const SecretString& code,
                       bool keep_session);
/// Sends `VerifyRegistrationCode`.
void submit_registration_code(const net::NetworkClient& client, const std::string& email,
                              const SecretString& code);
/// Checks the new password, then sends `CreatePassword` with the registration ticket.
void submit_create_password(library::LoginFormData& form, const net::NetworkClient& client);
/// Checks the code and the new password, then sends `ResetPassword` (no game-client check).
void submit_password_reset(library::LoginFormData& form, const net::NetworkClient& client, SecretString code);

/// Update: the `LoginAction` buttons pressed in this frame, in query order.
void handle_login_button_clicks(engine::SystemContext& ctx);
/// Update: the first Enter press of the frame, acting by state and focus.
void handle_enter_submit(engine::SystemContext& ctx);
/// Update: the forgot-password link asks for a reset code.
void handle_forgot_password_click(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::signin
