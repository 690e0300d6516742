// What the real executable does with what it finds at start and on the way to the server: an
// unreachable server (the retry toast, then the retried sign-in once the server listens), a
// session saved under the game's former key (moved over, or kept when it cannot be), a logout
// slot left by the game client (the penalty dialog at once, the saved session gone), and a game
// client holding its lock (sign-in and registration refused before anything is sent). After each
// run no secret is anywhere but the store.
#include <signal.h>

#include <string_view>
#include <variant>

#include "build_paths.hpp"
#include "orvix/protocol/message_codec.hpp"
#include "tests/e2e/sign_in_fixture.hpp"

namespace orvix::e2e {
namespace {

namespace client = orvix::protocol::client;

constexpr std::string_view k_migrated = "INFO orvix_launcher::ui::login: Session migrated from van-torel to vantorel";
constexpr std::string_view k_blocked =
    "INFO orvix_launcher::ui::login::systems: Login blocked: a game client is running on this computer";
constexpr std::string_view k_blocked_notice =
    "[INFO] Game open: Close the game before signing in with another account. Only one account can play per "
    "computer.\n";
constexpr std::string_view k_expired_notice = "Session expired: Your session has expired. Please sign in again.\n";

// The e-mail form's mode link, and the registration form's e-mail field and submit button
// (found on the screenshots of the two forms).
constexpr int k_mode_link_y = 586;
constexpr int k_register_email_y = 322;
constexpr int k_register_submit_y = 393;
// A point inside the retry toast.
constexpr int k_toast_x = 450;
constexpr int k_toast_y = 345;

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string session_json(const std::string& token) {
  return R"({"refresh_token":")" + token + R"(","player_id":1,"nickname":"Player","saved_at":1700000000})";
}

class SignInStartTest : public SignInTest {
 protected:
  fs::path legacy_file() const { return home_ / ".config" / "orvix-launcher" / "session-van-torel.json"; }
  fs::path lock_file() const { return data_ / "Orvix" / "locks" / "vantorel-client.lock"; }
  fs::path logout_slot() const { return data_ / "Orvix" / "handoff" / "logout_vantorel.json"; }

  static void write_owner_only(const fs::path& path, const std::string& text) {
    write_file(path, text);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  }

  // The Secret Service entry of `game` ("vantorel" or the legacy "van-torel"), empty when none.
  static std::string entry(const std::string& game) {
    std::string out;
    if (run_command("secret-tool lookup xdg:schema org.orvix.launcher.Session game " + game, &out) != 0) return {};
    return out;
  }
  static bool store_entry(const std::string& game, const std::string& secret) {
    return run_command("printf '%s' '" + secret + "' | secret-tool store --label='Orvix launcher session (" + game +
                       ")' xdg:schema org.orvix.launcher.Session game " + game) == 0;
  }

  void stop(Process& p) {
    ::kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.wait_exit(20s), 0) << p.stderr_text();
  }

  // Every request the launcher sent to the fixture, once the launcher has gone (an open
  // connection is recorded when it ends).
  std::vector<protocol::ClientMessage> requests_sent() {
    server_->stop();
    std::vector<protocol::ClientMessage> out;
    for (const auto& connection : server_->connections()) {
      for (const auto& frame : connection.frames) {
        auto message = protocol::decode_client_payload({frame.data(), frame.size()});
        EXPECT_TRUE(message.has_value()) << "an undecodable frame of " << frame.size() << " bytes";
        if (message) out.push_back(std::move(*message));
      }
    }
    return out;
  }
};

bool is_sign_in_request(const protocol::ClientMessage& m) {
  return std::holds_alternative<client::LoginWithPassword>(m) || std::holds_alternative<client::VerifyLoginCode>(m) ||
         std::holds_alternative<client::RequestRegistrationCode>(m) ||
         std::holds_alternative<client::VerifyRegistrationCode>(m) ||
         std::holds_alternative<client::CompleteRegistration>(m) || std::holds_alternative<client::RefreshSession>(m) ||
         std::holds_alternative<client::ResendLoginCode>(m) || std::holds_alternative<client::RequestPasswordReset>(m) ||
         std::holds_alternative<client::CompletePasswordReset>(m);
}

TEST_F(SignInStartTest, AClosedPortShowsTheRetryToastAndTheRetryReachesTheCodeFormOnceTheServerListens) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  launcher_port_ = orvix::testing::closed_port();
  auto p = start("closed-port");
  submit_password(k_email, "closed-port-email-form");
  ASSERT_TRUE(wait_until(
      [&] {
        return p->stderr_text().find(
                   "WARN orvix_launcher::ui::login::systems: Server unreachable, retrying in 15 s: ") !=
               std::string::npos;
      },
      20s))
      << p->stderr_text();
  // The toast lies over the background area, which is plain here.
  EXPECT_TRUE(wait_until([&] { return pixel(k_toast_x, k_toast_y) != pixel(k_toast_x, 60); }, 10s));
  shot("closed-port-toast");

  orvix::testing::GameServer::Options options;
  options.port = *launcher_port_;
  options.concurrent_connections = 4;
  server_ = std::make_unique<orvix::testing::GameServer>(options);
  server_->set_responder(orvix::testing::accounts_responder(state_));
  // The connection task waits 15 s after the refusal, then sends the pending sign-in again.
  ASSERT_TRUE(wait_until([&] { return state_->pending_code(k_email).has_value(); }, 25s)) << p->stderr_text();
  ASSERT_TRUE(wait_until([&] { return p->stdout_text().find("[INFO] Sign in: ") != std::string::npos; }, 10s))
      << p->stdout_text();
  EXPECT_TRUE(wait_until([&] { return code_cells_shown(k_first_cell_y); }, 10s)) << p->stderr_text();
  shot("closed-port-code-form");
  EXPECT_EQ(p->stderr_text().find("Network error"), std::string::npos) << p->stderr_text();
  stop(*p);
  expect_no_secret_outside_store({k_password, k_code});
}

TEST_F(SignInStartTest, WithoutABusALegacyFileMovesToTheCurrentFileWithOneInfoLine) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  const std::string token = "legacy-token-5d2a";
  write_owner_only(legacy_file(), session_json(token));
  auto p = start("legacy-file");
  ASSERT_TRUE(wait_until([&] { return count(p->stderr_text(), k_migrated) == 1; }, 10s)) << p->stderr_text();
  shot("legacy-file-quick-access");
  EXPECT_FALSE(fs::exists(legacy_file()));
  const std::string moved = read_file(session_file());
  EXPECT_NE(moved.find(R"({"refresh_token":")" + token + R"(","player_id":1,"nickname":"Player","saved_at":)"),
            std::string::npos)
      << moved;
  EXPECT_EQ(fs::status(session_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  stop(*p);
  EXPECT_EQ(count(p->stderr_text(), k_migrated), 1U) << p->stderr_text();
  expect_no_secret_outside_store({token});
}

TEST_F(SignInStartTest, WithTheSecretServiceALegacyEntryOrFileMovesToTheCurrentEntryWithOneInfoLine) {
  if (!keyring_scenario()) GTEST_SKIP() << "runs inside run-with-keyring unlocked";
  struct Case {
    const char* name;
    bool legacy_in_keyring;
  };
  for (const Case& c : {Case{"legacy-entry", true}, Case{"legacy-file", false}}) {
    SCOPED_TRACE(c.name);
    const std::string token = std::string("legacy-token-") + c.name + "-8c1e";
    if (c.legacy_in_keyring) {
      ASSERT_TRUE(store_entry("van-torel", session_json(token)));
    } else {
      write_owner_only(legacy_file(), session_json(token));
    }
    auto p = start(c.name);
    ASSERT_TRUE(wait_until([&] { return count(p->stderr_text(), k_migrated) == 1; }, 10s)) << p->stderr_text();
    shot(std::string("keyring-") + c.name + "-quick-access");
    EXPECT_NE(entry("vantorel").find(R"({"refresh_token":")" + token + R"(","player_id":1,"nickname":"Player",)"),
              std::string::npos);
    EXPECT_EQ(entry("van-torel"), "");
    EXPECT_FALSE(fs::exists(legacy_file()));
    EXPECT_FALSE(fs::exists(session_file()));
    stop(*p);
    EXPECT_EQ(count(p->stderr_text(), k_migrated), 1U) << p->stderr_text();
    EXPECT_EQ(p->stderr_text().find("PLAINTEXT"), std::string::npos) << p->stderr_text();
    expect_no_secret_outside_store({token});
    run_command("secret-tool clear xdg:schema org.orvix.launcher.Session game vantorel");
  }
}

TEST_F(SignInStartTest, WithoutABusAndAFolderWhereTheCurrentFileGoesTheLegacyFileStaysUntilTheSessionEnds) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  const std::string token = "legacy-token-stays-41b7";
  write_owner_only(legacy_file(), session_json(token));
  fs::create_directories(session_file());
  auto p = start("legacy-kept");
  ASSERT_TRUE(wait_until(
      [&] {
        return p->stderr_text().find("WARN orvix_launcher::core::session_store: Failed to write fallback session file: ") !=
               std::string::npos;
      },
      10s))
      << p->stderr_text();
  // The session works for this run from memory: quick access is offered.
  shot("legacy-kept-quick-access");
  EXPECT_EQ(count(p->stderr_text(), "Session migrated"), 0U) << p->stderr_text();
  EXPECT_EQ(read_file(legacy_file()), session_json(token));
  EXPECT_TRUE(fs::is_directory(session_file()));

  // The server no longer knows the token: the session ends, and with it the copy left behind,
  // which would otherwise offer the dead session again at the next start.
  click(k_field_x, k_quick_access_y);
  ASSERT_TRUE(wait_until([&] { return p->stdout_text().find(k_expired_notice) != std::string::npos; }, 20s))
      << p->stdout_text() << p->stderr_text();
  EXPECT_TRUE(wait_until([&] { return !fs::exists(legacy_file()); }, 5s));
  EXPECT_TRUE(wait_until([&] { return email_field_shown(); }, 10s));
  shot("legacy-kept-expired-email-form");
  stop(*p);
  EXPECT_EQ(count(p->stderr_text(), "Session migrated"), 0U) << p->stderr_text();
  expect_no_secret_outside_store({token});
}

TEST_F(SignInStartTest, ALogoutSlotWithABanNoticeOpensThePenaltyDialogAtOnceAndRemovesTheSavedSession) {
  const std::string token = "slot-token-93aa";
  if (keyring_scenario()) {
    ASSERT_TRUE(store_entry("vantorel", session_json(token)));
  } else {
    write_owner_only(session_file(), session_json(token));
  }
  fs::create_directories(logout_slot().parent_path());
  fs::copy_file(orvix::testing::source_dir() / "tests" / "fixtures" / "session_records" / "ban_notice.json",
                logout_slot());
  auto p = start(keyring_scenario() ? "slot-keyring" : "slot-file");
  // Nothing was clicked: the dialog came with the screen, over the e-mail form (no quick
  // access), and the slot and the saved session are gone.
  ASSERT_TRUE(wait_until([&] { return pixel(640, 420) != pixel(640, 60); }, 10s)) << p->stderr_text();
  shot(keyring_scenario() ? "slot-keyring-penalty-dialog" : "slot-file-penalty-dialog");
  EXPECT_FALSE(fs::exists(logout_slot()));
  EXPECT_FALSE(fs::exists(session_file()));
  if (keyring_scenario()) {
    EXPECT_EQ(entry("vantorel"), "");
  }
  click(k_ok_x, k_ok_y);
  EXPECT_TRUE(wait_until([&] { return pixel(640, 420) == pixel(640, 60); }, 5s)) << pixel(640, 420);
  shot(keyring_scenario() ? "slot-keyring-after-ok" : "slot-file-after-ok");
  stop(*p);
  expect_no_secret_outside_store({token});
}

TEST_F(SignInStartTest, WithTheGameClientsLockHeldSignInAndRegistrationAreRefusedAndNothingIsSent) {
  if (keyring_scenario()) GTEST_SKIP() << "runs without a session bus";
  fs::create_directories(lock_file().parent_path());
  // `-o`: the lock stays with flock itself, so ending flock frees it at once.
  Process holder("/usr/bin/flock", {"-o", lock_file().string(), "/bin/sleep", "60"}, {{"PATH", "/usr/bin:/bin"}},
                 root_ / "flock");
  ASSERT_TRUE(wait_until([&] { return run_command("/usr/bin/flock -n " + lock_file().string() + " true") != 0; }, 5s));
  auto p = start("locked");

  submit_password(k_email, "locked-email-form");
  ASSERT_TRUE(wait_until([&] { return count(p->stdout_text(), k_blocked_notice) == 1; }, 10s)) << p->stdout_text();
  EXPECT_EQ(count(p->stderr_text(), k_blocked), 1U) << p->stderr_text();

  click(k_field_x, k_mode_link_y);
  // The registration form: the e-mail field without the sign-in form's submit below it.
  ASSERT_TRUE(wait_until([&] { return field_shown(k_email_y) && !field_shown(k_submit_y); }, 10s)) << p->stderr_text();
  shot("locked-registration-form");
  // The sidebar's corner as no dialog's shade darkens it.
  const std::string unshaded = pixel(5, 700);
  click(k_field_x, k_register_email_y);
  xdo("key ctrl+a BackSpace");
  type("newcomer@gmail.com");
  shot("locked-registration-filled");
  click(k_field_x, k_register_submit_y);
  ASSERT_TRUE(wait_until([&] { return count(p->stdout_text(), k_blocked_notice) == 2; }, 10s)) << p->stdout_text();
  EXPECT_EQ(count(p->stderr_text(), k_blocked), 2U) << p->stderr_text();
  // No terms dialog, in a frame drawn after the one that handled the press: the registration
  // form as it was, unshaded. A dialog takes the pointer from the title bar, so then it shows
  // instead.
  const auto no_dialog = [&] { return pixel(5, 700) == unshaded && pixel(640, 420) == pixel(640, 60); };
  ASSERT_TRUE(later_frame_drawn() || !no_dialog()) << p->stderr_text();
  shot("locked-registration-refused");
  EXPECT_TRUE(no_dialog()) << "a dialog opened";

  stop(*p);
  ::kill(-holder.pid(), SIGTERM);
  holder.stop();
  for (const auto& m : requests_sent()) EXPECT_FALSE(is_sign_in_request(m)) << "request tag " << m.index();
  EXPECT_EQ(state_->pending_code(k_email), std::nullopt);
  EXPECT_EQ(p->stdout_text().find("[INFO] Create account"), std::string::npos) << p->stdout_text();
  expect_no_secret_outside_store({k_password});
}

// The default collection's Locked property, asked without unlocking anything.
bool keyring_locked() {
  std::string out;
  int status = run_command(
      "gdbus call --session --dest org.freedesktop.secrets --object-path "
      "/org/freedesktop/secrets/collection/login "
      "--method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>/dev/null",
      &out);
  return status != 0 || out.find("false") == std::string::npos;
}

TEST_F(SignInStartTest, WithTheSecretServiceLockedAtSignOutTheSessionIsNotOfferedOnceItIsUnlocked) {
  if (!keyring_scenario()) GTEST_SKIP() << "runs inside run-with-keyring unlocked";
  const std::string token = "signed-out-token-5d0e";
  ASSERT_TRUE(store_entry("vantorel", session_json(token)));
  ASSERT_EQ(
      run_command(
          "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
          "--method org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" "
          ">/dev/null"),
      0);
  ASSERT_TRUE(keyring_locked());
  // The game client ended the session while the keyring was locked: the entry cannot go.
  fs::create_directories(logout_slot().parent_path());
  write_owner_only(logout_slot(), "");
  {
    auto p = start("signed-out-locked");
    EXPECT_TRUE(wait_until([&] { return !fs::exists(logout_slot()); }, 5s));
    stop(*p);
    EXPECT_EQ(count_logged(*p, "Keyring is locked, the saved session entry could not be removed from it"), 1U)
        << p->stderr_text();
  }

  // The user unlocks the keyring, as a new desktop login does, and starts the launcher again.
  run_command(
      "printf '%s' throwaway-test-password | gnome-keyring-daemon --replace --unlock --components=secrets "
      "--daemonize >/dev/null 2>&1");
  ASSERT_TRUE(wait_until([] { return !keyring_locked(); }, 10s));
  auto q = start("signed-out-unlocked");
  shot("signed-out-unlocked-email-form");
  // The entry is gone at start, and there is no quick access: a press where its button would be
  // sends nothing.
  EXPECT_EQ(entry("vantorel"), "");
  click(k_field_x, k_quick_access_y);
  stop(*q);
  EXPECT_EQ(count_logged(*q, "Removed the keyring session entry signed out of while the keyring was locked"),
            1U)
      << q->stderr_text();
  for (const auto& m : requests_sent()) EXPECT_FALSE(std::holds_alternative<client::RefreshSession>(m));
  expect_no_secret_outside_store({token});
}

}  // namespace
}  // namespace orvix::e2e
