// The submits of the sign-in forms: the checks before anything is sent, the submit guard while
// a request is in flight or retried, Enter by state and focus, the game-client guard, and the
// commands that leave, with the e-mail exactly as typed.
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "orvix/engine/log.hpp"
#include "sign_in_support.hpp"
#include "src/locale/locale.hpp"
#include "src/library/game_client_probe.hpp"
#include "src/ui/signin/code_entry.hpp"
#include "src/ui/screen/dialogs.hpp"
#include "src/ui/signin/form_validation.hpp"
#include "src/ui/signin/terms_dialog.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::signin {
namespace {

using namespace testing;
using shell::LoginState;
using widgets::InputFocused;
using widgets::TextInput;

// The tests drive real widgets and read the result from the test server, so a submit counts as
// sent only once its command has arrived there. `data_home` comes first so that it is in place
// before the app is built.
class SignInSubmitsTest : public ::testing::Test {
 protected:
  PrivateDataHome data_home;
  NoticeCapture notices;
  ui::testing::LoginApp app;

  // Replaces the whole text of the one field marked `M`; the frame then lets the form copy it. A
  // failed `ASSERT` leaves only this helper, not the test that called it.
  template <class M>
  void type_into(const std::string& text) {
    Entity e = app.one<M>();
    ASSERT_FALSE(e.is_null());
    app.world().get_mut<TextInput>(e)->text.assign(text);
    app.frame();
  }
  // Focus is a component, so it is taken from each holder first; otherwise two fields could be
  // focused at once. No frame is run here.
  template <class M>
  void focus() {
    for (Entity e : app.all<InputFocused>()) app.world().remove<InputFocused>(e);
    app.world().insert(app.one<M>(), InputFocused{});
  }
  // Holds the button down for one frame and releases it in the next, so a second call counts as a
  // new press. If no entity carries the action, nothing is pressed and the call still succeeds, so
  // a test expecting silence must make sure that the button exists.
  void press(ui::screen::LoginAction action) {
    for (auto [e, a] : engine::Query<const ui::screen::LoginAction>(app.world(), 0))
      if (a == action) app.world().get_mut<engine::ui::Interaction>(e)->state = engine::ui::Interaction::Pressed;
    app.frame();
    // The query is run again instead of remembering the entities, since the submit may have
    // changed the screen in between.
    for (auto [e, a] : engine::Query<const ui::screen::LoginAction>(app.world(), 0))
      if (a == action) app.world().get_mut<engine::ui::Interaction>(e)->state = engine::ui::Interaction::None;
    app.frame();
  }
  // All taps are queued before the first frame, so `enter(2)` means two presses within one frame,
  // not one press in each of two.
  void enter(int times = 1) {
    for (int i = 0; i < times; ++i) app.ui->tap(SDLK_RETURN);
    app.frame();
    app.frame();
  }
  /// Every command the frames run so far have sent, once it has all arrived.
  std::vector<std::string> sent() { return app.server.settle(app.world().resource<net::NetworkClient>()->commands); }
  // This does not wait for anything, so call `sent()` first; otherwise the e-mail of the last
  // command may not have arrived yet.
  std::vector<std::string> emails() {
    std::lock_guard lock(app.server.mutex);
    return app.server.emails;
  }
  // Sets the client's flag directly, without a real connection failure. The flag stays as it is
  // until it is set back.
  void set_retrying(bool on) { app.world().resource<net::NetworkClient>()->retrying->store(on); }
};

TEST_F(SignInSubmitsTest, TheEmailFormsSubmitChecksInOrder) {
  // `tooltip` is the message expected on the form, with `std::nullopt` for none;
  // `tooltip_on_password` is compared only when there is one.
  struct Case {
    const char* name;
    std::string email;
    std::string password;
    bool register_mode;
    bool loading;
    bool retrying;
    std::vector<std::string> sent;
    std::optional<std::string> tooltip;
    bool tooltip_on_password;
    std::size_t terms_dialogs;
    std::size_t notices;
  };
  // Blank input is refused without a word, while a malformed address gets a message. The refused
  // provider gets a message and a notice: mail.gmail.com is not accepted although gmail.com is. An
  // unanswered request blocks a submit unless the client is retrying. Registering opens the terms
  // even with an empty password, and sends nothing yet.
  const Case cases[] = {
      {"spaces only", "   ", "pw", false, false, false, {}, std::nullopt, false, 0, 0},
      {"two at signs",
       "a@b@gmail.com",
       "pw",
       false,
       false,
       false,
       {},
       locale::translate("login-email-invalid"),
       false,
       0,
       0},
      {"no dot",
       "a@gmail",
       "pw",
       false,
       false,
       false,
       {},
       locale::translate("login-email-invalid"),
       false,
       0,
       0},
      {"provider refused",
       "a@mail.gmail.com",
       "pw",
       false,
       false,
       false,
       {},
       locale::translate("login-email-bad-domain"),
       false,
       0,
       1},
      {"no password",
       "a@gmail.com",
       "",
       false,
       false,
       false,
       {},
       locale::translate("login-password-empty"),
       true,
       0,
       0},
      {"in flight", "a@gmail.com", "pw", false, true, false, {}, std::nullopt, false, 0, 0},
      {"in flight, retrying", " a@gmail.com ", "pw", false, true, true, {"Login"}, std::nullopt, false, 0, 0},
      {"signs in", " A@GMAIL.com\t", "pw", false, false, false, {"Login"}, std::nullopt, false, 0, 0},
      {"registers: terms first", "a@gmail.com", "", true, false, false, {}, std::nullopt, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.server.clear();
    // Rows that expect no message would otherwise find the one left by the row before.
    app.form().validation_message.reset();
    type_into<ui::screen::EmailInput>(c.email);
    type_into<ui::screen::PasswordInput>(c.password);
    // The flags are set after the typing, because `type_into` runs frames and the flags should
    // hold for the press alone.
    app.form().register_mode = c.register_mode;
    app.form().loading = c.loading;
    set_retrying(c.retrying);
    press(ui::screen::LoginAction::SubmitForm);
    EXPECT_EQ(sent(), c.sent);
    if (!c.sent.empty()) {
      // The e-mail leaves exactly as typed: only the checks trim.
      EXPECT_EQ(emails(), std::vector<std::string>{c.email});
      EXPECT_TRUE(app.form().loading);
    }
    EXPECT_EQ(app.form().validation_message, c.tooltip);
    if (c.tooltip) {
      EXPECT_EQ(app.form().message_on_password, c.tooltip_on_password);
    }
    EXPECT_EQ(app.all<ui::screen::TermsModal>().size(), c.terms_dialogs);
    auto shown = notices.take(c.notices);
    EXPECT_EQ(shown.size(), c.notices);
    if (c.notices > 0) {
      // The domain in the expected text is written out for the single row that raises a notice;
      // another such row would need its own domain here.
      std::string domains = accepted_domains_list();
      EXPECT_EQ(shown[0],
                "[WARNING] " + locale::translate("login-email-bad-domain-title") + ": " +
                    locale::translate_with_args("login-email-bad-domain-help",
                                                {{"domain", "mail.gmail.com"}, {"domains", domains}}));
    }
    // An open terms dialog and the two flags would carry over into the next row, so they are
    // undone here.
    for (Entity e : app.all<ui::screen::TermsModal>()) app.world().despawn_recursive(e);
    set_retrying(false);
    app.form().loading = false;
  }
}

TEST_F(SignInSubmitsTest, EnterActsOncePerFrameAndOnlyFromAFieldOfTheForm) {
  type_into<ui::screen::EmailInput>("ada@gmail.com");
  type_into<ui::screen::PasswordInput>("pw");
  // Focus nowhere: nothing.
  for (Entity e : app.all<InputFocused>()) app.world().remove<InputFocused>(e);
  enter();
  EXPECT_TRUE(sent().empty());
  // Two presses in one frame send one request; the second meets the guard.
  focus<ui::screen::PasswordInput>();
  // The first press sets `loading` and the second is refused by it, which is why the list holds
  // one `Login` and not two.
  enter(2);
  EXPECT_EQ(sent(), std::vector<std::string>{"Login"});
  // In the signed-in state Enter does nothing, whatever has the focus.
  app.form().loading = false;
  // `loading` was cleared just before, so the state is what stops Enter here and not the guard of
  // the earlier request.
  app.go(LoginState::LoggedIn);
  enter();
  // The server was not cleared, so the list still holds the earlier `Login`; an unchanged list
  // means that nothing new was sent.
  EXPECT_EQ(sent(), std::vector<std::string>{"Login"});
}

TEST_F(SignInSubmitsTest, EnterTakesTheFocusedEmailFieldsTextFirst) {
  type_into<ui::screen::PasswordInput>("pw");
  Entity email = app.one<ui::screen::EmailInput>();
  // The field holds more than the form saw (a system order where the copy has not run yet).
  app.world().get_mut<TextInput>(email).bypass_change_detection().text.assign("ada@gmail.com");
  app.form().email = "ada@gmail.co";
  focus<ui::screen::EmailInput>();
  enter();
  EXPECT_EQ(sent(), std::vector<std::string>{"Login"});
  EXPECT_EQ(emails(), std::vector<std::string>{"ada@gmail.com"});
}

TEST_F(SignInSubmitsTest, BackIsNeverRefusedAndResetsTheForm) {
  app.form().email = "ada@gmail.com";
  app.form().password.assign("secret");
  app.form().registration_ticket = SecretString("ticket");
  // `loading` is on deliberately: it would hold back an ordinary submit, but must not keep the
  // user from going back.
  app.form().loading = app.form().keep_login = app.form().register_mode = true;
  app.go(LoginState::AwaitingCode);
  press(ui::screen::LoginAction::Back);
  // Going back also ends the exchange with the server, not just the screen.
  EXPECT_EQ(sent(), std::vector<std::string>{"Disconnect"});
  EXPECT_EQ(app.state(), LoginState::EmailInput);
  EXPECT_TRUE(app.form().email.empty());
  EXPECT_TRUE(app.form().password.empty());
  EXPECT_FALSE(app.form().registration_ticket);
  EXPECT_FALSE(app.form().loading || app.form().keep_login || app.form().register_mode);
}

TEST_F(SignInSubmitsTest, QuickAccessNeedsATokenAndMeetsItsOwnGuard) {
  orvix::log::Capture logs;
  auto& session = app.world().resource_ref<library::SessionData>();
  // No quick-access button without a saved session: spawn the one the screen would show.
  app.world().spawn(ui::screen::LoginAction::UseSavedSession, widgets::UiButton{}, engine::ui::Interaction{},
                    engine::ui::Node{});
  press(ui::screen::LoginAction::UseSavedSession);
  EXPECT_TRUE(sent().empty());
  // Without a token the press stops before the log line, so the log does not claim a request that
  // was not made.
  EXPECT_TRUE(logs.find("Quick access").empty());
  session.refresh_token = SecretString("rt-quick-SECRET");
  // Quick access is guarded by `logging_in` in the session, not by the form's `loading`.
  session.logging_in = true;
  press(ui::screen::LoginAction::UseSavedSession);
  EXPECT_TRUE(sent().empty());
  session.logging_in = false;
  press(ui::screen::LoginAction::UseSavedSession);
  EXPECT_EQ(sent(), std::vector<std::string>{"QuickAccess"});
  // The submit sets the guard itself, so a second press before the answer would be refused.
  EXPECT_TRUE(session.logging_in);
  EXPECT_EQ(logs.find("Quick access: sending refresh token").size(), 1u);
  EXPECT_EQ(logs.text().find("rt-quick-SECRET"), std::string::npos);
}

TEST_F(SignInSubmitsTest, ForgotPasswordChecksTheEmailEvenWhenBlank) {
  orvix::log::Capture logs;
  Entity link = app.one<ui::screen::ForgotPasswordLink>();
  ASSERT_FALSE(link.is_null());
  // The link is found by its own marker and not by a `LoginAction`, so `press` cannot reach it;
  // the frames follow the same pattern of press and release.
  auto press_link = [&] {
    app.world().get_mut<engine::ui::Interaction>(link)->state = engine::ui::Interaction::Pressed;
    app.frame();
    app.world().get_mut<engine::ui::Interaction>(link)->state = engine::ui::Interaction::None;
    app.frame();
  };
  // The sign-in button ignores a blank e-mail silently, as the table test above shows. Here the
  // user gets a message, because the e-mail is all that a reset request needs.
  type_into<ui::screen::EmailInput>("  ");
  press_link();
  EXPECT_EQ(app.form().validation_message, locale::translate("login-email-empty"));
  EXPECT_TRUE(sent().empty());
  type_into<ui::screen::EmailInput>("ada@gmail.com");
  press_link();
  EXPECT_EQ(sent(), std::vector<std::string>{"RequestPasswordReset"});
  // One line after two presses: the refused blank attempt must not be logged as a request.
  EXPECT_EQ(logs.find("Password reset requested on vantorel").size(), 1u);
}

TEST_F(SignInSubmitsTest, ARunningGameClientRefusesSignInButNotTheReset) {
  orvix::log::Capture logs;
  // While this lock is held, the submits find a game client running. It is held until `release()`
  // near the end of the test.
  HeldGameClientLock client;

  const std::string blocked = "[INFO] " + locale::translate("login-blocked-game-running-title") + ": " +
                              locale::translate("login-blocked-game-running");
  // Fills each cell with one character, since only a complete code gets past the check for missing
  // characters. The frame then lets the code be picked up.
  const auto fill_code = [&] {
    for (const auto& cell : code_cells(app.world()))
      app.world().get_mut<TextInput>(cell.entity)->text.assign("7");
    app.frame();
  };
  // The two passwords match and satisfy the policy, so a refusal can only come from the running
  // client.
  const auto fill_passwords = [&] {
    type_into<ui::screen::PasswordInput>("Tr0ub4dor&3x");
    type_into<ui::screen::PasswordConfirmInput>("Tr0ub4dor&3x");
  };
  // Each guarded submit: one log line and one notice, nothing sent.
  using Submit = std::function<void()>;
  // The order of the entries matters, since each one leaves its changes behind: the e-mail typed
  // first serves the second entry too, `register_mode` stays on from the third, and the last two
  // move on to later states.
  const std::pair<const char*, Submit> guarded[] = {
      {"sign-in",
       [&] {
         type_into<ui::screen::EmailInput>("ada@gmail.com");
         type_into<ui::screen::PasswordInput>("pw");
         press(ui::screen::LoginAction::SubmitForm);
       }},
      {"forgotten password",
       [&] {
         Entity link = app.one<ui::screen::ForgotPasswordLink>();
         app.world().get_mut<engine::ui::Interaction>(link)->state = engine::ui::Interaction::Pressed;
         app.frame();
         app.world().get_mut<engine::ui::Interaction>(link)->state = engine::ui::Interaction::None;
         app.frame();
       }},
      {"sign-up before the terms",
       [&] {
         app.form().register_mode = true;
         press(ui::screen::LoginAction::SubmitForm);
         // The guard has to come before the terms; otherwise the user would accept them only to be
         // refused afterwards.
         EXPECT_TRUE(app.all<ui::screen::TermsModal>().empty());
       }},
      {"code",
       [&] {
         app.go(LoginState::AwaitingCode);
         fill_code();
         press(ui::screen::LoginAction::SubmitCode);
       }},
      {"new password",
       [&] {
         app.go(LoginState::CreatePassword);
         // Without a ticket nothing would be sent anyway, and the test could not tell which check
         // had stopped the submit.
         app.form().registration_ticket = SecretString("ticket");
         fill_passwords();
         press(ui::screen::LoginAction::SubmitNewPassword);
       }},
  };
  for (const auto& [name, submit] : guarded) {
    SCOPED_TRACE(name);
    // The log is emptied for each entry so that exactly one line can be expected from its own
    // submit.
    logs.clear();
    submit();
    EXPECT_TRUE(sent().empty());
    // A refused submit must leave the form usable; `loading` left on would block the next try even
    // after the game has closed.
    EXPECT_FALSE(app.form().loading);
    EXPECT_EQ(notices.take(1), std::vector<std::string>{blocked});
    EXPECT_EQ(logs.find("Login blocked: a game client is running on this computer").size(), 1u);
  }
  // The password reset is not guarded.
  app.go(LoginState::ResetPassword);
  fill_code();
  fill_passwords();
  press(ui::screen::LoginAction::SubmitPasswordReset);
  // The lock is still held at this point, so this shows that the reset is let through while a
  // client is running.
  EXPECT_EQ(sent(), std::vector<std::string>{"ResetPassword"});
  // The reset is now in flight, and its `loading` would refuse the sign-in that ends this test.
  app.form().loading = false;
  app.go(LoginState::EmailInput);
  app.server.clear();

  // The same input as in the first entry now goes through, which shows that the lock alone had
  // stopped it.
  client.release();
  app.form().register_mode = false;
  type_into<ui::screen::EmailInput>("ada@gmail.com");
  type_into<ui::screen::PasswordInput>("pw");
  press(ui::screen::LoginAction::SubmitForm);
  EXPECT_EQ(sent(), std::vector<std::string>{"Login"});
}

TEST_F(SignInSubmitsTest, NewPasswordPolicyBeforeMismatchAndTheTicketIsNeeded) {
  app.form().email = "ada@gmail.com";
  app.go(LoginState::CreatePassword);
  // Both fields hold the same text, so the message can only come from the password policy.
  type_into<ui::screen::PasswordInput>("aaaaaaaaaa");
  type_into<ui::screen::PasswordConfirmInput>("aaaaaaaaaa");
  press(ui::screen::LoginAction::SubmitNewPassword);
  EXPECT_EQ(app.form().validation_message, locale::translate("password-repeated"));
  EXPECT_TRUE(app.form().message_on_password);
  type_into<ui::screen::PasswordInput>("Tr0ub4dor&3x");
  // Differs from the password in its last character alone, so the policy is met and only the
  // comparison can fail.
  type_into<ui::screen::PasswordConfirmInput>("Tr0ub4dor&3y");
  press(ui::screen::LoginAction::SubmitNewPassword);
  EXPECT_EQ(app.form().validation_message, locale::translate("password-mismatch"));
  type_into<ui::screen::PasswordConfirmInput>("Tr0ub4dor&3x");
  press(ui::screen::LoginAction::SubmitNewPassword);
  EXPECT_TRUE(sent().empty()) << "no ticket, nothing sent";
  app.form().registration_ticket = SecretString("ticket");
  press(ui::screen::LoginAction::SubmitNewPassword);
  EXPECT_EQ(sent(), std::vector<std::string>{"CreatePassword"});
  // A submit that goes through also clears the earlier message, here the one about the mismatch.
  EXPECT_FALSE(app.form().validation_message);
}

TEST_F(SignInSubmitsTest, AnIncompleteCodeIsRefusedWithANotice) {
  app.form().email = "ada@gmail.com";
  app.go(LoginState::AwaitingCode);
  // Makes sure that the cells exist, so that the refusal is due to their being empty and not to a
  // missing code entry.
  ASSERT_FALSE(app.all<ui::screen::CodeInputFirst>().empty());
  press(ui::screen::LoginAction::SubmitCode);
  EXPECT_TRUE(sent().empty());
  // The form stays unlocked so that the user can fill in the remaining characters and submit
  // again.
  EXPECT_FALSE(app.form().loading);
  EXPECT_EQ(notices.take(1), std::vector<std::string>{"[ERROR] " + locale::translate("dialog-error") + ": " +
                                                      locale::translate("code-incomplete")});
}

TEST_F(SignInSubmitsTest, EnterUnderEachDialogSendsNothing) {
  type_into<ui::screen::EmailInput>("ada@gmail.com");
  type_into<ui::screen::PasswordInput>("pw");
  const ui::widgets::UiTheme& theme = *app.world().resource<ui::widgets::UiTheme>();
  using Open = std::function<void(engine::Commands&)>;
  // Each function only queues its dialog in the given `Commands`; the dialog exists once the loop
  // below has applied them.
  const std::pair<const char*, Open> dialogs[] = {
      {"penalty",
       [&](engine::Commands& c) { ui::screen::spawn_penalty_dialog(c, theme, {}, std::string("B")); }},
      {"review", [&](engine::Commands& c) { ui::screen::spawn_review_modal(c, theme, "Review"); }},
      {"maintenance",
       [&](engine::Commands& c) { ui::screen::spawn_maintenance_modal(c, theme, "Back soon"); }},
      {"terms", [&](engine::Commands& c) { spawn_terms_dialog(c, theme); }},
  };
  for (const auto& [name, open] : dialogs) {
    SCOPED_TRACE(name);
    // The focused password field and the filled form would make Enter sign in, so an empty list
    // shows that the open dialog held it back.
    focus<ui::screen::PasswordInput>();
    app.frame();
    engine::Commands commands(app.world());
    open(commands);
    commands.apply();
    app.frame();
    enter();
    EXPECT_TRUE(sent().empty());
    // One loop clears all four kinds, so it does not need to know which dialog this pass opened.
    // The lists are built before anything is despawned.
    for (auto root : {app.all<ui::screen::PenaltyModal>(), app.all<ui::screen::AccountReviewModal>(),
                      app.all<ui::screen::MaintenanceLoginModal>(), app.all<ui::screen::TermsModal>()})
      for (Entity e : root) app.world().despawn_recursive(e);
    app.frame();
  }
}

TEST_F(SignInSubmitsTest, NoSecretOfAWholeSignInReachesTheLogsOrTheNotices) {
  orvix::log::Capture logs;
  const std::string password = "Pw-SECRET-4711";
  const std::string token = "rt-SECRET-0815";
  type_into<ui::screen::EmailInput>("ada@gmail.com");
  type_into<ui::screen::PasswordInput>(password);
  press(ui::screen::LoginAction::SubmitForm);
  net::response::LoginResponse code_sent;
  code_sent.ok = true;
  code_sent.status = 1;
  ui::signin::testing::answer(app, code_sent);
  // The code cells belong to this state, so without it the steps below would fill nothing and the
  // failure would be harder to trace.
  ASSERT_EQ(app.state(), LoginState::AwaitingCode);
  // The six cells, first group then second, as the code entry fills them.
  const char code[] = "Q7X9K2";
  // `index` counts from 0 within each group. The first group takes characters 0 to 2, "Q7X", and
  // the second adds 3 to reach "9K2".
  for (auto [e, cell] : engine::Query<const ui::screen::CodeInputFirst>(app.world(), 0))
    app.world().get_mut<TextInput>(e)->text.assign(std::string(1, code[cell.index]));
  for (auto [e, cell] : engine::Query<const ui::screen::CodeInputSecond>(app.world(), 0))
    app.world().get_mut<TextInput>(e)->text.assign(std::string(1, code[3 + cell.index]));
  // Asking to stay signed in brings the saving of the token into the run, so its log lines are
  // searched as well.
  app.form().keep_login = true;
  app.frame();
  press(ui::screen::LoginAction::SubmitCode);
  EXPECT_EQ(sent(), (std::vector<std::string>{"Login", "VerifyLoginCode"}));
  net::SignInRecord done;
  done.ok = true;
  done.refresh_token = SecretString(token);
  done.nickname = "Ada";
  done.player_id = 1;
  done.public_id = 1;
  answer(app, net::response::LoginCodeResult{done});
  ASSERT_EQ(app.state(), LoginState::LoggedIn);
  // Logs and notices are joined into one text so that each secret is searched for in both at once.
  std::string everything = logs.text();
  for (const auto& n : notices.settled()) everything += n;
  for (const std::string& secret : {password, token, std::string(code)}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(everything.find(secret), std::string::npos);
  }
  // Shows that the capture was really recording; with an empty log the searches above would pass
  // without proving anything.
  EXPECT_EQ(logs.find("Code submitted").size(), 1u);
}

}  // namespace
}  // namespace orvix::launcher::ui::signin
