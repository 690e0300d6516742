/*
 * Turns presses of the form buttons, Enter and the forgot-password link into commands on the
 * connection's queue. Each of the three systems gathers the shared resources into a `Submits`,
 * asks `submit_refused` whether a request is already in flight, validates the input and then
 * sends. The sends that expect an answer set a flag, `loading` on the form or `logging_in` on the
 * session, which holds back further submits while the connection is not retrying. Sending does not
 * wait for the outcome, and the code here does not learn it.
 */
#include "src/ui/signin/form_submit.hpp"

#include <vector>

#include "orvix/engine/log.hpp"
#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"
#include "src/locale/locale.hpp"
#include "src/packages/game_id.hpp"
#include "src/shell/app_state.hpp"
#include "src/shell/notify.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/log_targets.hpp"
#include "src/ui/signin/code_entry.hpp"
#include "src/ui/signin/form_validation.hpp"
#include "src/ui/signin/game_client_guard.hpp"
#include "src/ui/signin/terms_dialog.hpp"
#include "src/ui/widgets/components.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::signin {

namespace {

namespace eui = engine::ui;
namespace command = net::command;
using shell::LoginState;
using widgets::InputFocused;
using widgets::TextInput;

auto submit_logger() { return orvix::log::get(ui::screen::k_login_systems_log_target); }

constexpr std::string_view k_game = packages::game_slug(packages::GameId::Vantorel);

// A closed queue means the connection task has ended; the command is dropped without a word.
void send(const net::NetworkClient& client, net::NetworkCommand command) {
  (void)client.commands.send(std::move(command));
}

// Separates a blank address, which the submits ignore silently, from a malformed one, which gets a
// message. A valid address yields an empty optional and so does not compare equal.
bool email_blank(const library::LoginFormData& form) {
  return validate_email(form.email) == std::optional<std::string_view>("login-email-empty");
}

void incomplete_code_notice() {
  shell::notify_user(locale::translate("dialog-error"), locale::translate("code-incomplete"),
                     shell::NoticeLevel::Error);
}

// Empty cells add nothing to the text, so one gap at whatever position gives 5 bytes and fails.
bool code_complete(const SecretString& code) { return code.size() == 6; }

// What the three systems share for one run.
struct Submits {
  // References into the world's resources: valid for the run that built them, not to be kept
  // across frames.
  engine::SystemContext& ctx;
  const ui::widgets::UiTheme& theme;
  const net::NetworkClient& client;
  const shell::ServerConfig& server;
  engine::Mut<library::LoginFormData> form;

  bool terms_open() { return !ctx.query<const ui::screen::TermsModal>().empty(); }
  // Reads `loading` afresh at each call, so when two buttons are pressed in one frame, the second
  // is refused once the first has sent its request.
  bool refused() { return submit_refused(form.get().loading, client); }

  // The e-mail form's submit after the blank check and the guard; false when refused.
  void submit_email_form() {
    if (auto key = validate_email(form.get().email)) {
      ui::signin::show_email_error(*form, *key);
      return;
    }
    // Cleared before the submit, not after, because `submit_auth_form` may set a new message for
    // an empty password.
    form->validation_message.reset();
    submit_auth_form(ctx.commands, theme, *form, client, server, terms_open());
  }

  // The code form's submit; false when it stopped (incomplete code, game client running).
  bool submit_code(std::string_view log_line) {
    SecretString code = read_code_inputs(ctx.world);
    // Completeness comes before the game-client check, so an unfinished code gets its own notice
    // first.
    if (!code_complete(code)) {
      incomplete_code_notice();
      return false;
    }
    if (block_login_if_game_running()) return false;
    submit_logger()->info("{}", log_line);
    // The code step serves both flows. `keep_login` travels with a login code; when registering it
    // is sent later, with `CreatePassword`.
    if (form.get().register_mode) {
      submit_registration_code(client, form.get().email, code);
    } else {
      submit_login_code(client, form.get().email, code, form.get().keep_login);
    }
    form->loading = true;
    return true;
  }

  // Returns the form to its initial state and ends the connection's work. It does not ask
  // `refused()`, so the user can leave while a request is running; clearing `loading` then lets
  // the next submit through.
  void back() {
    send(client, command::Disconnect{});
    auto& f = *form;
    f.email.clear();
    f.keep_login = false;
    f.validation_message.reset();
    f.loading = false;
    // A resend still in the connection's retry is dropped with the rest: its answer never comes.
    f.resend_pending = false;
    f.register_mode = false;
    f.message_on_password = false;
    // The secrets go too: passwords are wiped and the ticket dropped, so nothing from this attempt
    // carries over to another account.
    f.password.wipe();
    f.password_confirm.wipe();
    f.registration_ticket.reset();
    ctx.set_next_state(LoginState::EmailInput);
  }

  // False when the press must stop the loop.
  bool quick_access() {
    // Guarded by the session's own `logging_in` flag instead of the form's `loading`. A missing
    // session or token sends nothing but lets the loop go on; a login in flight stops it.
    auto session = ctx.resource_mut<library::SessionData>();
    if (!session) return true;
    if (submit_refused(session.get().logging_in, client)) return false;
    if (!session.get().refresh_token) return true;
    submit_logger()->info("Quick access: sending refresh token");
    session->logging_in = true;
    send(client, command::QuickAccess{*session.get().refresh_token, server.host, server.port});
    return true;
  }
};

// All or nothing: if one resource is absent, the caller gets an empty optional and the press has
// no effect.
std::optional<Submits> submits(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* client = ctx.resource<net::NetworkClient>();
  const auto* server = ctx.resource<shell::ServerConfig>();
  auto form = ctx.resource_mut<library::LoginFormData>();
  if (theme == nullptr || client == nullptr || server == nullptr || !form) return std::nullopt;
  return Submits{ctx, *theme, *client, *server, form};
}

// Whether any entity with marker M has the keyboard focus.
template <class M>
bool focused(engine::SystemContext& ctx) {
  // The `template` keyword is required because the type of the query depends on M.
  return !ctx.query<const M>().template with<InputFocused>().empty();
}

}  // namespace

// With nothing in flight the answer is false. In flight, it is true when `retrying` is null or
// holds false, and false when it holds true. The pointer is tested before it is loaded.
bool submit_refused(bool in_flight, const net::NetworkClient& client) {
  return in_flight && !(client.retrying && client.retrying->load());
}

void show_email_error(library::LoginFormData& form, std::string_view key) {
  set_validation_message(form, key, locale::active_language());
  // Tells where the message belongs: false puts it at the e-mail field, true at the password.
  form.message_on_password = false;
  if (key != "login-email-bad-domain") return;
  shell::notify_user(
      locale::translate("login-email-bad-domain-title"),
      locale::translate_with_args("login-email-bad-domain-help", {{"domain", refused_mail_domain(form.email)},
                                                                  {"domains", accepted_domains_list()}}),
      shell::NoticeLevel::Warning);
}

// Shared by the two submits that set a new password, so registration and reset apply the same
// rules.
std::optional<std::string_view> check_password_fields(const library::LoginFormData& form) {
  return password_fields_key(form.password.view(), form.password_confirm.view(), form.email);
}

void submit_auth_form(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                      library::LoginFormData& form, const net::NetworkClient& client,
                      const shell::ServerConfig& server, bool terms_open) {
  // Asked before the mode is looked at, so the check happens in both modes, even when the terms
  // dialog is already open.
  bool game_running = block_login_if_game_running();
  // Registering sends nothing at this point and leaves `loading` unset; opening the dialog is the
  // whole step.
  if (form.register_mode) {
    if (!terms_open && !game_running) spawn_terms_dialog(commands, theme);
    return;
  }
  if (game_running) return;
  // Logging in tests just for an empty password. The rules for new passwords are not applied,
  // since an existing one is for the server to judge.
  if (form.password.empty()) {
    set_validation_message(form, "login-password-empty", locale::active_language());
    form.message_on_password = true;
    return;
  }
  submit_logger()->info("Login submitted to {} with email: {}", k_game, form.email);
  send(client, command::Login{form.email, form.password, server.host, server.port});
  form.loading = true;
}

void submit_login_code(const net::NetworkClient& client, const std::string& email, const SecretString& code,
                       bool keep_session) {
  send(client, command::VerifyLoginCode{email, code, keep_session});
}

void submit_registration_code(const net::NetworkClient& client, const std::string& email,
                              const SecretString& code) {
  send(client, command::VerifyRegistrationCode{email, code});
}

void submit_create_password(library::LoginFormData& form, const net::NetworkClient& client) {
  if (auto key = check_password_fields(form)) {
    set_validation_message(form, *key, locale::active_language());
    form.message_on_password = true;
    return;
  }
  // Tested before the dereference below; without a ticket the press ends silently.
  if (!form.registration_ticket) return;
  if (block_login_if_game_running()) return;
  // Cleared once nothing can stop the submit any more, so a refusal by the game-client check
  // leaves the earlier message standing.
  form.validation_message.reset();
  // The ticket is copied and stays in the form, so it is still there for another attempt.
  send(client, command::CreatePassword{*form.registration_ticket, form.password, form.keep_login});
  form.loading = true;
}

void submit_password_reset(library::LoginFormData& form, const net::NetworkClient& client,
                           SecretString code) {
  // The code is judged before the passwords. Its failure is a notice, while a password failure is
  // a message at the field, so one press reports one problem.
  if (!code_complete(code)) {
    incomplete_code_notice();
    return;
  }
  if (auto key = check_password_fields(form)) {
    set_validation_message(form, *key, locale::active_language());
    form.message_on_password = true;
    return;
  }
  form.validation_message.reset();
  send(client, command::ResetPassword{form.email, std::move(code), form.password});
  form.loading = true;
}

void handle_login_button_clicks(engine::SystemContext& ctx) {
  // Presses are gathered before acting, so the query is finished before the actions write to the
  // form or spawn a dialog. The `changed` filter makes a button held over several frames count
  // once.
  std::vector<ui::screen::LoginAction> pressed;
  for (auto [e, interaction, action] : ctx.query<const eui::Interaction, const ui::screen::LoginAction>()
                                           .with<widgets::UiButton>()
                                           .changed<eui::Interaction>()) {
    if (interaction.state == eui::Interaction::Pressed) pressed.push_back(action);
  }
  if (pressed.empty()) return;
  auto s = submits(ctx);
  if (!s) return;
  for (ui::screen::LoginAction action : pressed) {
    switch (action) {
      case ui::screen::LoginAction::SubmitForm:
        // Returning, unlike the `break` after a submit, also drops the other buttons pressed in
        // this frame.
        if (email_blank(s->form.get()) || s->refused()) return;
        if (auto key = validate_email(s->form.get().email)) {
          show_email_error(*s->form, *key);
          return;
        }
        s->form->validation_message.reset();
        submit_auth_form(ctx.commands, s->theme, *s->form, s->client, s->server, s->terms_open());
        break;
      case ui::screen::LoginAction::SubmitCode:
        // Without cells there is no code form, so the press is ignored instead of being reported
        // as an incomplete code.
        if (code_cells(ctx.world).empty() || s->refused()) return;
        if (!s->submit_code("Code submitted")) return;
        break;
      case ui::screen::LoginAction::Back:
        s->back();
        break;
      case ui::screen::LoginAction::UseSavedSession:
        if (!s->quick_access()) return;
        break;
      case ui::screen::LoginAction::SubmitNewPassword:
        if (s->refused()) return;
        submit_create_password(*s->form, s->client);
        break;
      case ui::screen::LoginAction::SubmitPasswordReset:
        if (s->refused()) return;
        submit_password_reset(*s->form, s->client, read_code_inputs(ctx.world));
        break;
      // These actions have no effect in this system; the loop moves on to the next button.
      case ui::screen::LoginAction::SwitchAccount:
      case ui::screen::LoginAction::AcceptTerms:
      case ui::screen::LoginAction::CancelTerms:
        break;
    }
  }
}

void handle_enter_submit(engine::SystemContext& ctx) {
  auto reader = ctx.events<eui::KeyboardInput>();
  bool enter = false;
  // One Enter per frame: what follows it waits for the next frame.
  while (const auto* key = reader.next()) {
    if (key->pressed && key->key.is(eui::NamedKey::Enter)) {
      enter = true;
      break;
    }
  }
  if (!enter) return;
  auto state = ctx.state<LoginState>();
  if (!state) return;
  bool on_password =
      focused<ui::screen::PasswordInput>(ctx) || focused<ui::screen::PasswordConfirmInput>(ctx);
  bool on_code = focused<ui::screen::CodeInputFirst>(ctx) || focused<ui::screen::CodeInputSecond>(ctx);
  switch (*state) {
    case LoginState::EmailInput: {
      // `single()` gives a result for exactly one match. If several e-mail fields had the focus,
      // the submit would still go ahead, using the address already in the form.
      auto email_fields = ctx.query<const TextInput>().with<ui::screen::EmailInput, InputFocused>();
      auto email_focus = email_fields.single();
      if (!email_focus && !on_password && email_fields.empty()) return;
      auto s = submits(ctx);
      if (!s) return;
      if (email_focus) {
        // The last typed character and Enter can arrive in one frame, before the sync system has
        // copied the text. Taking it from the field here makes the submit use what is on screen
        // whatever the system order.
        const auto& text = std::get<1>(*email_focus).text;
        if (s->form.get().email != text.view()) s->form->email = std::string(text.view());
      }
      if (email_blank(s->form.get()) || s->refused()) return;
      s->submit_email_form();
      return;
    }
    case LoginState::AwaitingCode: {
      if (!on_code) return;
      auto s = submits(ctx);
      if (!s || s->refused()) return;
      s->submit_code("Code submitted via Enter");
      return;
    }
    case LoginState::CreatePassword: {
      if (!on_password) return;
      auto s = submits(ctx);
      if (!s || s->refused()) return;
      ui::signin::submit_create_password(*s->form, s->client);
      return;
    }
    case LoginState::ResetPassword: {
      // This form holds both the code cells and the password fields, so Enter counts from either;
      // the other states accept one kind or the other.
      if (!on_password && !on_code) return;
      auto s = submits(ctx);
      if (!s || s->refused()) return;
      ui::signin::submit_password_reset(*s->form, s->client, read_code_inputs(ctx.world));
      return;
    }
    case LoginState::LoggedIn:
      return;
  }
}

void handle_forgot_password_click(engine::SystemContext& ctx) {
  bool pressed = false;
  for (auto [e, interaction] :
       ctx.query<const eui::Interaction>().with<ui::screen::ForgotPasswordLink>().changed<eui::Interaction>())
    pressed = pressed || interaction.state == eui::Interaction::Pressed;
  if (!pressed) return;
  auto s = submits(ctx);
  if (!s || s->refused()) return;
  // Unlike the form submits, a blank address is reported here as well, because the link needs one
  // and the user may not have typed it yet.
  if (auto key = validate_email(s->form.get().email)) {
    ui::signin::show_email_error(*s->form, *key);
    return;
  }
  if (block_login_if_game_running()) return;
  submit_logger()->info("Password reset requested on {}", k_game);
  s->form->validation_message.reset();
  send(s->client, command::RequestPasswordReset{s->form.get().email, s->server.host, s->server.port});
  // The same flag the form submits use, so a login cannot be sent while the reset request is
  // pending, unless the connection is retrying.
  s->form->loading = true;
}

}  // namespace orvix::launcher::ui::signin
