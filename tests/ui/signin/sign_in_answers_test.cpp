// The server's answers to the sign-in flow: what each changes in the form, the session and the
// state, which notice, toast or dialog it shows, and what it sends back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sign_in_support.hpp"
#include "src/locale/locale.hpp"
#include "src/session/session_store.hpp"
#include "src/ui/signin/auth_responses.hpp"
#include "src/ui/widgets/countdown.hpp"
#include "src/ui/widgets/notification.hpp"

namespace orvix::launcher::ui::signin {
namespace {

using namespace testing;
using shell::LoginState;
namespace response = net::response;
namespace login_error = net::login_error;

// Expected text of a notice that announces a code: the message, an empty line, then the spam hint.
std::string spam(std::string message) { return message + "\n\n" + locale::translate("code-check-spam"); }
std::string tr(std::string_view key) { return locale::translate(key); }
std::string tr_email(std::string_view key, const std::string& email) {
  return locale::translate_with_args(key, {{"email", email}});
}

// The position in the table is the error byte, so the order of the names matters: 7 is the rate
// limit and 13 the invalid password. Bytes 17 to 255 must all give the unknown-error key.
TEST(AuthErrorKey, EveryByteHasAKeyAndUnknownBytesShareTheUnknownOne) {
  const std::vector<std::string_view> known = {
      "auth-error-invalid-email",       "auth-error-unauthorized-domain", "auth-error-email-registered",
      "auth-error-invalid-code",        "auth-error-email-not-found",     "auth-error-account-banned",
      "auth-error-under-review",        "auth-error-rate-limited",        "auth-error-email-send-failed",
      "auth-error-internal",            "auth-error-connected-elsewhere", "auth-error-comm-banned",
      "auth-error-maintenance",         "auth-error-invalid-password",    "auth-error-weak-password",
      "auth-error-password-required",   "auth-error-registration-expired",
  };
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int error = 0; error < 256; ++error) {
    SCOPED_TRACE(error);
    auto key = auth_error_key(static_cast<std::uint8_t>(error));
    if (error < 17) {
      EXPECT_EQ(key, known[static_cast<std::size_t>(error)]);
    } else {
      EXPECT_EQ(key, "dialog-unknown-error");
    }
    // Every key has an English text of its own.
    EXPECT_NE(locale::translate(key), key);
  }
}

// Holds one running login app and the helpers that watch it; GoogleTest builds a new fixture for
// each test. Members are constructed in the order declared and destroyed in reverse, so the data
// directory and the notice capture exist before the app and outlive it. Keep that order when
// adding members.
class SignInAnswersTest : public ::testing::Test {
 protected:
  PrivateDataHome data_home;
  NoticeCapture notices;
  ui::testing::LoginApp app;
  SessionReadyCounter ready;

  // Puts the app in a step as if a request were under way. The form is filled after the state
  // change, so the values hold whatever entering the step does to the form. The passwords are
  // filled in so that a test can tell whether an answer wiped them. When the app is already in the
  // wanted state no transition runs, so a caller that needs a fresh entry must first go elsewhere.
  void in(LoginState state, const std::string& email = "ada@gmail.com") {
    if (app.state() != state) app.go(state);
    app.form().email = email;
    app.form().password.assign("Sup3r-Secret!");
    app.form().password_confirm.assign("Sup3r-Secret!");
    app.form().loading = true;
  }
  // Sums the three dialog kinds, so a row can expect "one dialog" without naming which one; the
  // row's name tells the kind.
  std::size_t dialogs() {
    return app.all<ui::screen::PenaltyModal>().size() + app.all<ui::screen::AccountReviewModal>().size() +
           app.all<ui::screen::MaintenanceLoginModal>().size();
  }
};

// A disconnect is judged by its reason text and by the current step. The client's own disconnect
// changes nothing, even while loading; a server disconnect ends loading, but only in the code step
// does it also return to the e-mail form and drop the address. A network error shows its notice
// only if a request was waiting. Retrying keeps the form loading.
TEST_F(SignInAnswersTest, ConnectionAnswers) {
  struct Case {
    const char* name;
    net::AuthNetworkResponse answer;
    LoginState from;
    bool loading;
    LoginState to;
    std::vector<std::string> notices;
    bool email_kept;
  };
  const std::string email = "ada@gmail.com";
  Case cases[] = {
      {"own disconnect in the code step", response::Disconnected{"Client requested disconnect"}, LoginState::AwaitingCode,
       true, LoginState::AwaitingCode, {}, true},
      {"server disconnect in the code step", response::Disconnected{"Server closed"}, LoginState::AwaitingCode, false,
       LoginState::EmailInput, {}, false},
      {"server disconnect elsewhere", response::Disconnected{"Server closed"}, LoginState::CreatePassword, false,
       LoginState::CreatePassword, {}, true},
      {"error while waiting", response::NetworkError{"Timed out"}, LoginState::AwaitingCode, false, LoginState::EmailInput,
       {notice("ERROR", "network-error-title", "Timed out")}, false},
      {"error while idle", response::NetworkError{"Timed out"}, LoginState::EmailInput, false, LoginState::EmailInput, {},
       true},
      {"retrying", response::Retrying{"Refused"}, LoginState::EmailInput, true, LoginState::EmailInput, {}, true},
      {"tag 0", response::None{}, LoginState::EmailInput, true, LoginState::EmailInput, {}, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    in(c.from, email);
    // in() always sets loading, so the idle row has to clear it again. That flag is what separates
    // the two "Timed out" rows: with it the error gives a notice and a return to the e-mail form,
    // without it nothing visible happens. Wrapping the literal in std::string makes this a
    // comparison of text, not of pointers.
    app.form().loading = c.name == std::string("error while idle") ? false : true;
    // Reset for each row so that no row starts with a value left by the one before.
    app.world().resource_ref<library::SessionData>().logging_in = false;
    ui::signin::testing::answer(app, c.answer);
    EXPECT_EQ(app.state(), c.to);
    EXPECT_EQ(app.form().loading, c.loading);
    // Compares two booleans: whether the address survived, and whether the row expects it to.
    EXPECT_EQ(app.form().email == email, c.email_kept);
    EXPECT_EQ(notices.take(c.notices.size()), c.notices);
  }
}

TEST_F(SignInAnswersTest, RetryingQueuesOneFiveSecondErrorToastPerAnswer) {
  in(LoginState::EmailInput);
  // Both answers are sent before a single frame runs, so they are handled in the same pass and
  // neither may replace the other.
  auto events = app.world().resource_mut<engine::Events<net::AuthNetworkResponse>>();
  events.bypass_change_detection().send(response::Retrying{"a"});
  events.bypass_change_detection().send(response::Retrying{"b"});
  app.frame();
  // Both toasts of the frame are queued together; the widget kit shows them by the next frame.
  const auto& queued = app.world().resource<widgets::NotificationQueue>()->entries;
  // Checks the toasts still in the queue after this frame; their number is checked below on the
  // spawned widgets. The reasons "a" and "b" do not appear in the text, which names only the 15
  // second delay. The 5 seconds are how long the toast stays.
  for (const auto& entry : queued) {
    EXPECT_EQ(entry.message,
              locale::translate_with_args("network-retrying", {{"seconds", std::int64_t{15}}}));
    EXPECT_EQ(entry.duration_secs, 5.0f);
    EXPECT_EQ(entry.kind, widgets::NotificationType::Error);
  }
  app.frame();
  EXPECT_EQ(app.all<widgets::Notification>().size(), 2u);
  // A retry is still an attempt in progress, so the form must keep waiting.
  EXPECT_TRUE(app.form().loading);
}

// The ok flag is weighed together with the status, since the same number means different things on
// each side. Login status 4 with ok is a refreshed session, while 4 without ok is a plain refusal
// whose text comes from the error byte, here 13 for a wrong password.
TEST_F(SignInAnswersTest, LoginAndRegisterAnswers) {
  const std::string email = "ada@gmail.com";
  struct Case {
    const char* name;
    net::AuthNetworkResponse answer;
    bool resend;
    LoginState to;
    std::string notice;
    std::size_t dialogs;
    bool password_wiped;
  };
  // Builds a login answer, optionally with one penalty row whose last two fields are absent. The
  // 255 that many rows pass as the error lies outside the known bytes 0 to 16, so if it is shown
  // at all it reads as the unknown error, as in "refused, no code".
  auto login = [](bool ok, std::uint8_t status, std::uint8_t error, bool penalties = false) {
    response::LoginResponse r;
    r.ok = ok;
    r.status = status;
    r.error_code = error;
    if (penalties) r.penalties.push_back({"H", "2026-01-01 00:00", "2026-02-01 00:00", std::nullopt, std::nullopt});
    return r;
  };
  auto reg = [](bool ok, std::uint8_t status, std::uint8_t error) { return response::RegisterResponse{ok, status, error, {}}; };
  // A resend confirmation is treated apart from a first code: "resent" carries a penalty like
  // "code sent with penalties", yet opens no dialog, leaves the state alone and keeps the
  // password. The password is wiped only when a login answer opens the code step; the register
  // answers keep it.
  Case cases[] = {
      {"code sent", login(true, 1, 255), false, LoginState::AwaitingCode,
       notice("INFO", "dialog-login", spam(tr_email("login-code-sent-to", email))), 0, true},
      {"code sent with penalties", login(true, 0, 255, true), false, LoginState::AwaitingCode,
       notice("INFO", "dialog-login", spam(tr("login-code-sent"))), 1, true},
      {"session refreshed", login(true, 4, 255), false, LoginState::AwaitingCode,
       notice("INFO", "dialog-login", spam(tr_email("login-response-session-refreshed", email))), 0, true},
      {"resent", login(true, 1, 255, true), true, LoginState::EmailInput,
       notice("INFO", "dialog-login", spam(tr_email("code-resent-to", email))), 0, false},
      {"not registered", login(false, 2, 4), false, LoginState::EmailInput,
       notice("ERROR", "login-email-not-registered-title", tr_email("login-email-not-registered", email)), 0, false},
      {"banned without rows", login(false, 3, 5), false, LoginState::EmailInput, "", 1, false},
      {"under review", login(false, 5, 255), false, LoginState::EmailInput, "", 1, false},
      {"maintenance", login(false, 6, 255), false, LoginState::EmailInput, "", 1, false},
      {"refused, no code", login(false, 0, 255), false, LoginState::EmailInput,
       notice("ERROR", "dialog-error", tr("dialog-unknown-error")), 0, false},
      {"refused, wrong password", login(false, 4, 13), false, LoginState::EmailInput,
       notice("ERROR", "dialog-error", tr("auth-error-invalid-password")), 0, false},
      {"refused, unknown byte", login(false, 0, 200), false, LoginState::EmailInput,
       notice("ERROR", "dialog-error", tr("dialog-unknown-error")), 0, false},
      {"register: code sent to", reg(true, 1, 255), false, LoginState::AwaitingCode,
       notice("INFO", "register-dialog-title", spam(tr_email("register-code-sent-to", email))), 0, false},
      {"register: code sent", reg(true, 2, 255), false, LoginState::AwaitingCode,
       notice("INFO", "register-dialog-title", spam(tr("register-code-sent"))), 0, false},
      {"register: resent", reg(true, 1, 255), true, LoginState::EmailInput,
       notice("INFO", "register-dialog-title", spam(tr_email("code-resent-to", email))), 0, false},
      {"register: already registered", reg(false, 2, 255), false, LoginState::EmailInput,
       notice("ERROR", "register-email-registered-title", tr_email("register-email-registered", email)), 0, false},
      {"register: maintenance", reg(false, 3, 255), false, LoginState::EmailInput, "", 1, false},
      {"register: refused", reg(false, 0, 7), false, LoginState::EmailInput,
       notice("ERROR", "dialog-error", tr("auth-error-rate-limited")), 0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    in(LoginState::EmailInput, email);
    app.form().resend_pending = c.resend;
    // Dialogs are compared as a difference from this count, taken just before the answer.
    std::size_t dialogs_before = dialogs();
    ui::signin::testing::answer(app, c.answer);
    EXPECT_EQ(app.state(), c.to);
    EXPECT_FALSE(app.form().loading);
    // The pending resend must end with any of these answers, refusals included, or a later answer
    // would be taken for its confirmation.
    EXPECT_FALSE(app.form().resend_pending);
    EXPECT_EQ(app.form().password.empty(), c.password_wiped);
    EXPECT_EQ(dialogs() - dialogs_before, c.dialogs);
    auto shown = notices.take(c.notice.empty() ? 0 : 1);
    EXPECT_EQ(shown, c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
    // Back to a clean e-mail form for the next row.
    for (auto e : app.all<ui::screen::PenaltyModal>()) app.world().despawn_recursive(e);
    for (auto e : app.all<ui::screen::AccountReviewModal>()) app.world().despawn_recursive(e);
    for (auto e : app.all<ui::screen::MaintenanceLoginModal>()) app.world().despawn_recursive(e);
    // The next in() finds the app already in the e-mail step and therefore only refills the form.
    app.go(LoginState::EmailInput);
  }
}

// The refusals in the table above start from the e-mail form, so they cannot show a change of
// step. This one starts in the code step and must leave it, as well as show its notice.
TEST_F(SignInAnswersTest, PasswordTimeOverReturnsToTheEmailForm) {
  in(LoginState::AwaitingCode);
  response::LoginResponse r;
  r.error_code = login_error::k_password_required;
  ui::signin::testing::answer(app, r);
  EXPECT_EQ(app.state(), LoginState::EmailInput);
  EXPECT_EQ(notices.take(1), std::vector<std::string>{notice("ERROR", "dialog-error", tr("auth-error-password-required"))});
}

// Builds a password reset answer. With step false it answers the request for a code; with step
// true it answers the submission of the new password, so ok then means the reset is done.
net::AuthNetworkResponse reset(std::optional<std::string> message, bool step, bool ok, std::uint8_t error) {
  response::PasswordResetResult r;
  r.message = std::move(message);
  r.step = step;
  r.ok = ok;
  r.error_code = error;
  return r;
}

TEST_F(SignInAnswersTest, TicketAndPasswordResetAnswers) {
  const std::string email = "ada@gmail.com";
  in(LoginState::AwaitingCode, email);
  // An older ticket is put in place first, so the check below proves that the new one replaces it
  // and does not merely fill an empty slot.
  app.form().registration_ticket = SecretString("old-ticket");
  ui::signin::testing::answer(app, response::RegistrationCodeVerified{SecretString("new-ticket")});
  EXPECT_EQ(app.state(), LoginState::CreatePassword);
  // Stops the test here if there is no ticket, because the next line dereferences the optional.
  ASSERT_TRUE(app.form().registration_ticket);
  EXPECT_EQ(app.form().registration_ticket->view(), "new-ticket");
  EXPECT_FALSE(app.form().loading);

  struct Case {
    const char* name;
    net::AuthNetworkResponse answer;
    bool resend;
    LoginState from;
    LoginState to;
    std::string notice;
    std::size_t dialogs;
    bool tooltip_on_password;
  };
  // For a refusal the server's own text wins over the error byte, and without text the byte picks
  // the message, so 99 gives the unknown error. Two bytes are special: 12 opens the maintenance
  // dialog and ignores the text, and 14 points the tooltip at the password field without a notice.
  Case cases[] = {
      {"code sent", reset(std::nullopt, false, true, 255), false, LoginState::EmailInput, LoginState::ResetPassword,
       notice("INFO", "password-reset-title", spam(tr_email("password-reset-code-sent", email))), 0, false},
      {"code resent", reset(std::nullopt, false, true, 255), true, LoginState::ResetPassword, LoginState::ResetPassword,
       notice("INFO", "password-reset-title", spam(tr_email("code-resent-to", email))), 0, false},
      {"done", reset(std::nullopt, true, true, 255), false, LoginState::ResetPassword, LoginState::EmailInput,
       notice("INFO", "password-reset-title", tr("password-reset-done")), 0, false},
      {"server text", reset("Try later", true, false, 255), false, LoginState::ResetPassword, LoginState::ResetPassword,
       notice("ERROR", "dialog-error", "Try later"), 0, false},
      {"no text", reset(std::nullopt, true, false, 99), false, LoginState::ResetPassword, LoginState::ResetPassword,
       notice("ERROR", "dialog-error", tr("dialog-unknown-error")), 0, false},
      {"maintenance ignores the server text", reset("Back at noon", true, false, 12), false, LoginState::ResetPassword,
       LoginState::ResetPassword, "", 1, false},
      {"weak password", reset(std::nullopt, true, false, 14), false, LoginState::ResetPassword, LoginState::ResetPassword, "",
       0, true},
      {"wrong code", reset(std::nullopt, true, false, 3), false, LoginState::ResetPassword, LoginState::ResetPassword,
       notice("ERROR", "dialog-error", tr("auth-error-invalid-code")), 0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    in(c.from, email);
    app.form().resend_pending = c.resend;
    // Cleared for each row, since "weak password" sets it and "wrong code" right after expects it
    // unset.
    app.form().message_on_password = false;
    answer(app, c.answer);
    EXPECT_EQ(app.state(), c.to);
    EXPECT_FALSE(app.form().loading);
    EXPECT_EQ(app.form().message_on_password, c.tooltip_on_password);
    // An absolute count works here because each row removes its maintenance dialog at the end of
    // the loop.
    EXPECT_EQ(app.all<ui::screen::MaintenanceLoginModal>().size(), c.dialogs);
    if (c.dialogs > 0) {
      // The default text, not the server's.
      bool default_text = false;
      // Looks through every text span in the world, so the check does not depend on where in the
      // dialog the message sits.
      for (auto e : engine::Query<const engine::ui::Text>(app.world(), 0).entities())
        for (const auto& span : app.world().get<engine::ui::Text>(e)->spans)
          default_text = default_text || span.text.view() == tr("maintenance-default-message");
      EXPECT_TRUE(default_text);
    }
    auto shown = notices.take(c.notice.empty() ? 0 : 1);
    EXPECT_EQ(shown, c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
    for (auto e : app.all<ui::screen::MaintenanceLoginModal>()) app.world().despawn_recursive(e);
  }
}

// The login answer alone would lead to the code step and the verified code to the password step.
// Handled in the same frame, the second must decide the final state, while the notice of the first
// is still shown.
TEST_F(SignInAnswersTest, TwoAnswersInOneFrameApplyInOrderAndTheLaterStateWins) {
  in(LoginState::EmailInput);
  response::LoginResponse sent;
  sent.ok = true;
  sent.status = 1;
  std::vector<net::AuthNetworkResponse> both;
  both.push_back(sent);
  both.push_back(response::RegistrationCodeVerified{SecretString("t")});
  ui::signin::testing::answer(app, std::move(both));
  EXPECT_EQ(app.state(), LoginState::CreatePassword);
  EXPECT_EQ(notices.take(1).size(), 1u);
}

/// Presses the resend link as the pointer would, for one frame.
void press_resend(ui::testing::LoginApp& app) {
  // A failed ASSERT leaves only this helper, not the test that called it, so callers check the
  // pending flag afterwards.
  const Entity link = app.one<ui::screen::ResendCodeLink>();
  ASSERT_FALSE(link.is_null());
  app.world().get_mut<engine::ui::Interaction>(link)->state = engine::ui::Interaction::Pressed;
  app.frame();
  // Releases the link and runs another frame, so that the next call starts from an unpressed link.
  app.world().get_mut<engine::ui::Interaction>(link)->state = engine::ui::Interaction::None;
  app.frame();
}

// Reads the app's own clock, which the tests advance through frames, and narrows it to float to
// compare with the cooldown's ready time.
float now(ui::testing::LoginApp& app) {
  return static_cast<float>(app.world().resource_ref<engine::Time>().elapsed_secs_f64());
}

// Each flow sends its own command for a resend, and in register mode that is "Register" once more.
// The confirmation must keep the step, show the same resent text under the flow's title, and
// restart both the wait and the code's countdown.
TEST_F(SignInAnswersTest, AConfirmedResendRestartsTheWaitAndTheCountdownInEachFlow) {
  struct Case {
    const char* name;
    LoginState state;
    bool register_mode;
    const char* command;
    net::AuthNetworkResponse confirmation;
    const char* title;
  };
  response::LoginResponse login_sent;
  login_sent.ok = true;
  login_sent.status = 1;
  Case cases[] = {
      {"sign-in code", LoginState::AwaitingCode, false, "ResendLoginCode", login_sent, "dialog-login"},
      {"registration code", LoginState::AwaitingCode, true, "Register",
       response::RegisterResponse{true, 1, 255, {}}, "register-dialog-title"},
      {"password reset code", LoginState::ResetPassword, false, "RequestPasswordReset",
       reset(std::nullopt, false, true, 255), "password-reset-title"},
  };
  const std::string email = "ada@gmail.com";
  // Counts the commands over all rows, because the server's list keeps growing: the first row
  // waits for one name, the third for three. The newest name is the one to compare.
  std::size_t sent = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Passing through the e-mail form makes each row enter its step afresh; two rows use the code
    // step, and in() skips the transition when the state already matches.
    app.go(LoginState::EmailInput);
    in(c.state, email);
    // in() leaves the form loading, but here the user is idle in the code step and free to ask
    // again.
    app.form().loading = false;
    app.form().register_mode = c.register_mode;
    // Past the 60 s wait, and 100 s into the code's 300.
    app.frame(100.0);
    press_resend(app);
    EXPECT_TRUE(app.form().resend_pending);
    auto names = app.server.wait_for(++sent);
    ASSERT_EQ(names.size(), sent);
    EXPECT_EQ(names.back(), c.command);
    ui::signin::testing::answer(app, c.confirmation);
    EXPECT_EQ(app.state(), c.state);
    EXPECT_EQ(notices.take(1),
              std::vector<std::string>{notice("INFO", c.title, spam(tr_email("code-resent-to", email)))});
    // The ready time is a point on the app's clock, not a duration: a confirmation at 100 s gives
    // about 160 s. The tolerance covers the time that passes in frames since the answer.
    EXPECT_NEAR(app.world().resource_ref<library::ResendCooldown>().ready_at, now(app) + 60.0F, 0.1F);
    const auto timers = engine::Query<const widgets::CountdownTimer>(app.world(), 0)
                            .with<ui::screen::CodeTimerMarker>()
                            .entities();
    // There must be exactly one timer, so the countdown is renewed without leaving an old one
    // beside it.
    ASSERT_EQ(timers.size(), 1u);
    // About 200 seconds were left after the 100 second frame, so a value near 300 shows a real
    // restart.
    EXPECT_NEAR(app.world().get<widgets::CountdownTimer>(timers.front())->remaining_secs, 300.0F, 0.1F);
  }
}

// Leaving the code step must drop the pending resend, whether the user goes back or the code runs
// out.
TEST_F(SignInAnswersTest, AResendLeftUnansweredByBackOrExpiryIsNotTakenForTheNextSignIn) {
  const std::string email = "ada@gmail.com";
  for (bool expiry : {false, true}) {
    SCOPED_TRACE(expiry ? "code expired" : "back");
    app.go(LoginState::EmailInput);
    in(LoginState::AwaitingCode, email);
    app.form().loading = false;
    // Just past the 60 second wait, so the link can be used, but well within the code's 300
    // seconds.
    app.frame(61.0);
    // The resend waits in the connection's retry: no answer comes for it.
    press_resend(app);
    ASSERT_TRUE(app.form().resend_pending);
    if (expiry) {
      // Setting the remaining time to zero brings on the expiry without running the other four
      // minutes.
      for (auto e : engine::Query<>(app.world(), 0).with<ui::screen::CodeTimerMarker>().entities())
        app.world().get_mut<widgets::CountdownTimer>(e)->remaining_secs = 0.0F;
      app.frames(2);
    } else {
      // Presses the entity whose action is Back, by setting its interaction directly as
      // press_resend does for the link.
      for (auto [e, a] : engine::Query<const ui::screen::LoginAction>(app.world(), 0))
        if (a == ui::screen::LoginAction::Back)
          app.world().get_mut<engine::ui::Interaction>(e)->state = engine::ui::Interaction::Pressed;
      app.frames(2);
    }
    ASSERT_EQ(app.state(), LoginState::EmailInput);
    EXPECT_FALSE(app.form().resend_pending);
    // The next sign-in's answer opens the code form with its own notice.
    in(LoginState::EmailInput, email);
    response::LoginResponse sent;
    sent.ok = true;
    sent.status = 1;
    // With a stale pending flag this answer would count as a resend confirmation: the app would
    // stay on the e-mail form and show the resent text, as the "resent" row above does. Reaching
    // the code step with the first-code notice rules that out.
    ui::signin::testing::answer(app, sent);
    EXPECT_EQ(app.state(), LoginState::AwaitingCode);
    EXPECT_EQ(notices.take(1), std::vector<std::string>{notice("INFO", "dialog-login",
                                                               spam(tr_email("login-code-sent-to", email)))});
  }
}

// Compares change ticks rather than contents, so that idle systems are caught touching these
// resources even when the values end up the same.
TEST_F(SignInAnswersTest, IdleFramesLeaveTheFormAndTheSessionUntouched) {
  for (LoginState state : {LoginState::EmailInput, LoginState::AwaitingCode, LoginState::LoggedIn}) {
    SCOPED_TRACE(static_cast<int>(state));
    app.go(state);
    // Lets the work of entering the state finish before the ticks are recorded; changes made
    // during these frames are allowed.
    app.frames(3);
    auto form = app.world().resource_ticks<library::LoginFormData>()->second;
    auto session = app.world().resource_ticks<library::SessionData>()->second;
    auto toasts = app.world().resource_ticks<widgets::NotificationQueue>()->second;
    app.frames(20);
    EXPECT_EQ(app.world().resource_ticks<library::LoginFormData>()->second, form);
    EXPECT_EQ(app.world().resource_ticks<library::SessionData>()->second, session);
    EXPECT_EQ(app.world().resource_ticks<widgets::NotificationQueue>()->second, toasts);
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::signin
