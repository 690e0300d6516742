// Sign-in in the real executable against the in-process account service: the e-mail form, the
// code form with the keep-session box, the kept session (the 0600 fallback file without a session
// bus, the Secret Service with one), quick access at the next start with the rotated token; a
// registration through the terms (served at the dev build's document address), its code and a
// new password; a password reset; the review, penalty and maintenance dialogs; and no secret
// anywhere but the store. Clicks and keys go through xdotool at the screen's geometry.
#include "https_service.hpp"
#include "loopback_netns.hpp"
#include "src/shell/notify.hpp"
#include "tests/e2e/sign_in_fixture.hpp"

namespace orvix::e2e {
namespace {

using launcher::shell::notice_line;
using launcher::shell::NoticeLevel;

// sign_in_then_resume polls the first lambda with two tokens, the one from the sign-in and the
// rotated one after quick access. The second lambda runs once, while the first launcher is still
// alive.
TEST_F(SignInTest, WithoutABusTheKeptSessionGoesToTheFileAndQuickAccessResumesIt) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  sign_in_then_resume(
      "file",
      [&](const std::string& token) { return read_file(session_file()).find(token) != std::string::npos; },
      [&](Process& p) {
        // The mask keeps all permission bits, so equality means exactly 0600: one extra group or
        // other bit, as in 0640, fails the check.
        EXPECT_EQ(fs::status(session_file()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_NE(p.stderr_text().find(
                      "WARN orvix_launcher::core::session_store: Keyring unavailable, falling back to "
                      "a PLAINTEXT session file"),
                  std::string::npos)
            << p.stderr_text();
      });
}

// Runs under the opposite condition to the file test above, so one environment executes one of the
// two and skips the other.
TEST_F(SignInTest, WithTheSecretServiceTheKeptSessionGoesToTheKeyringOnly) {
  if (!keyring_scenario()) GTEST_SKIP() << "runs inside run-with-keyring unlocked";
  sign_in_then_resume(
      "keyring",
      [&](const std::string& token) {
        // Both halves must hold at the same poll. A launcher that wrote the token to the keyring
        // and also to the file would never satisfy it, and the wait would time out.
        return keyring_entry().find(token) != std::string::npos && !fs::exists(session_file());
      },
      [&](Process& p) {
        EXPECT_EQ(p.stderr_text().find("PLAINTEXT"), std::string::npos) << p.stderr_text();
      });
  // By now the second launcher has rotated the token and exited, so this also catches a file
  // written during the resume or at shutdown.
  EXPECT_FALSE(fs::exists(session_file()));
}

TEST_F(SignInTest, ABannedAccountGetsThePenaltyDialogAndOkClosesIt) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  auto p = start("banned");
  // submit_password types k_password, which the fixture also gave this account, so the credentials
  // match and the ban is what decides the outcome.
  submit_password(k_banned, "banned-email-form");
  ASSERT_TRUE(server_->wait_for_connections(1, 20s));
  // The dialog's body covers the background area; after OK that spot is the background again.
  ASSERT_TRUE(wait_until([&] { return pixel(640, 420) != pixel(640, 60); }, 10s)) << p->stderr_text();
  // shot returns at once unless ORVIX_E2E_SHOTS is set, so the steps around it must not count on
  // the time it takes.
  shot("banned-penalty-dialog");
  click(k_ok_x, k_ok_y);
  EXPECT_TRUE(wait_until([&] { return pixel(640, 420) == pixel(640, 60); }, 5s)) << pixel(640, 420);
  shot("banned-after-ok");
  ::kill(p->pid(), SIGTERM);
  EXPECT_EQ(p->wait_exit(20s), 0) << p->stderr_text();
  EXPECT_FALSE(fs::exists(session_file()));
  expect_no_secret_outside_store({k_password});
}

// The session file is written before start, because the launcher chooses between quick access and
// the e-mail form during its initial load. The fixture's accounts begin without a refresh token,
// so the service knows nothing of the one planted here.
TEST_F(SignInTest, AnExpiredTokenAtQuickAccessEndsTheSavedSession) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  const std::string stale = "stale-token-7f3c";
  write_file(session_file(), R"({"refresh_token":")" + stale +
                                 R"(","player_id":1,"nickname":"Player","saved_at":1700000000})");
  // The planted file gets the same 0600 mode that the launcher's own file is expected to have.
  fs::permissions(session_file(), fs::perms::owner_read | fs::perms::owner_write);
  auto p = start("expired");
  shot("expired-quick-access");
  click(k_field_x, k_quick_access_y);
  const std::string notice = "Session expired: Your session has expired. Please sign in again.\n";
  // The notice is searched for as a substring of everything printed so far, so other output before
  // or after it does not matter.
  ASSERT_TRUE(wait_until([&] { return p->stdout_text().find(notice) != std::string::npos; }, 20s))
      << p->stdout_text() << p->stderr_text();
  EXPECT_TRUE(wait_until([&] { return email_field_shown(); }, 10s));
  shot("expired-email-form");
  // Refusing the token is not enough: the launcher must also delete the file, or the next start
  // would offer the dead session again.
  EXPECT_FALSE(fs::exists(session_file()));
  ::kill(p->pid(), SIGTERM);
  EXPECT_EQ(p->wait_exit(20s), 0) << p->stderr_text();
  // The walk skips the session file by its path, so the token is looked for in the captured output
  // and the other files under the test's folders.
  expect_no_secret_outside_store({stale});
}

// One legal document as the document service serves it: numbered sections of two paragraphs,
// long enough together to need scrolling.
std::string legal_document(const std::string& title, const std::vector<std::string>& headings) {
  // The separator goes in front of every section but the first, which is recognised by the string
  // still being empty. Two headings give two objects with one comma between them, and no headings
  // give an empty array.
  std::string sections;
  for (const auto& heading : headings) {
    if (!sections.empty()) sections += ',';
    // Title and headings are pasted in without JSON escaping, so callers must pass text free of
    // quotes and backslashes.
    sections += R"({"heading":")" + heading + R"(","paragraphs":["Ao usar o Vantorel, você concorda com as )"
                R"(regras desta seção, que valem para toda conta criada pelo launcher.","Podemos mudar este texto; )"
                R"(avisaremos por e-mail antes que a mudança entre em vigor."]})";
  }
  return R"({"version":3,"title":")" + title + R"(","sections":[)" + sections + "]}";
}

// The documents must be in place and the saved language replaced before start, since SetUp saved
// English. From there each step waits on the service's state first and on the screen second, so a
// failure tells whether the request or the drawing went wrong.
TEST_F(SignInTest, ARegistrationAcceptsTheTermsThenTheCodeAndRefusesAWeakPasswordBeforeTheStrongOne) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  // A non-empty string is the reason the fixed address cannot be used here, and it becomes the
  // skip message.
  if (const std::string refusal = orvix::testing::fixed_address_refusal(); !refusal.empty()) GTEST_SKIP() << refusal;
  // Brazilian Portuguese, whose code the launcher must send in lower case: the documents exist
  // only under that code, so a request for "pt-BR" finds none.
  write_file(home_ / ".config" / "Orvix" / "language", "pt-BR");
  orvix::testing::HttpsService::Options options;
  // The port is fixed because the launcher looks for the documents at a set address; a free port
  // picked at run time would never be asked.
  options.port = 5101;
  orvix::testing::HttpsService documents(options);
  // The language is part of the stored name here, after a dot, while the launcher sends it as the
  // lang query, as the targets compared below show.
  documents.put("/v1/legal/vantorel/terms.pt-br",
                legal_document("Termos de Uso", {"Escopo", "Conta", "Conduta", "Compras", "Encerramento"}));
  documents.put("/v1/legal/vantorel/privacy.pt-br",
                legal_document("Política de Privacidade", {"Dados coletados", "Uso dos dados", "Seus direitos"}));
  const std::string email = "newcomer@gmail.com";
  const std::string weak = "password123";
  const std::string strong = "Copper-Meadow-58";

  auto p = start("register");
  // The link switches the e-mail form to registration, whose submit button stands higher (393
  // against 499) because there is no password to enter yet.
  click(k_field_x, k_mode_link_y);
  click(k_field_x, k_email_y);
  type(email);
  shot("register-email-form");
  click(k_field_x, k_register_submit_y);
  // Privacy is the second document requested, so once it has been counted the terms request is in
  // the list too.
  ASSERT_TRUE(wait_until([&] { return documents.request_count("/v1/legal/vantorel/privacy") == 1; }, 10s))
      << p->stderr_text();
  ASSERT_TRUE(wait_until([&] { return dialog_shown(); }, 10s)) << p->stderr_text();
  shot("register-terms");
  // Other requests to the same service are left out, so the comparison below checks only the legal
  // documents, including their order and that neither was fetched twice.
  std::vector<std::string> legal;
  for (const auto& target : documents.request_targets())
    if (target.starts_with("/v1/legal/")) legal.push_back(target);
  EXPECT_EQ(legal, (std::vector<std::string>{"/v1/legal/vantorel/terms?lang=pt-br",
                                             "/v1/legal/vantorel/privacy?lang=pt-br"}));
  wheel_down(k_terms_text_x, k_terms_text_y, 40);
  shot("register-terms-end");
  click(k_terms_accept_x, k_terms_accept_y);
  shot("register-terms-ticked");
  click(k_terms_register_x, k_terms_register_y);
  ASSERT_TRUE(wait_until([&] { return state_->pending_code(email).has_value(); }, 20s)) << p->stderr_text();
  // The code is copied now because the service drops it once it is accepted, which is what the
  // wait after the submit looks for.
  const std::string code = *state_->pending_code(email);
  ASSERT_TRUE(wait_until([&] { return code_cells_shown(k_first_cell_y); }, 10s)) << p->stderr_text();
  shot("register-code-form");
  click(k_first_cell_x, k_first_cell_y);
  type(code);
  click(k_field_x, k_code_submit_y);
  ASSERT_TRUE(wait_until([&] { return !state_->pending_code(email).has_value(); }, 20s)) << p->stderr_text();
  ASSERT_TRUE(wait_until([&] { return field_shown(k_new_password_y); }, 10s)) << p->stderr_text();
  shot("register-create-password");

  // A common password is refused at its field, with the policy's message above it, before
  // anything is sent.
  click(k_field_x, k_new_password_y);
  type(weak);
  click(k_field_x, k_confirm_y);
  type(weak);
  // The reference colour is taken after both fields are filled and before the submit, so the
  // message is the change the wait below detects.
  const std::string without_message = pixel(k_field_x, k_password_message_y);
  click(k_field_x, k_create_submit_y);
  EXPECT_TRUE(wait_until([&] { return pixel(k_field_x, k_password_message_y) != without_message; }, 5s));
  shot("register-weak-password");
  // retype selects the whole text first; plain typing would add the strong password to the weak
  // one.
  retype(k_field_x, k_new_password_y, strong);
  retype(k_field_x, k_confirm_y, strong);
  shot("register-strong-password");
  click(k_field_x, k_create_submit_y);
  ASSERT_TRUE(wait_until(
      [&] {
        // The account does not exist until the registration completes, so it is tested before its
        // token is read. A token that is set means the launcher was signed in as well.
        const auto account = state_->account(email);
        return account && !account->refresh_token.empty();
      },
      20s))
      << p->stderr_text();
  EXPECT_EQ(state_->account(email)->password, strong);
  ASSERT_TRUE(server_->wait_for_connections(1, 10s));
  EXPECT_TRUE(wait_until([&] { return account_panel_shown(); }, 10s)) << p->stderr_text();
  shot("register-account-panel");
  stop(*p);
  // Counted after stop, because requests_sent sees only connections that have ended. A weak
  // password that had been sent would make this 2.
  EXPECT_EQ(requests_sent<protocol::client::CompleteRegistration>(), 1u);
  // Tickets and tokens all come from the fixture's maker: none may show outside the store.
  expect_no_secret_outside_store({weak, strong, code, "rt-token-"});
}

// Checks the reset from both sides: the service's stored password, and then a sign-in in the same
// run where the old password fails and the new one works.
TEST_F(SignInTest, APasswordResetPutsTheNewPasswordInForceAndRetiresTheOldOne) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  const std::string fresh = "Harbour-Violet-27";
  auto p = start("reset");
  click(k_field_x, k_email_y);
  type(k_email);
  click(k_forgot_x, k_forgot_y);
  ASSERT_TRUE(wait_until([&] { return state_->pending_code(k_email).has_value(); }, 20s)) << p->stderr_text();
  ASSERT_TRUE(wait_until([&] { return code_cells_shown(k_reset_cell_y); }, 10s)) << p->stderr_text();
  shot("reset-form");
  click(k_first_cell_x, k_reset_cell_y);
  type(*state_->pending_code(k_email));
  click(k_field_x, k_reset_new_y);
  type(fresh);
  click(k_field_x, k_reset_confirm_y);
  type(fresh);
  shot("reset-form-filled");
  // Return is pressed with the focus in the confirm field, so this also covers submitting the form
  // from the keyboard.
  key("Return");
  // The expected line is built with the launcher's own notice_line, so its level and layout follow
  // the real format.
  const std::string done = notice_line(
      "Change password", "Your password was changed. Sign in with your new password.", NoticeLevel::Info);
  ASSERT_TRUE(wait_until([&] { return printed(*p, done); }, 20s)) << p->stdout_text() << p->stderr_text();
  EXPECT_EQ(state_->account(k_email)->password, fresh);
  ASSERT_TRUE(wait_until([&] { return email_field_shown(); }, 10s)) << p->stderr_text();
  shot("reset-done-email-form");

  // The old password is refused; the new one goes on to the code and the account panel.
  submit_password(k_email, "reset-old-password");
  const std::string refused = notice_line("Error", "Incorrect e-mail or password.", NoticeLevel::Error);
  ASSERT_TRUE(wait_until([&] { return printed(*p, refused); }, 20s)) << p->stdout_text() << p->stderr_text();
  // The reset has spent its own code, so a pending one here would mean that the old password had
  // started a sign-in.
  EXPECT_FALSE(state_->pending_code(k_email).has_value());
  // Only the password is replaced; the e-mail typed for the refused attempt is still in its field.
  retype(k_field_x, k_password_y, fresh);
  shot("reset-new-password");
  click(k_field_x, k_submit_y);
  ASSERT_TRUE(wait_until([&] { return state_->pending_code(k_email).has_value(); }, 20s))
      << p->stdout_text() << p->stderr_text();
  ASSERT_TRUE(wait_until([&] { return code_cells_shown(k_first_cell_y); }, 10s)) << p->stderr_text();
  click(k_first_cell_x, k_first_cell_y);
  type(k_code);
  click(k_field_x, k_code_submit_y);
  ASSERT_TRUE(wait_until([&] { return !account_token().empty(); }, 20s)) << p->stderr_text();
  EXPECT_TRUE(wait_until([&] { return account_panel_shown(); }, 10s)) << p->stderr_text();
  shot("reset-account-panel");
  const std::string token = account_token();
  stop(*p);
  expect_no_secret_outside_store({k_password, fresh, k_code, token});
}

TEST_F(SignInTest, UnderReviewAtThePasswordTheDialogLeavesTheFormAsItWas) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  const std::string email = k_review_email;
  // start_under_review adds the account before the launcher starts, and has already submitted the
  // e-mail and password when it returns.
  auto p = start_under_review(orvix::testing::SignInStep::Password, "review-password");
  ASSERT_TRUE(wait_until([&] { return dialog_shown(); }, 20s)) << p->stderr_text();
  shot("review-password-dialog");
  dismiss_dialog(k_review_ok_y);
  shot("review-password-after-ok");
  // The same e-mail and password are still there: a second press sends them again.
  const std::string submitted = "Login submitted to vantorel with email: " + email;
  EXPECT_EQ(count_logged(*p, submitted), 1u);
  click(k_field_x, k_submit_y);
  // The count alone would pass before the answer arrives, and the dialog alone would not show that
  // a new request was made. The logged line contains the e-mail, so reaching 2 without retyping
  // shows that the field kept it.
  EXPECT_TRUE(wait_until([&] { return count_logged(*p, submitted) == 2 && dialog_shown(); }, 20s))
      << p->stderr_text();
  stop(*p);
  // The review stops the sign-in at the password step, so even two attempts must leave no code
  // issued.
  EXPECT_FALSE(state_->pending_code(email).has_value());
  expect_no_secret_outside_store({k_password});
}

TEST_F(SignInTest, UnderReviewAtTheCodeTheDialogLeavesTheCodeFormAsItWas) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  const std::string email = k_review_email;
  auto p = start_under_review(orvix::testing::SignInStep::Code, "review-code");
  // Under review from the code step on, the account still passes the password step, so a code is
  // issued as usual.
  ASSERT_TRUE(wait_until([&] { return state_->pending_code(email).has_value(); }, 20s)) << p->stderr_text();
  ASSERT_TRUE(wait_until([&] { return code_cells_shown(k_first_cell_y); }, 10s)) << p->stderr_text();
  click(k_first_cell_x, k_first_cell_y);
  type(k_code);
  click(k_field_x, k_code_submit_y);
  ASSERT_TRUE(wait_until([&] { return dialog_shown(); }, 20s)) << p->stderr_text();
  shot("review-code-dialog");
  // The right code was entered, yet no token may be granted while the account is under review.
  EXPECT_TRUE(state_->account(email)->refresh_token.empty());
  dismiss_dialog(k_review_ok_y);
  shot("review-code-after-ok");
  // Still the code form with its six digits: a second press sends the code again, which the
  // service has spent by now.
  EXPECT_EQ(count_logged(*p, "Code submitted"), 1u);
  click(k_field_x, k_code_submit_y);
  const std::string spent = notice_line("Invalid code", "Invalid or expired code", NoticeLevel::Error);
  // The refusal of the code, rather than a complaint about empty cells, shows that the digits were
  // still in the form and were sent.
  EXPECT_TRUE(wait_until([&] { return printed(*p, spent); }, 20s)) << p->stdout_text() << p->stderr_text();
  EXPECT_EQ(count_logged(*p, "Code submitted"), 2u);
  stop(*p);
  expect_no_secret_outside_store({k_password, k_code});
}

TEST_F(SignInTest, InMaintenanceTheSignInShowsTheDefaultMaintenanceText) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  // Set before the launcher starts, so its first sign-in already meets maintenance. The account
  // itself is valid, which leaves the flag as the cause of the dialog.
  state_->set_maintenance(true);
  auto p = start("maintenance");
  submit_password(k_email, "maintenance-email-form");
  ASSERT_TRUE(wait_until([&] { return dialog_shown(); }, 20s)) << p->stderr_text();
  shot("maintenance-dialog");
  // This dialog's OK is 19 pixels higher than the review dialog's (422 against 441), so each needs
  // its own click height.
  dismiss_dialog(k_maintenance_ok_y);
  stop(*p);
  EXPECT_FALSE(state_->pending_code(k_email).has_value());
  expect_no_secret_outside_store({k_password});
}

}  // namespace
}  // namespace orvix::e2e
