// Start-up of the sign-in area on the real session store: the saved session (moved over from
// the legacy key when needed), the logout and return slots the game left, on the Secret
// Service when the test runs inside one and on the fallback file otherwise.
#include "src/ui/screen/initial_load.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "build_paths.hpp"
#include "orvix/engine/log.hpp"
#include "signin/sign_in_support.hpp"
#include "src/session/handoff.hpp"
#include "src/session/saved_session.hpp"
#include "src/session/session_store.hpp"
#include "src/library/library_jobs.hpp"
#include "src/library/pending_ban_modal.hpp"
#include "src/net/request_error.hpp"

namespace orvix::launcher::ui::screen {
namespace {

using namespace ui::testing;
namespace fs = std::filesystem;

// "unlocked" inside run-with-keyring, "nobus" there without a bus, empty in the ordinary run.
std::string scenario() {
  // getenv returns null when the variable is unset, and building a std::string from null is
  // undefined, so that case becomes an empty string.
  const char* s = std::getenv("ORVIX_TEST_SECRET_SERVICE");
  return s != nullptr ? s : "";
}
// "nobus" and the ordinary run both count as no keyring, so they share the fallback-file branches
// of the tests.
bool keyring() { return scenario() == "unlocked"; }

// What the Secret Service holds for a game, as the desktop's own tool reads it.
std::string secret_tool_lookup(std::string_view game) {
  // The shell that popen starts drops the tool's error text, so an empty result covers a lookup
  // that found nothing, one that failed and a command that did not start.
  std::string cmd = "secret-tool lookup xdg:schema org.orvix.launcher.Session game " + std::string(game) + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Plants a file as if it had been left by an earlier run. The parent folders come first because an
// ofstream does not create them.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before its mode changes.
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), 0600);
}

// Goes through the real serializer, so a planted session has the format the loader reads even when
// that format changes.
std::string session_json(std::string_view token, int id, std::string_view nickname) {
  session::FallbackSession s{SecretString(token), id, std::string(nickname), 1700000000};
  return std::string(session::serialize_fallback_session(s).view());
}

// A test plants its files through start(), then looks at the session resource and at what is left
// on disk. data_home is declared before app and is therefore destroyed after it.
class InitialLoadTest : public ::testing::Test {
 protected:
  ui::signin::testing::PrivateDataHome data_home;
  std::unique_ptr<LoginApp> app;

  // The mark for a kept legacy copy lives outside the fixture, so it is reset on both sides of a
  // test to keep one test's migration from changing the next.
  void SetUp() override { session::reset_legacy_session_copy_for_tests(); }
  // The app ends first, while its store is still in place. Secret Service entries do not live in
  // the private data folder, so both keys are cleared by hand or the next test would find them.
  void TearDown() override {
    app.reset();
    if (keyring()) {
      session::clear_session(session::k_session_game_id);
      session::clear_session(session::k_legacy_session_game_id);
    }
    session::reset_legacy_session_copy_for_tests();
  }
  // The tests count on LoginApp running `files` before start-up loads the session; an empty
  // function means nothing was saved.
  void start(const std::function<void()>& files) {
    app = std::make_unique<LoginApp>(locale::Language::English, files);
  }
  library::SessionData& session() { return app->world().resource_ref<library::SessionData>(); }
  // Static, like slot() below, so that the captureless lambdas given to start() can call it
  // without the fixture object.
  static fs::path file(std::string_view game) { return *session::fallback_session_path(game); }
  static fs::path slot(std::string_view key) { return *session::handoff_slot_path(key); }
};

TEST_F(InitialLoadTest, NothingSavedStartsSignedOutInTheLauncher) {
  start({});
  EXPECT_EQ(app->world().resource<engine::State<shell::AppState>>()->current, shell::AppState::Launcher);
  EXPECT_FALSE(session().refresh_token || session().nickname || session().persistent);
  EXPECT_FALSE(app->all<FormContainer>().empty());
}

TEST_F(InitialLoadTest, ALegacySessionMovesToTheCurrentKeyWithOneInfoLine) {
  // The capture has to exist before start(), because the migration happens and logs during
  // start-up.
  orvix::log::Capture logs;
  start([] { write(file(session::k_legacy_session_game_id), session_json("rt-legacy-SECRET", 9, "Old")); });
  EXPECT_EQ(session().refresh_token->view(), "rt-legacy-SECRET");
  EXPECT_EQ(session().player_id, 9);
  EXPECT_EQ(session().nickname, "Old");
  EXPECT_TRUE(session().persistent);
  EXPECT_FALSE(fs::exists(file(session::k_legacy_session_game_id)));
  // Filtering by level and target makes the count strict: another info line from the same target
  // would fail the test too.
  auto migrated = logs.at(spdlog::level::info, "orvix_launcher::ui::login");
  ASSERT_EQ(migrated.size(), 1u);
  EXPECT_EQ(migrated[0].message, "Session migrated from van-torel to vantorel");
  if (keyring()) {
    // With a keyring the token must end up in the Secret Service and not also in a file under the
    // current key.
    EXPECT_NE(secret_tool_lookup("vantorel").find("rt-legacy-SECRET"), std::string::npos);
    EXPECT_FALSE(fs::exists(file(session::k_session_game_id)));
  } else {
    ASSERT_TRUE(fs::exists(file(session::k_session_game_id)));
    // This file was created by the migration, not by write(), so the check is on the store's own
    // mode. Masking with perms::all compares the nine permission bits and leaves the file type
    // out.
    EXPECT_EQ(fs::status(file(session::k_session_game_id)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(session::load_fallback_session(session::k_session_game_id)->refresh_token.view(),
              "rt-legacy-SECRET");
  }
  // The quick-access button offers it.
  EXPECT_EQ(app->all<QuickAccessButton>().size(), 1u);
  EXPECT_EQ(logs.text().find("rt-legacy-SECRET"), std::string::npos);
}

TEST_F(InitialLoadTest, AMigrationThatCannotStoreKeepsTheLegacyCopyUntilTheSessionIsCleared) {
  if (keyring()) GTEST_SKIP() << "the Secret Service stores the copy";
  orvix::log::Capture logs;
  start([] {
    write(file(session::k_legacy_session_game_id), session_json("rt-legacy", 9, "Old"));
    // A directory standing at the current key's path makes writing the fallback file fail. It
    // would not hinder the Secret Service, hence the skip above.
    fs::create_directories(file(session::k_session_game_id));
  });
  EXPECT_EQ(session().refresh_token->view(), "rt-legacy");
  EXPECT_TRUE(fs::exists(file(session::k_legacy_session_game_id)));
  EXPECT_TRUE(logs.find("Session migrated").empty());
  EXPECT_TRUE(session::legacy_session_copy_kept());
  // Because the legacy copy was kept, clearing must remove it as well; otherwise the next start
  // would sign the user in again from it.
  session::clear_saved_session();
  EXPECT_FALSE(fs::exists(file(session::k_legacy_session_game_id)));
}

TEST_F(InitialLoadTest, TheCurrentKeyWinsAndTheLegacyFileIsLeftAlone) {
  start([] {
    session::save_session(SecretString("rt-current"), 1, "New");
    write(file(session::k_legacy_session_game_id), session_json("rt-legacy", 9, "Old"));
  });
  EXPECT_EQ(session().refresh_token->view(), "rt-current");
  EXPECT_EQ(session().nickname, "New");
  EXPECT_TRUE(fs::exists(file(session::k_legacy_session_game_id)));
}

TEST_F(InitialLoadTest, ALogoutSlotEndsTheSavedSessionAndAReadableNoticeOpensThePenaltyDialog) {
  const fs::path notice = orvix::testing::source_dir() / "tests/fixtures/session_records/ban_notice.json";
  std::ifstream in(notice);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string notice_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "ban notice" : "unreadable slot");
    // start() builds the new app before the assignment drops the old one, so the first round's app
    // is ended explicitly before the second plants its files.
    app.reset();
    start([&] {
      session::save_session(SecretString("rt-saved"), 1, "Ada");
      write(slot(session::k_logout_slot_key), readable ? notice_text : "not json");
      write(slot(session::k_return_slot_key), "{}");
    });
    EXPECT_FALSE(session().refresh_token || session().nickname || session().persistent);
    EXPECT_FALSE(session::load_fallback_session(session::k_session_game_id));
    if (keyring()) {
      EXPECT_TRUE(secret_tool_lookup("vantorel").empty());
    }
    // The slot is used up in both rounds, so a logout that could not be read does not end the next
    // session again.
    EXPECT_FALSE(fs::exists(slot(session::k_logout_slot_key)));
    EXPECT_TRUE(fs::exists(slot(session::k_return_slot_key))) << "the return slot is not looked at";
    // The dialog is there in the launcher's first frames, and the notice is gone once shown.
    EXPECT_EQ(app->all<PenaltyModal>().size(), readable ? 1u : 0u);
    EXPECT_FALSE(app->world().has_resource<library::PendingBanModal>());
    fs::remove(slot(session::k_return_slot_key));
  }
}

TEST_F(InitialLoadTest, AHandedBackSessionWinsOnlyWhenItIsKept) {
  // Token and persistence are the parts that vary; the rest is fixed, so the differing outcomes
  // below come from those two.
  auto handoff = [](std::string_view token, bool persistent) {
    session::SessionHandoff h{SecretString(token), 5, "Back", persistent, 1700000000};
    return std::string(session::serialize_session_handoff(h).view());
  };
  start([&] {
    session::save_session(SecretString("rt-file"), 1, "Ada");
    write(slot(session::k_return_slot_key), handoff("rt-back", true));
  });
  EXPECT_EQ(session().refresh_token->view(), "rt-back");
  EXPECT_EQ(session().player_id, 5);
  EXPECT_EQ(session().nickname, "Back");
  EXPECT_TRUE(session().persistent);
  // The handed-back session is taken into the running launcher while the file still holds the
  // earlier token, "rt-file".
  EXPECT_EQ(session::load_fallback_session(session::k_session_game_id)->refresh_token.view(), "rt-file");
  EXPECT_FALSE(fs::exists(slot(session::k_return_slot_key)));

  app.reset();
  // With the store emptied, the slot is the one possible source, so being signed out shows that a
  // session not meant to be kept is dropped, though its slot is still removed.
  session::clear_session(session::k_session_game_id);
  start([&] { write(slot(session::k_return_slot_key), handoff("rt-once", false)); });
  EXPECT_FALSE(session().refresh_token || session().nickname || session().persistent);
  EXPECT_FALSE(fs::exists(slot(session::k_return_slot_key)));
}

// A loopback port that takes connections (the kernel's backlog accepts them) and never answers:
// a worker that reaches it waits for its handshake limit.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zero-initialised port asks the kernel for a free one, and getsockname reads back which
    // it chose, so it must come after bind. The conditions stop at the first failure.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  // The destructor closes the descriptor, so a copy would close it twice.
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The server status poll and the background picture are still waiting on the game server when
// the launcher ends: its end waits for them, so none meets the libraries the program's exit
// tears down.
TEST_F(InitialLoadTest, NoWorkerOutlivesTheLauncher) {
  SilentServer silent;
  net::NetworkLimits limits;
  // A short handshake limit bounds how long app.reset() below has to wait for workers stuck on the
  // silent port.
  limits.handshake = std::chrono::milliseconds(300);
  net::override_limits_for_testing(limits);
  shell::ServerConfig game_server;
  game_server.port = silent.port();
  app = std::make_unique<LoginApp>(locale::Language::English, std::function<void()>{}, game_server);
  // Takes a share of the channel now, since the world that holds the loader is gone after the
  // reset.
  auto picture = app->world().resource<library::BackgroundImageLoader>()->receiver;
  ASSERT_TRUE(picture);
  app.reset();
  EXPECT_EQ(library::running_library_workers(), 0);
  {
    // sender_done is guarded by the channel's mutex, so it is read under the same lock.
    std::lock_guard lock(picture->mutex);
    EXPECT_TRUE(picture->sender_done);
  }
  net::override_limits_for_testing(net::NetworkLimits{});
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
