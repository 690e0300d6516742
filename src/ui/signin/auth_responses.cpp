/*
 * Applies the server's answers to the sign-in form, the session flags and the screen. Once per
 * update `poll_network_responses` gathers the resources into one `AnswerContext`,
 * `handle_auth_response` picks a handler by the answer's type, and the handler works on that
 * shared context. Notices are raised on the spot, but a state change is just noted in `next` and
 * requested after the last answer, so the latest one wins. The login, register and password-reset
 * handlers share `resend_pending`, which decides whether a success means a first code or a
 * repeated one.
 */
#include "src/ui/signin/auth_responses.hpp"

#include <array>

#include "orvix/engine/log.hpp"
#include "src/locale/locale.hpp"
#include "src/shell/notify.hpp"
#include "src/library/game_library.hpp"
#include "src/ui/screen/dialogs.hpp"
#include "src/ui/signin/form_validation.hpp"
#include "src/ui/screen/log_targets.hpp"
#include "src/ui/signin/sign_in_completion.hpp"

namespace orvix::launcher::ui::signin {

namespace {

namespace response = net::response;
using shell::LoginState;

auto responses_logger() { return orvix::log::get(ui::screen::k_login_systems_log_target); }

// Indexed by the error byte plus one, modulo 256, so "none" (255) lands on the first row.
constexpr std::array<std::string_view, 18> k_error_keys = {
    "dialog-unknown-error",
    "auth-error-invalid-email",
    "auth-error-unauthorized-domain",
    "auth-error-email-registered",
    "auth-error-invalid-code",
    "auth-error-email-not-found",
    "auth-error-account-banned",
    "auth-error-under-review",
    "auth-error-rate-limited",
    "auth-error-email-send-failed",
    "auth-error-internal",
    "auth-error-connected-elsewhere",
    "auth-error-comm-banned",
    "auth-error-maintenance",
    "auth-error-invalid-password",
    "auth-error-weak-password",
    "auth-error-password-required",
    "auth-error-registration-expired",
};

// Compared whole with the reason of a `Disconnected`; a reason that differs by one character is
// handled as a lost connection.
constexpr std::string_view k_own_disconnect = "Client requested disconnect";

base::Args email_arg(const library::LoginFormData& form) { return {{"email", form.email}}; }

// Reads `resend_pending` and clears it: whatever the answer, the resend it belonged to is over.
bool take_resend(library::LoginFormData& form) {
  bool was = form.resend_pending;
  form.resend_pending = false;
  return was;
}

void on_disconnected(AnswerContext& a, const response::Disconnected& d) {
  // Whoever asked for the disconnect tidies the form itself, as `handle_code_timer_expired` does.
  // Going on would clear the loading flag and the pending launch of an attempt begun since.
  if (d.reason == k_own_disconnect) return;
  responses_logger()->info("Disconnected: {}", d.reason);
  a.form.loading = false;
  a.session.logging_in = false;
  a.remove_pending_launch();
  leave_code_step(a);
}

void on_network_error(AnswerContext& a, const response::NetworkError& e) {
  responses_logger()->error("Network error: {}", e.text);
  // Must be read before the flags are cleared below; afterwards it would be false every time and
  // the notice would never appear. An error that interrupts nothing is just logged.
  bool in_flight = a.form.loading || a.session.logging_in;
  a.form.loading = false;
  a.form.resend_pending = false;
  a.session.logging_in = false;
  a.remove_pending_launch();
  leave_code_step(a);
  if (in_flight) a.notice("network-error-title", e.text, true);
}

void on_retrying(AnswerContext& a, const response::Retrying& r) {
  responses_logger()->warn("Server unreachable, retrying in 15 s: {}", r.text);
  locale::Tr text{"network-retrying", {{"seconds", std::int64_t{15}}}};
  // The translated string is made before `text` is moved from, because braced initialisers run
  // left to right. The form keeps its loading flag, since the attempt is still going on.
  a.toasts.entries.push_back({locale::translate_in(a.language, text.key, text.args), 5.0f,
                              widgets::NotificationType::Error, std::move(text)});
}

// Words for an accepted login that is no resend; a refused login's status is read by the second
// switch in `on_login_response`. An unlisted status gets the text without an address.
std::string login_outcome_message(const AnswerContext& a, std::uint8_t outcome) {
  switch (outcome) {
    case 1:
      return a.tr("login-code-sent-to", email_arg(a.form));
    case 2:
      return a.tr("login-response-email-not-registered", email_arg(a.form));
    case 3:
      return a.tr("login-response-banned");
    case 4:
      return a.tr("login-response-session-refreshed", email_arg(a.form));
    case 5:
      return a.tr("login-response-under-review");
    case 6:
      return a.tr("auth-error-maintenance");
    default:
      return a.tr("login-code-sent");
  }
}

void on_login_response(AnswerContext& a, const response::LoginResponse& r) {
  a.form.loading = false;
  // Taken before the branches, so a refusal ends the resend too; a flag left set would make the
  // next success look like a repeated code.
  bool resend = take_resend(a.form);
  // A repeated code leaves the state and the form as they are; `update_resend_link` sees `restart`
  // and starts both countdowns again.
  if (r.ok && resend) {
    a.cooldown.restart = true;
    a.notice("dialog-login", append_spam_hint(a.tr("code-resent-to", email_arg(a.form)), a.language), false);
    return;
  }
  if (r.ok) {
    if (!r.penalties.empty()) a.penalty_dialog(r.penalties, r.ban_status);
    std::string message = login_outcome_message(a, r.status);
    // The passwords can go once a code is on its way: `ResendLoginCode` carries the e-mail alone,
    // and the wipe keeps that.
    ui::signin::wipe_form_secrets(a.form);
    a.notice("dialog-login", append_spam_hint(std::move(message), a.language), false);
    a.go_to(LoginState::AwaitingCode);
    return;
  }
  switch (r.status) {
    case 2:
      a.notice("login-email-not-registered-title", a.tr("login-email-not-registered", email_arg(a.form)),
               true);
      break;
    case 3: a.penalty_dialog(r.penalties, r.ban_status); break;
    case 5: a.review_dialog(); break;
    case 6: a.maintenance_dialog(r.maintenance_message); break;
    default:
      a.notice("dialog-error", error_text(r.error_code, a.language), true);
      // The one refusal here that changes the state: the user has to go back to the form to supply
      // the password.
      if (r.error_code == net::login_error::k_password_required) a.go_to(LoginState::EmailInput);
      break;
  }
}

void on_register_response(AnswerContext& a, const response::RegisterResponse& r) {
  a.form.loading = false;
  bool resend = take_resend(a.form);
  if (r.ok && resend) {
    a.cooldown.restart = true;
    a.notice("register-dialog-title", append_spam_hint(a.tr("code-resent-to", email_arg(a.form)), a.language),
             false);
    return;
  }
  if (r.ok) {
    std::string message =
        r.status == 1 ? a.tr("register-code-sent-to", email_arg(a.form)) : a.tr("register-code-sent");
    a.notice("register-dialog-title", append_spam_hint(std::move(message), a.language), false);
    a.go_to(LoginState::AwaitingCode);
    return;
  }
  // These numbers are not those of the login answer: 3 means maintenance here, but a ban in
  // `on_login_response`.
  switch (r.status) {
    case 2:
      a.notice("register-email-registered-title", a.tr("register-email-registered", email_arg(a.form)), true);
      break;
    case 3: a.maintenance_dialog(r.maintenance_message); break;
    default:
      a.notice("dialog-error", error_text(r.error_code, a.language), true);
      break;
  }
}

// Keeps the ticket in the form for the password step; `wipe_form_secrets` is what later destroys
// it.
void on_registration_code_verified(AnswerContext& a, const response::RegistrationCodeVerified& r) {
  a.form.loading = false;
  // Assigning wipes the previous ticket before the new one lands.
  if (a.form.registration_ticket) {
    a.form.registration_ticket->assign(r.ticket.view());
  } else {
    a.form.registration_ticket.emplace(r.ticket.view());
  }
  a.go_to(LoginState::CreatePassword);
}

// One answer type serves both halves of a reset. On success, `step` set means the new password is
// in place, and `step` clear means a code was sent, for the first time or again.
void on_password_reset(AnswerContext& a, const response::PasswordResetResult& r) {
  a.form.loading = false;
  bool resend = take_resend(a.form);
  if (!r.ok) {
    // Codes above the last table entry have no text of their own, 255 for "none" among them, so
    // the server's message is used if there is one.
    if (r.error_code > net::login_error::k_registration_expired) {
      a.notice("dialog-error", r.message ? *r.message : a.tr("dialog-unknown-error"), true);
    } else if (r.error_code == net::login_error::k_maintenance) {
      a.maintenance_dialog(std::nullopt);
    } else if (r.error_code == net::login_error::k_weak_password) {
      set_validation_message(a.form, "auth-error-weak-password", a.language);
      // Shows the message at the password field instead of the e-mail field, until
      // `wipe_form_secrets` moves it back.
      a.form.message_on_password = true;
    } else {
      a.notice("dialog-error", error_text(r.error_code, a.language), true);
    }
    return;
  }
  if (r.step) {
    ui::signin::wipe_form_secrets(a.form);
    // Makes the e-mail form open for signing in, whichever mode it was in before the reset.
    a.form.register_mode = false;
    a.notice("password-reset-title", a.tr("password-reset-done"), false);
    a.go_to(LoginState::EmailInput);
    return;
  }
  if (resend) {
    a.cooldown.restart = true;
    a.notice("password-reset-title", append_spam_hint(a.tr("code-resent-to", email_arg(a.form)), a.language),
             false);
    return;
  }
  a.notice("password-reset-title",
           append_spam_hint(a.tr("password-reset-code-sent", email_arg(a.form)), a.language), false);
  a.go_to(LoginState::ResetPassword);
}

}  // namespace

// Shifts the byte by one row and wraps at 256: 3 gives row 4, "auth-error-invalid-code"; 255 gives
// row 0; 17 gives row 18, past the end, and falls back to row 0.
std::string_view auth_error_key(std::uint8_t error) {
  std::size_t index = (static_cast<std::size_t>(error) + 1) % 256;
  return index < k_error_keys.size() ? k_error_keys[index] : k_error_keys[0];
}

std::string error_text(std::uint8_t error, locale::Language language) {
  return locale::translate_in(language, auth_error_key(error));
}

void AnswerContext::remove_pending_launch() { commands.remove_resource<library::PendingLaunch>(); }

void AnswerContext::disconnect() const { (void)client.commands.send(net::command::Disconnect{}); }

// The title is a key but the message is finished text, so callers translate it first; this lets
// `on_network_error` pass on the connection's own words.
void AnswerContext::notice(std::string_view title_key, std::string message, bool error) const {
  shell::notify_user(tr(title_key), std::move(message),
                     error ? shell::NoticeLevel::Error : shell::NoticeLevel::Info);
}

void AnswerContext::penalty_dialog(const std::vector<net::PenaltyRow>& penalties,
                                   const std::optional<std::string>& status) {
  ui::screen::spawn_penalty_dialog(commands, theme, penalties, status);
}

void AnswerContext::review_dialog() {
  ui::screen::spawn_review_modal(commands, theme, ui::screen::style::Shown::key("review-message"));
}

void AnswerContext::maintenance_dialog(const std::optional<std::string>& message) {
  // The server's own text keeps its language; the default follows the interface's.
  ui::screen::spawn_maintenance_modal(commands, theme,
                                      message && !message->empty()
                                          ? ui::screen::style::Shown(*message)
                                          : ui::screen::style::Shown::key("maintenance-default-message"));
}

// Leaves the e-mail and `register_mode` alone, because the code step still needs both to choose
// and fill a resend.
void wipe_form_secrets(library::LoginFormData& form) {
  form.password.wipe();
  form.password_confirm.wipe();
  // Destroying the ticket zeroes its storage.
  form.registration_ticket.reset();
  form.message_on_password = false;
}

void leave_code_step(AnswerContext& answers) {
  // `current` is the state at the system's start, so a request made by an earlier answer of this
  // frame does not count. In other states the typed e-mail stays, and a failed attempt can be
  // repeated.
  if (answers.current != LoginState::AwaitingCode) return;
  answers.form.email.clear();
  answers.form.keep_login = false;
  answers.form.validation_message.reset();
  answers.go_to(LoginState::EmailInput);
}

void handle_auth_response(AnswerContext& answers, const net::AuthNetworkResponse& event) {
  // `if constexpr` drops the branches that do not match, which would not compile for the other
  // types. There is no final `else`: a new answer type without a branch here compiles and is
  // ignored.
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, response::Disconnected>) {
          on_disconnected(answers, r);
        } else if constexpr (std::is_same_v<R, response::NetworkError>) {
          on_network_error(answers, r);
        } else if constexpr (std::is_same_v<R, response::Retrying>) {
          on_retrying(answers, r);
        } else if constexpr (std::is_same_v<R, response::LoginResponse>) {
          on_login_response(answers, r);
        } else if constexpr (std::is_same_v<R, response::RegisterResponse>) {
          on_register_response(answers, r);
        } else if constexpr (std::is_same_v<R, response::LoginCodeResult>) {
          on_login_code_result(answers, r.record);
        } else if constexpr (std::is_same_v<R, response::RegistrationResult>) {
          on_registration_result(answers, r.record);
        } else if constexpr (std::is_same_v<R, response::QuickAccessResult>) {
          on_quick_access_result(answers, r.record);
        } else if constexpr (std::is_same_v<R, response::RegistrationCodeVerified>) {
          on_registration_code_verified(answers, r);
        } else if constexpr (std::is_same_v<R, response::PasswordResetResult>) {
          on_password_reset(answers, r);
        }
      },
      event);
}

void poll_network_responses(engine::SystemContext& ctx) {
  auto reader = ctx.events<net::AuthNetworkResponse>();
  if (reader.empty()) return;
  const auto* client = ctx.resource<net::NetworkClient>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  auto form = ctx.resource_mut<library::LoginFormData>();
  auto session = ctx.resource_mut<library::SessionData>();
  auto cooldown = ctx.resource_mut<library::ResendCooldown>();
  auto toasts = ctx.resource_mut<widgets::NotificationQueue>();
  if (client == nullptr || theme == nullptr || !form || !session || !cooldown || !toasts) {
    // Drops the answers instead of leaving them unread, so they are not applied in a later frame
    // to a form they do not belong to.
    reader.clear();
    return;
  }
  AnswerContext answers{ctx.commands, *client, *form, *session, *cooldown, *toasts, *theme};
  answers.current = ctx.state<LoginState>().value_or(LoginState::EmailInput);
  answers.launch_pending = ctx.world.has_resource<library::PendingLaunch>();
  answers.language = locale::current_language(ctx.world);
  while (const auto* event = reader.next()) handle_auth_response(answers, *event);
  if (answers.next) ctx.set_next_state(*answers.next);
  // Sent after all answers are applied, one event for each counted session; a count of zero sends
  // nothing.
  for (int i = 0; i < answers.sessions_ready; ++i) ctx.send(library::SessionReady{});
}

}  // namespace orvix::launcher::ui::signin
