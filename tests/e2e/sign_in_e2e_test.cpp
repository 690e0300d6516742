// Sign-in in the real executable against the in-process account service: the e-mail form, the
// code form with the keep-session box, the kept session (the 0600 fallback file without a session
// bus, the Secret Service with one), quick access at the next start with the rotated token, and
// no secret anywhere but the store. Clicks and keys go through xdotool at the screen's geometry.
#include "tests/e2e/sign_in_fixture.hpp"

namespace orvix::e2e {
namespace {

TEST_F(SignInTest, WithoutABusTheKeptSessionGoesToTheFileAndQuickAccessResumesIt) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  sign_in_then_resume(
      "file",
      [&](const std::string& token) { return read_file(session_file()).find(token) != std::string::npos; },
      [&](Process& p) {
        EXPECT_EQ(fs::status(session_file()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_NE(p.stderr_text().find(
                      "WARN orvix_launcher::core::session_store: Keyring unavailable, falling back to "
                      "a PLAINTEXT session file"),
                  std::string::npos)
            << p.stderr_text();
      });
}

TEST_F(SignInTest, WithTheSecretServiceTheKeptSessionGoesToTheKeyringOnly) {
  if (!keyring_scenario()) GTEST_SKIP() << "runs inside run-with-keyring unlocked";
  sign_in_then_resume(
      "keyring",
      [&](const std::string& token) {
        return keyring_entry().find(token) != std::string::npos && !fs::exists(session_file());
      },
      [&](Process& p) {
        EXPECT_EQ(p.stderr_text().find("PLAINTEXT"), std::string::npos) << p.stderr_text();
      });
  EXPECT_FALSE(fs::exists(session_file()));
}

TEST_F(SignInTest, ABannedAccountGetsThePenaltyDialogAndOkClosesIt) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  auto p = start("banned");
  submit_password(k_banned, "banned-email-form");
  ASSERT_TRUE(server_->wait_for_connections(1, 20s));
  std::this_thread::sleep_for(1500ms);
  shot("banned-penalty-dialog");
  // The dialog's body covers the background area; after OK that spot is the background again.
  const std::string under_dialog = pixel(640, 420);
  const std::string background = pixel(640, 60);
  EXPECT_NE(under_dialog, background);
  click(k_ok_x, k_ok_y);
  EXPECT_TRUE(wait_until([&] { return pixel(640, 420) == pixel(640, 60); }, 5s)) << pixel(640, 420);
  shot("banned-after-ok");
  ::kill(p->pid(), SIGTERM);
  EXPECT_EQ(p->wait_exit(20s), 0) << p->stderr_text();
  EXPECT_FALSE(fs::exists(session_file()));
  expect_no_secret_outside_store({k_password});
}

TEST_F(SignInTest, AnExpiredTokenAtQuickAccessEndsTheSavedSession) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  const std::string stale = "stale-token-7f3c";
  write_file(session_file(), R"({"refresh_token":")" + stale +
                                 R"(","player_id":1,"nickname":"Player","saved_at":1700000000})");
  fs::permissions(session_file(), fs::perms::owner_read | fs::perms::owner_write);
  auto p = start("expired");
  shot("expired-quick-access");
  click(k_field_x, k_quick_access_y);
  const std::string notice = "Session expired: Your session has expired. Please sign in again.\n";
  ASSERT_TRUE(wait_until([&] { return p->stdout_text().find(notice) != std::string::npos; }, 20s))
      << p->stdout_text() << p->stderr_text();
  std::this_thread::sleep_for(800ms);
  shot("expired-email-form");
  EXPECT_FALSE(fs::exists(session_file()));
  ::kill(p->pid(), SIGTERM);
  EXPECT_EQ(p->wait_exit(20s), 0) << p->stderr_text();
  expect_no_secret_outside_store({stale});
}

}  // namespace
}  // namespace orvix::e2e
