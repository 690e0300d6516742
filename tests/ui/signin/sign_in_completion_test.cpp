// The answers that end a sign-in: the account they leave in `SessionData`, the saved session,
// `SessionReady`, the state, the dialogs and the `Disconnect` that ends the exchange.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sign_in_support.hpp"
#include "src/locale/locale.hpp"
#include "src/session/session_store.hpp"
#include "src/ui/signin/sign_in_completion.hpp"

namespace orvix::launcher::ui::signin {
namespace {

using namespace testing;
using shell::LoginState;
namespace response = net::response;
namespace login_error = net::login_error;

// With the default error code the record carries no token, status or nickname, so a test adds just
// the fields its answer depends on.
net::SignInRecord record(bool ok, std::uint8_t error = login_error::k_none) {
  net::SignInRecord r;
  r.ok = ok;
  r.error_code = error;
  return r;
}
// The two ids differ on purpose (41 and 42), so a completion that swapped them would fail. Passing
// `std::nullopt` as the nickname gives a record without one, which makes the completion fall back
// on the typed e-mail.
net::SignInRecord signed_in(std::string_view token, std::optional<std::string> nickname = "Ada") {
  auto r = record(true);
  r.refresh_token = SecretString(token);
  r.nickname = std::move(nickname);
  r.status_code = "N";
  r.player_id = 41;
  r.public_id = 42;
  return r;
}

// Members are built in the order written and destroyed in reverse, so `data_home` exists before
// the app is created and outlives it. Keep it first.
class SignInCompletionTest : public ::testing::Test {
 protected:
  PrivateDataHome data_home;
  NoticeCapture notices;
  ui::testing::LoginApp app;
  SessionReadyCounter ready;

  // The counter is cumulative: each `read` returns the total so far, not the number since the last
  // call. Reading once here puts it ahead of the answers a test will give.
  void SetUp() override { ready.read(app); }
  // Prepares the form as a submit would have left it. The fields are filled after the state
  // change, so nothing done on entering the state can overwrite them. `loading` and
  // `register_mode` start as true so that a test can tell whether the answer cleared them or left
  // them alone.
  void in(LoginState state, bool keep = false) {
    if (app.state() != state) app.go(state);
    app.form().email = "ada.lovelace@gmail.com";
    app.form().keep_login = keep;
    app.form().loading = true;
    app.form().register_mode = true;
  }
  library::SessionData& session() { return app.world().resource_ref<library::SessionData>(); }
  // Checks for the file itself, not for what the session code would load from it. The optional
  // path is dereferenced unchecked, so it must resolve in the test's data home.
  bool saved_file() {
    return std::filesystem::exists(*session::fallback_session_path(session::k_session_game_id));
  }
  // The server's list of names is shared, hence the lock. It covers everything received so far, so
  // a caller compares with a count taken before the answer.
  std::size_t disconnects() {
    std::size_t n = 0;
    std::lock_guard lock(app.server.mutex);
    for (const auto& name : app.server.names) n += name == "Disconnect";
    return n;
  }
};

TEST_F(SignInCompletionTest, ACodeWithASessionSignsInSavesWhenAskedAndRaisesSessionReady) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keep" : "no keep");
    // Both the session in memory and the one on disk are cleared, because the second pass would
    // otherwise start from the token and account of the first.
    library::clear_session_data(session());
    session::clear_session(session::k_session_game_id);
    in(LoginState::AwaitingCode, keep);
    std::size_t before = disconnects();
    ui::signin::testing::answer(app, response::LoginCodeResult{signed_in(keep ? "rt-kept" : "rt-once")});
    EXPECT_EQ(app.state(), LoginState::LoggedIn);
    EXPECT_EQ(session().refresh_token->view(), keep ? "rt-kept" : "rt-once");
    EXPECT_EQ(session().nickname, "Ada");
    EXPECT_EQ(session().player_id, 41);
    EXPECT_EQ(session().public_id, 42);
    EXPECT_EQ(session().penalty_status, "N");
    EXPECT_EQ(session().persistent, keep);
    EXPECT_FALSE(app.form().loading);
    EXPECT_FALSE(app.form().register_mode);
    EXPECT_EQ(saved_file(), keep);
    // The total runs over both passes: 1 after the first (no keep), 2 after the second. Swapping
    // the order of the loop values would break this line.
    EXPECT_EQ(ready.read(app), keep ? 2u : 1u);
    // The command reaches the server on its own time, so the test waits for it first; counting at
    // once could miss it.
    app.server.wait_for(before + 1);
    EXPECT_EQ(disconnects(), before + 1);
  }
}

TEST_F(SignInCompletionTest, DefaultNicknameIsTheEmailBeforeItsFirstAt) {
  EXPECT_EQ(default_nickname("ada.lovelace@gmail.com"), "ada.lovelace");
  EXPECT_EQ(default_nickname("a@b@c"), "a");
  EXPECT_EQ(default_nickname("no-at"), "no-at");
  in(LoginState::AwaitingCode);
  ui::signin::testing::answer(app, response::LoginCodeResult{signed_in("rt", std::nullopt)});
  EXPECT_EQ(session().nickname, "ada.lovelace");
}

TEST_F(SignInCompletionTest, ABlockedComputerIsSignedInWithoutASession) {
  in(LoginState::AwaitingCode, true);
  auto r = signed_in("rt-blocked");
  // Without a token there is nothing to resume later. That is why no file is written even though
  // `keep` was on, and why `SessionReady` stays silent although the state becomes `LoggedIn`.
  r.refresh_token.reset();
  r.hardware_blocked = true;
  ui::signin::testing::answer(app, response::LoginCodeResult{r});
  EXPECT_EQ(app.state(), LoginState::LoggedIn);
  EXPECT_TRUE(session().blocked);
  EXPECT_FALSE(session().refresh_token);
  EXPECT_EQ(session().player_id, 41);
  EXPECT_FALSE(saved_file());
  EXPECT_EQ(ready.read(app), 0u);
}

TEST_F(SignInCompletionTest, AnAccountUnderReviewAfterACodeOrPasswordOpensTheReviewDialog) {
  // What the connection makes of "account under review" at these steps.
  auto review = record(true);
  // The record is ok and has no token, much like that of a blocked computer. The status and the
  // unset `hardware_blocked` are what set it apart, and here the state must not move to
  // `LoggedIn`.
  review.status_code = "A";
  for (LoginState state : {LoginState::AwaitingCode, LoginState::CreatePassword}) {
    SCOPED_TRACE(static_cast<int>(state));
    in(state);
    // These secrets are filled in only so that their removal can be seen below; empty fields would
    // pass the checks without proving anything.
    app.form().password.assign("Sup3r-Secret!");
    app.form().password_confirm.assign("Sup3r-Secret!");
    app.form().registration_ticket = SecretString("ticket");
    if (state == LoginState::AwaitingCode) {
      ui::signin::testing::answer(app, response::LoginCodeResult{review});
    } else {
      ui::signin::testing::answer(app, response::RegistrationResult{review});
    }
    EXPECT_EQ(app.all<ui::screen::AccountReviewModal>().size(), 1u);
    EXPECT_EQ(app.state(), state);
    EXPECT_FALSE(app.form().loading);
    EXPECT_TRUE(app.form().register_mode) << "the form stays";
    // The flow is over: no secret of it stays in the form.
    EXPECT_TRUE(app.form().password.empty());
    EXPECT_TRUE(app.form().password_confirm.empty());
    EXPECT_FALSE(app.form().registration_ticket);
    EXPECT_EQ(ready.read(app), 0u);
    // The dialog outlives the answer, so without this the second pass would find two of them.
    for (auto e : app.all<ui::screen::AccountReviewModal>()) app.world().despawn_recursive(e);
  }
}

TEST_F(SignInCompletionTest, RefusedCodesAndPasswords) {
  // `registration` picks the response type and `from` the state it arrives in, since the same
  // error can end differently: 3 is titled as an invalid code while awaiting the code, but as a
  // general error while creating the password. An empty `notice` means that none may appear.
  struct Case {
    const char* name;
    bool registration;
    LoginState from;
    net::SignInRecord answer;
    LoginState to;
    std::string notice;
    std::size_t penalty_dialogs;
    std::size_t maintenance_dialogs;
  };
  // Takes the record by value, so each row owns its copy. The rows using it expect the server's
  // text to be shown unchanged, both with no error code and with one that has no text of its own
  // (77).
  auto with_message = [](net::SignInRecord r, std::string m) {
    r.message = std::move(m);
    return r;
  };
  Case cases[] = {
      {"code banned", false, LoginState::AwaitingCode, record(false, 5), LoginState::AwaitingCode, "", 1, 0},
      {"code maintenance", false, LoginState::AwaitingCode, record(false, 12), LoginState::AwaitingCode, "",
       0, 1},
      {"code time over", false, LoginState::AwaitingCode, record(false, 15), LoginState::EmailInput,
       notice("ERROR", "dialog-error", locale::translate("auth-error-password-required")), 0, 0},
      {"code wrong", false, LoginState::AwaitingCode, record(false, 3), LoginState::AwaitingCode,
       notice("ERROR", "code-invalid-title", locale::translate("auth-error-invalid-code")), 0, 0},
      {"code expired text", false, LoginState::AwaitingCode, with_message(record(false), "Code expired"),
       LoginState::AwaitingCode, notice("ERROR", "code-invalid-title", "Code expired"), 0, 0},
      {"registration banned", true, LoginState::AwaitingCode, record(false, 5), LoginState::AwaitingCode, "",
       1, 0},
      {"registration wrong code", true, LoginState::AwaitingCode, record(false, 3), LoginState::AwaitingCode,
       notice("ERROR", "code-invalid-title", locale::translate("auth-error-invalid-code")), 0, 0},
      {"password wrong code", true, LoginState::CreatePassword, record(false, 3), LoginState::CreatePassword,
       notice("ERROR", "dialog-error", locale::translate("auth-error-invalid-code")), 0, 0},
      {"password weak", true, LoginState::CreatePassword, record(false, 14), LoginState::CreatePassword, "",
       0, 0},
      {"password expired", true, LoginState::CreatePassword, record(false, 16), LoginState::EmailInput,
       notice("ERROR", "dialog-error", locale::translate("auth-error-registration-expired")), 0, 0},
      {"password unknown byte", true, LoginState::CreatePassword, with_message(record(false, 77), "Odd"),
       LoginState::CreatePassword, notice("ERROR", "dialog-error", "Odd"), 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Some rows end in `EmailInput`, so each pass first goes back to the state its own row starts
    // from.
    in(c.from);
    app.form().password.assign("Sup3r-Secret!");
    if (c.registration) {
      ui::signin::testing::answer(app, response::RegistrationResult{c.answer});
    } else {
      ui::signin::testing::answer(app, response::LoginCodeResult{c.answer});
    }
    EXPECT_EQ(app.state(), c.to);
    EXPECT_FALSE(app.form().loading);
    EXPECT_EQ(app.all<ui::screen::PenaltyModal>().size(), c.penalty_dialogs);
    EXPECT_EQ(app.all<ui::screen::MaintenanceLoginModal>().size(), c.maintenance_dialogs);
    // A weak password raises no notice: the message belongs to the form and points at the password
    // field, where the user can correct it.
    if (c.answer.error_code == 14) {
      EXPECT_EQ(app.form().validation_message, locale::translate("auth-error-weak-password"));
      EXPECT_TRUE(app.form().message_on_password);
    }
    // An expired registration starts over from the e-mail, so the password typed for it must not
    // linger in the form.
    if (c.answer.error_code == 16) {
      EXPECT_TRUE(app.form().password.empty());
    }
    auto shown = notices.take(c.notice.empty() ? 0 : 1);
    // A row without a notice is compared with an empty list, not with a list holding one empty
    // string.
    EXPECT_EQ(shown, c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
    EXPECT_EQ(ready.read(app), 0u);
    // Dialogs stay open across rows; the first row's penalty dialog would otherwise be counted in
    // the second, which expects none.
    for (auto e : app.all<ui::screen::PenaltyModal>()) app.world().despawn_recursive(e);
    for (auto e : app.all<ui::screen::MaintenanceLoginModal>()) app.world().despawn_recursive(e);
  }
}

TEST_F(SignInCompletionTest, QuickAccessByStatus) {
  // Covers each value the status byte can hold. The counter is an `int` because an 8-bit one would
  // wrap from 255 to 0 and the loop would never end.
  for (int status = 0; status < 256; ++status) {
    SCOPED_TRACE(status);
    // A saved session offered by quick access, and a launch waiting for it.
    library::clear_session_data(session());
    // The session is rebuilt in memory and on disk in each pass, as earlier answers change it:
    // status 0 deletes it and status 1 replaces its token.
    session().refresh_token = SecretString("rt-saved");
    session().nickname = "Ada";
    session().player_id = 41;
    session().persistent = true;
    session().logging_in = true;
    session::save_session(SecretString("rt-saved"), 41, "Ada");
    app.world().insert_resource(library::PendingLaunch{});
    // Statuses that sign in leave the app in `LoggedIn`, so the next pass has to return to the
    // e-mail form.
    if (app.state() != LoginState::EmailInput) app.go(LoginState::EmailInput);

    net::QuickAccessRecord r;
    r.status = static_cast<std::uint8_t>(status);
    // Each answer carries the new token, whatever its status. Finding "rt-saved" afterwards
    // therefore shows that the answer's token was ignored, not that there was none.
    r.refresh_token = SecretString("rt-rotated");
    r.nickname = "Ada";
    r.player_id = 41;
    // Only status 1 comes with a complete record, which leaves 7 to 255 for the last branch below.
    r.valid = status == 1;
    ui::signin::testing::answer(app, response::QuickAccessResult{r});

    bool expired = status == 0 || status == 2 || status == 4;
    bool kept_account = status == 3 || status == 5;
    EXPECT_FALSE(session().logging_in);
    // Acceptance raises SessionReady, with which the library takes the pending launch (here it
    // starts nothing: no game is installed); every other answer drops it.
    EXPECT_FALSE(app.world().has_resource<library::PendingLaunch>());
    if (status == 1) {
      EXPECT_EQ(app.state(), LoginState::LoggedIn);
      EXPECT_EQ(session().refresh_token->view(), "rt-rotated");
      // The new token must reach the disk as well, or the next start would offer the old one.
      EXPECT_EQ(session::load_fallback_session(session::k_session_game_id)->refresh_token.view(),
                "rt-rotated");
      EXPECT_EQ(ready.read(app), 1u);
      // The count is cumulative, so it is set back to zero for the later statuses, which expect no
      // `SessionReady`.
      ready.count = 0;
    } else {
      EXPECT_EQ(ready.read(app), 0u);
    }
    if (expired) {
      EXPECT_EQ(app.state(), LoginState::EmailInput);
      // An ended session is removed from memory and disk alike; a file left behind would offer the
      // dead token again.
      EXPECT_FALSE(session().refresh_token);
      EXPECT_FALSE(saved_file());
      auto shown = notices.take(1);
      EXPECT_EQ(
          shown,
          (std::vector<std::string>{
              status == 4
                  ? notice("ERROR", "session-ended-title", locale::translate("session-connected-elsewhere"))
                  : notice("ERROR", "session-expired-title", locale::translate("session-expired"))}));
    } else if (kept_account) {
      EXPECT_EQ(app.state(), LoginState::LoggedIn);
      EXPECT_EQ(session().refresh_token->view(), "rt-saved");
      // The launch was waiting, so the reason is shown.
      EXPECT_EQ(app.all<ui::screen::PenaltyModal>().size() + app.all<ui::screen::AccountReviewModal>().size(),
                1u);
    } else if (status == 6) {
      // Maintenance says nothing about the account, so the saved token has to survive it.
      EXPECT_EQ(app.all<ui::screen::MaintenanceLoginModal>().size(), 1u);
      EXPECT_EQ(session().refresh_token->view(), "rt-saved");
    } else if (status != 1) {
      // Accepted without the whole record: nothing changes but the launch and the exchange.
      EXPECT_EQ(app.state(), LoginState::EmailInput);
      EXPECT_EQ(session().refresh_token->view(), "rt-saved");
    }
    // Statuses 3, 5 and 6 follow each other closely, and a dialog left open would be counted in
    // the next pass.
    for (auto e : app.all<ui::screen::PenaltyModal>()) app.world().despawn_recursive(e);
    for (auto e : app.all<ui::screen::AccountReviewModal>()) app.world().despawn_recursive(e);
    for (auto e : app.all<ui::screen::MaintenanceLoginModal>()) app.world().despawn_recursive(e);
  }
  // Each expired status took its own notice inside the loop, so anything found here came from an
  // answer that should have stayed quiet.
  EXPECT_TRUE(notices.settled().empty());
}

TEST_F(SignInCompletionTest, BannedQuickAccessWithoutAWaitingLaunchSignsInSilently) {
  session().refresh_token = SecretString("rt");
  session().nickname = "Ada";
  net::QuickAccessRecord r;
  // The same status opens a dialog in the test above. The only difference that matters is that no
  // `PendingLaunch` has been inserted here.
  r.status = 3;
  ui::signin::testing::answer(app, response::QuickAccessResult{r});
  EXPECT_EQ(app.state(), LoginState::LoggedIn);
  EXPECT_EQ(app.all<ui::screen::PenaltyModal>().size(), 0u);
}

TEST_F(SignInCompletionTest, TwoSignInsInOneFrameKeepTheSecondToken) {
  in(LoginState::AwaitingCode);
  // Both answers are handed over in one call so that they are handled together. The later token
  // wins, yet each sign-in still raises its own `SessionReady`, hence the count of 2.
  std::vector<net::AuthNetworkResponse> both;
  both.push_back(response::LoginCodeResult{signed_in("rt-first")});
  both.push_back(response::LoginCodeResult{signed_in("rt-second")});
  ui::signin::testing::answer(app, std::move(both));
  EXPECT_EQ(session().refresh_token->view(), "rt-second");
  EXPECT_EQ(ready.read(app), 2u);
}

TEST_F(SignInCompletionTest, APublicIdStaysWhenTheRecordHasNoneAndPersistenceOnlyTurnsOn) {
  session().public_id = 7;
  session().persistent = true;
  in(LoginState::AwaitingCode, false);
  auto r = signed_in("rt");
  // Removes the 42 set by `signed_in`, so the 7 already in the session has to remain. `persistent`
  // likewise stays true although this sign-in did not ask to be kept.
  r.public_id.reset();
  ui::signin::testing::answer(app, response::LoginCodeResult{r});
  EXPECT_EQ(session().public_id, 7);
  EXPECT_TRUE(session().persistent);
}

}  // namespace
}  // namespace orvix::launcher::ui::signin
