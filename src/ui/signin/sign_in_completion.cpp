#include "src/ui/signin/sign_in_completion.hpp"

#include "src/locale/locale.hpp"
#include "src/ui/signin/form_validation.hpp"
#include "src/session/saved_session.hpp"
#include "src/session/session_store.hpp"

namespace orvix::launcher::ui::signin {

namespace {

using shell::LoginState;
namespace login_error = net::login_error;

// The connection hands ids over only below 2^31, so they fit the signed fields.
std::optional<std::int32_t> signed_id(std::optional<std::uint32_t> id) {
  if (!id) return std::nullopt;
  return static_cast<std::int32_t>(*id);
}

std::string nickname_of(const AnswerContext& a, const std::optional<std::string>& nickname) {
  return nickname ? *nickname : default_nickname(a.form.email);
}

// Signed in, but the computer may not play: the account is shown without a session.
void blocked_sign_in(AnswerContext& a, const net::SignInRecord& r) {
  library::clear_session_data(a.session);
  a.session.player_id = signed_id(r.player_id);
  a.session.public_id = signed_id(r.public_id);
  a.session.nickname = nickname_of(a, r.nickname);
  a.session.blocked = true;
  a.disconnect();
  a.go_to(LoginState::LoggedIn);
}

// The record of a finished code or password step, when it carries a session.
std::optional<CompletedSignIn> completed(const AnswerContext& a, const net::SignInRecord& r) {
  if (!r.refresh_token || !r.player_id) return std::nullopt;
  return CompletedSignIn{*r.refresh_token, nickname_of(a, r.nickname), r.status_code, *signed_id(r.player_id),
                         signed_id(r.public_id)};
}

// The connection reports an account under review after a code or a new password as a success
// without a session; without this the form would only stop loading and show nothing.
bool under_review(const net::SignInRecord& r) {
  return r.ok && !r.hardware_blocked && !r.refresh_token && r.status_code == std::optional<std::string>("A");
}

// A successful code or password step: the blocked account, or the session when it came whole.
void finish_step(AnswerContext& a, const net::SignInRecord& r) {
  if (r.hardware_blocked) {
    blocked_sign_in(a, r);
  } else if (auto record = completed(a, r)) {
    complete_sign_in(a, std::move(*record), a.form.keep_login);
  }
}

// The review dialog for an account under review. The flow ends here, so the ticket and the
// password go as on every other end; the state and the rest of the form stay as they are.
bool show_review(AnswerContext& a, const net::SignInRecord& r) {
  if (!under_review(r)) return false;
  ui::signin::wipe_form_secrets(a.form);
  a.review_dialog();
  return true;
}

// The server's own text for an error byte the table does not know.
std::string server_text_or_table(const AnswerContext& a, const net::SignInRecord& r) {
  return r.error_code > login_error::k_registration_expired ? r.message
                                                            : error_text(r.error_code, a.language);
}

void expire_saved_session(AnswerContext& a, std::string_view title_key, std::string_view message_key) {
  session::clear_saved_session();
  library::clear_session_data(a.session);
  a.remove_pending_launch();
  a.go_to(LoginState::EmailInput);
  a.notice(title_key, a.tr(message_key), true);
}

}  // namespace

std::string default_nickname(const std::string& email) {
  auto at = email.find('@');
  return at == std::string::npos ? email : email.substr(0, at);
}

void complete_sign_in(AnswerContext& a, CompletedSignIn record, bool keep) {
  if (keep) {
    // Saved before the token in memory changes, so a failed save never loses the old one first.
    session::save_session(record.refresh_token, record.player_id, record.nickname);
    a.session.persistent = true;
  }
  // Assigning over the old token wipes it first.
  a.session.refresh_token = std::move(record.refresh_token);
  a.session.player_id = record.player_id;
  if (record.public_id) a.session.public_id = record.public_id;
  a.session.nickname = std::move(record.nickname);
  a.session.penalty_status = std::move(record.penalty_status);
  a.session.logging_in = false;
  a.disconnect();
  a.go_to(LoginState::LoggedIn);
  ++a.sessions_ready;
}

void close_connection_keep_account(AnswerContext& a) {
  a.remove_pending_launch();
  a.disconnect();
  if (a.current != LoginState::LoggedIn) a.go_to(LoginState::LoggedIn);
}

void on_login_code_result(AnswerContext& a, const net::SignInRecord& r) {
  a.form.loading = false;
  if (show_review(a, r)) return;
  if (r.ok) {
    a.form.register_mode = false;
    if (!r.penalties.empty()) a.penalty_dialog(r.penalties, r.status_code);
    finish_step(a, r);
    return;
  }
  switch (r.error_code) {
    case login_error::k_banned: a.penalty_dialog(r.penalties, r.status_code); break;
    case login_error::k_maintenance: a.maintenance_dialog(r.message); break;
    case login_error::k_password_required:
      a.notice("dialog-error", a.tr("auth-error-password-required"), true);
      a.go_to(LoginState::EmailInput);
      break;
    default:
      a.notice("code-invalid-title", server_text_or_table(a, r), true);
      break;
  }
}

void on_registration_result(AnswerContext& a, const net::SignInRecord& r) {
  a.form.loading = false;
  if (show_review(a, r)) return;
  if (r.ok) {
    a.form.register_mode = false;
    ui::signin::wipe_form_secrets(a.form);
    finish_step(a, r);
    return;
  }
  switch (r.error_code) {
    case login_error::k_banned: a.penalty_dialog({}, r.status_code); break;
    case login_error::k_maintenance: a.maintenance_dialog(r.message); break;
    case login_error::k_weak_password:
      set_validation_message(a.form, "auth-error-weak-password", a.language);
      a.form.message_on_password = true;
      break;
    case login_error::k_registration_expired:
      ui::signin::wipe_form_secrets(a.form);
      a.notice("dialog-error", a.tr("auth-error-registration-expired"), true);
      a.go_to(LoginState::EmailInput);
      break;
    default:
      a.notice(a.current == LoginState::CreatePassword ? "dialog-error" : "code-invalid-title",
               server_text_or_table(a, r), true);
      break;
  }
}

void on_quick_access_result(AnswerContext& a, const net::QuickAccessRecord& r) {
  a.session.logging_in = false;
  switch (r.status) {
    case 0:
    case 2: expire_saved_session(a, "session-expired-title", "session-expired"); break;
    case 3:
      close_connection_keep_account(a);
      if (a.launch_pending) a.penalty_dialog(r.penalties, r.status_code);
      break;
    case 4: expire_saved_session(a, "session-ended-title", "session-connected-elsewhere"); break;
    case 5:
      close_connection_keep_account(a);
      if (a.launch_pending) a.review_dialog();
      break;
    case 6:
      a.remove_pending_launch();
      a.maintenance_dialog(r.message);
      break;
    default:
      // Accepted (1), and every status the connection does not produce: a session only with
      // the whole record.
      if (r.status == 1 && r.refresh_token && r.nickname && r.player_id) {
        complete_sign_in(a,
                         CompletedSignIn{*r.refresh_token, *r.nickname, r.status_code, *signed_id(r.player_id),
                                         signed_id(r.public_id)},
                         a.session.persistent);
      } else {
        a.remove_pending_launch();
        a.disconnect();
      }
      break;
  }
}

}  // namespace orvix::launcher::ui::signin
