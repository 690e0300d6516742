#include "src/session/session_store.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "ci_gate.hpp"
#include "orvix/engine/log.hpp"
#include "secure_file_test_support.hpp"
#include "thread_refusal.hpp"

namespace orvix::launcher::session {
namespace {

namespace fs = std::filesystem;
using orvix::test::read_file;
using orvix::test::write_file;

constexpr std::string_view k_token = "rt-5f1c0ffee-SECRET-TOKEN-7d2";
constexpr std::string_view k_target = k_session_store_log_target;
constexpr std::string_view k_plaintext_warn =
    "Keyring unavailable, falling back to a PLAINTEXT session file in the config dir (owner-only permissions; "
    "refresh token readable by any process of this user)";

// The scenario a run of this binary is in: set by tests/fixtures/secret_service/run-with-keyring
// for the Secret Service runs, unset in the ordinary run.
std::string scenario() {
  const char* s = std::getenv("ORVIX_TEST_SECRET_SERVICE");
  return s != nullptr ? s : "";
}

// Outside the Secret Service runs no test may reach the desktop's real keyring.
[[maybe_unused]] const bool k_bus_isolated = [] {
  if (scenario().empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  return true;
}();

class NoKeyring final : public SessionKeyring {
 public:
  KeyringReply store(std::string_view, std::string_view) override { return {KeyringStatus::unavailable, "none", {}}; }
  KeyringReply lookup(std::string_view) override { return {KeyringStatus::unavailable, "none", {}}; }
  KeyringReply remove(std::string_view) override { return {KeyringStatus::unavailable, "none", {}}; }
};

// A keyring held in memory; `fail_store` makes it a service that is there but refuses to store,
// `locked` one that answers every call with its locked collection.
class MemoryKeyring final : public SessionKeyring {
 public:
  bool fail_store = false;
  bool locked = false;
  std::map<std::string, std::string, std::less<>> entries;
  // Called at each removal, before it: where a test looks at what stands at that moment.
  std::function<void()> on_remove;
  KeyringReply store(std::string_view game, std::string_view secret) override {
    if (locked) return {KeyringStatus::locked, "locked", {}};
    if (fail_store) return {KeyringStatus::failed, "refused", {}};
    entries[std::string(game)] = std::string(secret);
    return {KeyringStatus::ok, {}, {}};
  }
  KeyringReply lookup(std::string_view game) override {
    if (locked) return {KeyringStatus::locked, "locked", {}};
    auto it = entries.find(game);
    if (it == entries.end()) return {KeyringStatus::not_found, "no entry", {}};
    return {KeyringStatus::ok, {}, orvix::SecretString(it->second)};
  }
  KeyringReply remove(std::string_view game) override {
    if (on_remove) on_remove();
    if (locked) return {KeyringStatus::locked, "locked", {}};
    if (auto it = entries.find(game); it != entries.end()) entries.erase(it);
    return {KeyringStatus::ok, {}, {}};
  }
};

// The entry text of a session saved at `saved_at`.
std::string entry_text(std::string_view nickname, std::int64_t saved_at) {
  return R"({"refresh_token":")" + std::string(k_token) + R"(","player_id":1,"nickname":")" +
         std::string(nickname) + R"(","saved_at":)" + std::to_string(saved_at) + "}";
}

class SessionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvix::log::set_level(spdlog::level::debug);
    config_ = std::make_unique<orvix::test::ScopedEnv>("XDG_CONFIG_HOME", (dir_.path() / "config").string());
    home_ = std::make_unique<orvix::test::ScopedEnv>("HOME", (dir_.path() / "home").string());
  }
  // No path of the store may ever write the token into the log.
  void TearDown() override { EXPECT_EQ(log_.text().find(k_token), std::string::npos) << log_.text(); }

  [[nodiscard]] fs::path file() const { return dir_.path() / "config" / "orvix-launcher" / "session-vantorel.json"; }
  [[nodiscard]] fs::path void_marker() const {
    return dir_.path() / "config" / "orvix-launcher" / "session-vantorel.void.json";
  }
  [[nodiscard]] std::size_t count(spdlog::level::level_enum level, std::string_view text) const {
    std::size_t n = 0;
    for (const auto& l : log_.at(level, k_target)) n += l.message == text ? 1 : 0;
    return n;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& l : log_.lines()) out.push_back(l.message);
    return out;
  }
  void save(std::int32_t id = 7, std::string nickname = "Nick") {
    save_session_checked(orvix::SecretString(k_token), id, std::move(nickname), no_keyring_).value();
  }

  orvix::test::TempDir dir_;
  std::unique_ptr<orvix::test::ScopedEnv> config_;
  std::unique_ptr<orvix::test::ScopedEnv> home_;
  orvix::log::Capture log_;
  NoKeyring no_keyring_;
};

TEST_F(SessionStoreTest, FallbackPathFollowsTheConfigFolderRules) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string game;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"absolute XDG_CONFIG_HOME", "/x/cfg", "/h", "vantorel", "/x/cfg/orvix-launcher/session-vantorel.json"},
      {"relative XDG_CONFIG_HOME is ignored", "rel/cfg", "/h", "vantorel", "/h/.config/orvix-launcher/session-vantorel.json"},
      {"empty XDG_CONFIG_HOME", "", "/h", "van-torel", "/h/.config/orvix-launcher/session-van-torel.json"},
      {"hash becomes dash", std::nullopt, "/h", "a#b#c", "/h/.config/orvix-launcher/session-a-b-c.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvix::test::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    orvix::test::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(fallback_session_path(c.game), fs::path(c.expected));
  }
  // Without HOME the account entry's home folder is used.
  orvix::test::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  orvix::test::ScopedEnv home("HOME", "");
  auto path = fallback_session_path("vantorel");
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->string().ends_with("/.config/orvix-launcher/session-vantorel.json"));
  EXPECT_FALSE(path->string().starts_with("/.config"));
}

TEST_F(SessionStoreTest, SaveWritesTheCompactOwnerOnlyFileAndLoadsItBack) {
  auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  save(-42, "Ni\"ck\\\n");
  auto after = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());

  EXPECT_EQ(orvix::test::file_mode(file()), 0600u);
  std::string text = read_file(file());
  const std::string prefix = std::string(R"({"refresh_token":")") + std::string(k_token) +
                             R"(","player_id":-42,"nickname":"Ni\"ck\\\n","saved_at":)";
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  ASSERT_TRUE(text.ends_with("}"));
  std::int64_t saved_at = std::stoll(text.substr(prefix.size()));
  EXPECT_GE(saved_at, before.count());
  EXPECT_LE(saved_at, after.count());

  auto loaded = load_fallback_session("vantorel", no_keyring_);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->refresh_token, k_token);
  EXPECT_EQ(loaded->player_id, -42);
  EXPECT_EQ(loaded->nickname, "Ni\"ck\\\n");
  EXPECT_EQ(loaded->saved_at, saved_at);
  EXPECT_EQ(count(spdlog::level::warn, k_plaintext_warn), 1u);
  EXPECT_EQ(count(spdlog::level::debug, "Session saved to fallback file for player_id=-42"), 1u);
  EXPECT_EQ(count(spdlog::level::debug, "Session loaded from fallback file for player_id=-42"), 1u);

  // Every save to the file warns again, and replaces an older, wider file with an owner-only one.
  ::chmod(file().c_str(), 0644);
  save(8, "Other");
  EXPECT_EQ(count(spdlog::level::warn, k_plaintext_warn), 2u);
  EXPECT_EQ(orvix::test::file_mode(file()), 0600u);
  EXPECT_EQ(load_fallback_session("vantorel", no_keyring_)->nickname, "Other");
  // No temporary file is left beside it.
  EXPECT_EQ(orvix::test::entries(file().parent_path()), std::vector<std::string>{"session-vantorel.json"});
}

TEST_F(SessionStoreTest, LoadAppliesTheRecordRules) {
  const std::string t(k_token);
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    // The expected warning: empty for none; a message prefix otherwise.
    std::string warning;
  };
  const std::string parse = "Failed to parse fallback session file: struct FallbackSession: ";
  const std::string empty = "Fallback session file has empty required fields, ignoring";
  const std::vector<Case> cases = {
      {"object", R"({"refresh_token":")" + t + R"(","player_id":1,"nickname":"N","saved_at":2})", true, ""},
      {"members in any order, white space around",
       " \r\n\t{\"saved_at\":2, \"nickname\":\"N\",\"player_id\":0,\"refresh_token\":\"" + t + "\"} \n", true, ""},
      {"other members skipped whatever their value",
       R"({"x":{"y":[1,null]},"refresh_token":")" + t + R"(","player_id":-2147483648,"nickname":"N","saved_at":-5,"x":1})",
       true, ""},
      {"array of four", R"([")" + t + R"(",5,"N",9])", true, ""},
      {"array of three", R"([")" + t + R"(",5,"N"])", false, parse + "invalid length 3, expected 4 elements"},
      {"array of five", R"([")" + t + R"(",5,"N",9,1])", false, parse + "invalid length 5"},
      {"repeated member", R"({"refresh_token":")" + t + R"(","player_id":1,"player_id":1,"nickname":"N","saved_at":2})",
       false, parse + "duplicate field `player_id` at line 1 column"},
      {"missing member", R"({"refresh_token":")" + t + R"(","player_id":1,"saved_at":2})", false,
       parse + "missing field `nickname`"},
      {"player_id beyond 32 bits", R"({"refresh_token":")" + t + R"(","player_id":2147483648,"nickname":"N","saved_at":2})",
       false, parse + "integer out of range for i32"},
      {"player_id as text", R"({"refresh_token":")" + t + R"(","player_id":"1","nickname":"N","saved_at":2})", false,
       parse + "invalid type"},
      {"player_id as float", R"({"refresh_token":")" + t + R"(","player_id":1.0,"nickname":"N","saved_at":2})", false,
       parse + "invalid type"},
      {"text after the value", R"([")" + t + R"(",5,"N",9] x)", false, parse + "trailing characters"},
      {"two lines", "[\n\"" + t + "\",\n5,\n7]", false, parse + "invalid length 3, expected 4 elements at line 4"},
      {"broken token string", "[\"" + t, false, parse + "EOF while parsing a string"},
      {"empty file", "", false, parse + "EOF while parsing a value at line 1 column 1"},
      {"empty nickname", R"({"refresh_token":")" + t + R"(","player_id":1,"nickname":"","saved_at":2})", false, empty},
      {"empty token", R"({"refresh_token":"","player_id":1,"nickname":"N","saved_at":2})", false, empty},
      {"not UTF-8", std::string("[\"") + t + "\xff\",1,\"N\",2]", false,
       "Failed to read fallback session file " + file().string() + ": not UTF-8"},
      {"over its bound of 1 MiB", std::string((1u << 20) + 1, ' '), false,
       "Failed to read fallback session file " + file().string() + ": File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    write_file(file(), c.text);
    auto loaded = load_fallback_session("vantorel", no_keyring_);
    EXPECT_EQ(loaded.has_value(), c.loads);
    auto warns = log_.at(spdlog::level::warn, k_target);
    if (c.warning.empty()) {
      EXPECT_TRUE(warns.empty()) << warns.front().message;
    } else {
      ASSERT_EQ(warns.size(), 1u);
      EXPECT_TRUE(warns[0].message.starts_with(c.warning)) << warns[0].message;
    }
    // A refused file is never removed.
    EXPECT_TRUE(fs::exists(file()));
  }
  // An absent file gives nothing, silently.
  fs::remove(file());
  log_.clear();
  EXPECT_FALSE(load_fallback_session("vantorel", no_keyring_).has_value());
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SessionStoreTest, StartupSessionsAreReadAheadOnceAndAfterwardsReadWhenAsked) {
  // A start-up of its own: no read-ahead of an earlier test in this process.
  reset_startup_prefetch_for_tests();
  orvix::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  save(7, "Nick");
  fs::rename(file(), file().parent_path() / "session-van-torel.json");
  prefetch_startup_sessions();
  const StartupSessions first = load_startup_sessions();
  EXPECT_FALSE(first.current.has_value());
  ASSERT_TRUE(first.legacy.has_value());
  EXPECT_EQ(first.legacy->nickname, "Nick");

  // The read-ahead answer is handed out once; a second read-ahead in the same run does nothing.
  save(8, "Now");
  prefetch_startup_sessions();
  const StartupSessions second = load_startup_sessions();
  ASSERT_TRUE(second.current.has_value());
  EXPECT_EQ(second.current->nickname, "Now");
  EXPECT_FALSE(second.legacy.has_value()) << "the former key is read only when there is no session";
}

TEST_F(SessionStoreTest, AReadAheadWhoseThreadCannotStartLeavesTheReadToTheFirstFrame) {
  // A start-up of its own: no read-ahead of an earlier test in this process.
  reset_startup_prefetch_for_tests();
  orvix::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  save(7, "Nick");
  {
    orvix::testing::ThreadsRefused refused;
    ASSERT_THROW(std::thread([] {}).detach(), std::system_error) << "threads still start";
    prefetch_startup_sessions();
  }
  std::size_t refusals = 0;
  for (const auto& line : log_.at(spdlog::level::warn, k_target))
    refusals += line.message.starts_with("Could not start the thread that reads the saved session ahead") ? 1 : 0;
  EXPECT_EQ(refusals, 1u) << log_.text();
  const StartupSessions sessions = load_startup_sessions();
  ASSERT_TRUE(sessions.current.has_value());
  EXPECT_EQ(sessions.current->nickname, "Nick");
}

TEST(SessionKeyringTest, ADisabledSessionBusAnswersUnavailableWithoutLoadingLibsecret) {
  // With no bus there is no Secret Service: every call says so at once, and libsecret (with
  // GIO and GObject beneath it) stays out of the process.
  orvix::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  const auto libsecret_mapped = [] {
    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return mapped.find("libsecret-1") != std::string::npos;
  };
  // A build that keeps the fixtures' link to libsecret maps it from the start: nothing to see there.
  const bool linked = libsecret_mapped();
  SessionKeyring& keyring = default_session_keyring();
  for (const KeyringReply& reply : {keyring.lookup("vantorel"), keyring.store("vantorel", "{}"), keyring.remove("vantorel")}) {
    EXPECT_EQ(reply.status, KeyringStatus::unavailable);
    EXPECT_EQ(reply.detail, "the session bus is disabled");
  }
  if (!linked) {
    EXPECT_FALSE(libsecret_mapped());
  }
}

TEST_F(SessionStoreTest, ClearOverwritesTheOldBlocksWithZerosBeforeRemoving) {
  write_file(file(), std::string(180, 'k'));
  // A descriptor kept open lets the test see what happened to the file's blocks.
  orvix::test::Witness witness(file());

  clear_session("vantorel", no_keyring_);

  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(witness.bytes(), std::string(180, '\0'));
  EXPECT_TRUE(witness.blocks_unmoved()) << "zeros went to other blocks";
  EXPECT_EQ(messages(), (std::vector<std::string>{"Fallback session file cleared", "Session cleared from all backends"}));

  // Clearing a game without a file says only that.
  log_.clear();
  clear_session("van-torel", no_keyring_);
  EXPECT_EQ(messages(), std::vector<std::string>{"Session cleared from all backends"});
}

TEST_F(SessionStoreTest, ClearReportsAFileThatCannotBeRemoved) {
  fs::create_directories(file());  // a folder where the file belongs
  clear_session("vantorel", no_keyring_);
  EXPECT_TRUE(fs::is_directory(file()));
  ASSERT_EQ(log_.at(spdlog::level::warn, k_target).size(), 1u);
  EXPECT_TRUE(log_.at(spdlog::level::warn, k_target)[0].message.starts_with("Failed to remove fallback session file: "));
  EXPECT_EQ(count(spdlog::level::debug, "Session cleared from all backends"), 1u);
}

TEST_F(SessionStoreTest, SaveWipesTheReplacedFileInPlace) {
  save(1, "First");
  std::string old_text = read_file(file());
  orvix::test::Witness witness(file());

  save(2, "Second");

  EXPECT_EQ(load_fallback_session("vantorel", no_keyring_)->nickname, "Second");
  EXPECT_EQ(witness.bytes(), std::string(old_text.size(), '\0'));
  EXPECT_TRUE(witness.blocks_unmoved());
}

// The folder is the user's, but a file at a session name may be a second name of another file
// (the game writes beside the slots): replacing or removing the name must leave that file's
// bytes alone, and the name itself is still replaced or removed.
TEST_F(SessionStoreTest, AHardLinkAtTheSessionNameKeepsTheOtherFilesBytes) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool file_left;
  };
  const Case cases[] = {
      {"a save replaces the name", [&] { save(2, "Second"); }, true},
      {"a clear removes the name", [&] { clear_session("vantorel", no_keyring_); }, false},
      {"a keyring save removes the plaintext copy",
       [&] {
         MemoryKeyring keyring;
         save_session_checked(orvix::SecretString(k_token), 3, "Keyed", keyring).value();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path other = dir_.path() / "notes.txt";
    write_file(other, std::string(300, 'n'));
    fs::create_directories(file().parent_path());
    fs::remove(file());
    fs::create_hard_link(other, file());

    c.act();

    EXPECT_EQ(read_file(other), std::string(300, 'n'));
    EXPECT_EQ(fs::exists(file()), c.file_left);
    if (c.file_left) {
      EXPECT_EQ(fs::hard_link_count(file()), 1u);
      EXPECT_EQ(load_fallback_session("vantorel", no_keyring_)->nickname, "Second");
    }
    fs::remove(other);
  }
}

TEST_F(SessionStoreTest, AFailedSaveNeverDestroysThePreviousFile) {
  save(1, "Kept");
  const std::string good = read_file(file());

  // The file may not grow beyond 16 bytes: the new text cannot be written.
  int child = orvix::test::run_with_file_size_limit(16, [&] {
    orvix::log::Capture child_log;
    auto r = save_session_checked(orvix::SecretString(k_token), 2, "Lost", no_keyring_);
    auto warns = child_log.find("Failed to write fallback session file: File too large");
    return (!r.has_value() ? 0 : 10) + (warns.size() == 1 ? 0 : 20);
  });
  EXPECT_EQ(child, 0);
  EXPECT_EQ(read_file(file()), good);
  EXPECT_EQ(orvix::test::entries(file().parent_path()), std::vector<std::string>{"session-vantorel.json"});

  // The save reports failure and leaves no temporary file when the target cannot be replaced.
  fs::remove(file());
  fs::create_directories(file() / "inside");
  EXPECT_FALSE(save_session_checked(orvix::SecretString(k_token), 2, "N", no_keyring_).has_value());
  EXPECT_TRUE(fs::is_directory(file() / "inside"));
  EXPECT_EQ(orvix::test::entries(file().parent_path()), std::vector<std::string>{"session-vantorel.json"});
  EXPECT_EQ(log_.find("Failed to write fallback session file: ").size(), 1u);
}

TEST_F(SessionStoreTest, SaveWithoutAFolderToWriteInto) {
  write_file(dir_.path() / "config", "a file where the folder belongs");
  EXPECT_FALSE(save_session_checked(orvix::SecretString(k_token), 2, "N", no_keyring_).has_value());
  EXPECT_EQ(log_.find("Failed to create session directory: ").size(), 1u);
  EXPECT_EQ(read_file(dir_.path() / "config"), "a file where the folder belongs");
}

TEST_F(SessionStoreTest, SecretStoreComesFirstAndOwnsTheSessionOnceSaved) {
  MemoryKeyring keyring;
  save(1, "FromFile");  // an older plaintext copy
  ASSERT_TRUE(save_session_checked(orvix::SecretString(k_token), 3, "InKeyring", keyring).has_value());
  // The plaintext copy does not outlive the secure one.
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(count(spdlog::level::warn, k_plaintext_warn), 1u);
  auto loaded = load_fallback_session("vantorel", keyring);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->nickname, "InKeyring");
  EXPECT_EQ(count(spdlog::level::debug, "Session loaded from keyring for player_id=3"), 1u);

  // An entry with an empty field is passed over for the file.
  keyring.entries["vantorel"] = R"({"refresh_token":"","player_id":1,"nickname":"N","saved_at":2})";
  save(4, "File");
  keyring.entries["vantorel"] = R"({"refresh_token":"","player_id":1,"nickname":"N","saved_at":2})";
  EXPECT_EQ(load_fallback_session("vantorel", keyring)->nickname, "File");

  clear_session("vantorel", keyring);
  EXPECT_TRUE(keyring.entries.empty());
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SessionStoreTest, ASecretStoreThatRefusesFallsBackToTheFile) {
  MemoryKeyring keyring;
  keyring.fail_store = true;
  ASSERT_TRUE(save_session_checked(orvix::SecretString(k_token), 5, "N", keyring).has_value());
  EXPECT_EQ(count(spdlog::level::warn, k_plaintext_warn), 1u);
  EXPECT_EQ(log_.find("Keyring refused to store the session: refused").size(), 1u);
  EXPECT_EQ(load_fallback_session("vantorel", keyring)->player_id, 5);
}

TEST_F(SessionStoreTest, ASignOutWhileTheKeyringIsLockedIsNotOfferedOnceItOpens) {
  MemoryKeyring keyring;
  keyring.entries["vantorel"] = entry_text("SignedOut", 1000);
  keyring.locked = true;
  clear_session("vantorel", keyring);
  EXPECT_EQ(log_.find("Keyring is locked, the saved session entry could not be removed from it").size(), 1u);
  // The marker says only when the sign-out was, owner-only.
  EXPECT_EQ(orvix::test::file_mode(void_marker()), 0600u);
  const std::string marker = read_file(void_marker());
  EXPECT_TRUE(marker.starts_with(R"({"cleared_at":)")) << marker;
  EXPECT_EQ(marker.find(k_token), std::string::npos);

  // Still locked: nothing to offer, and the marker waits.
  EXPECT_FALSE(load_fallback_session("vantorel", keyring).has_value());
  EXPECT_TRUE(fs::exists(void_marker()));
  // A second sign-out keeps the marker, and its time never goes back.
  const std::size_t time_at = std::string_view(R"({"cleared_at":)").size();
  clear_session("vantorel", keyring);
  EXPECT_GE(std::stoll(read_file(void_marker()).substr(time_at)), std::stoll(marker.substr(time_at)));

  // Unlocked at the next start: the signed-out entry is removed, not offered.
  keyring.locked = false;
  EXPECT_FALSE(load_fallback_session("vantorel", keyring).has_value());
  EXPECT_TRUE(keyring.entries.empty());
  EXPECT_FALSE(fs::exists(void_marker()));
  EXPECT_EQ(log_.find("Removed the keyring session entry signed out of while the keyring was locked").size(),
            1u);

  // A sign-in saved after such a sign-out is the newest session: offered, and the marker is gone.
  keyring.locked = true;
  clear_session("vantorel", keyring);
  keyring.locked = false;
  save_session_checked(orvix::SecretString(k_token), 9, "Back", keyring).value();
  EXPECT_FALSE(fs::exists(void_marker()));
  EXPECT_EQ(load_fallback_session("vantorel", keyring)->nickname, "Back");

  // A clear that reaches the keyring leaves no marker behind.
  clear_session("vantorel", keyring);
  EXPECT_FALSE(fs::exists(void_marker()));
}

// A sign-out while the keyring is locked holds once it opens, whatever the entry's saved time
// says and when the marker's text finds no room.
TEST_F(SessionStoreTest, ASignOutWhileLockedHoldsAgainstTheClockAndAFullDisk) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  struct Case {
    const char* name;
    std::int64_t saved_at;
    // The file-size limit of the sign-out, or none.
    std::optional<rlim_t> size_limit;
  };
  const Case cases[] = {
      {"saved while the clock was a day ahead", now + 86400, std::nullopt},
      {"no room for the marker's text", 1000, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    MemoryKeyring keyring;
    keyring.entries["vantorel"] = entry_text("SignedOut", c.saved_at);
    keyring.locked = true;
    if (c.size_limit) {
      int child = orvix::test::run_with_file_size_limit(*c.size_limit, [&] {
        orvix::log::Capture child_log;
        clear_session("vantorel", keyring);
        return child_log.find("Failed to record the signed-out keyring entry").empty() ? 0 : 1;
      });
      EXPECT_EQ(child, 0) << "the sign-out was not recorded";
    } else {
      clear_session("vantorel", keyring);
    }
    struct stat written {};
    ASSERT_EQ(::lstat(void_marker().c_str(), &written), 0);

    // The marker the sign-out wrote still stands when the entry is removed: had it been removed
    // (and written again) before, a crash in between would have left the entry without it.
    bool marker_stood = false;
    keyring.on_remove = [&] {
      struct stat now {};
      marker_stood = ::lstat(void_marker().c_str(), &now) == 0 && now.st_ino == written.st_ino;
    };
    keyring.locked = false;
    EXPECT_FALSE(load_fallback_session("vantorel", keyring).has_value());
    EXPECT_TRUE(keyring.entries.empty());
    EXPECT_TRUE(marker_stood);
    EXPECT_FALSE(fs::exists(void_marker()));
  }
}

// Only a sign-out writes a marker, so whatever stands at its name voids the entry, even where
// it cannot be read as one.
TEST_F(SessionStoreTest, AnyEntryAtTheMarkersNameCountsAsASignOut) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const std::vector<Case> cases = {
      {"a link to nothing", [](const fs::path& p) { fs::create_symlink("missing.json", p); }},
      {"a link to a marker",
       [](const fs::path& p) {
         write_file(p.parent_path() / "elsewhere.json", R"({"cleared_at":5})");
         fs::create_symlink("elsewhere.json", p);
       }},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"over 1 MiB", [](const fs::path& p) { write_file(p, std::string((1u << 20) + 1, ' ')); }},
      {"not a record", [](const fs::path& p) { write_file(p, "\xff"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryKeyring keyring;
    keyring.entries["vantorel"] = entry_text("SignedOut", 1000);
    keyring.locked = true;
    clear_session("vantorel", keyring);
    fs::remove(void_marker());
    c.plant(void_marker());

    keyring.locked = false;
    EXPECT_FALSE(load_fallback_session("vantorel", keyring).has_value());
    EXPECT_TRUE(keyring.entries.empty());
    std::error_code ec;
    fs::remove_all(void_marker().parent_path(), ec);
  }
}

// Only "no such file" at the marker's name means there is none: where the name cannot even be
// looked at (a file where its folder belongs, a link loop above it), a sign-out may stand
// there, so the entry is signed out of, and the log says why.
TEST_F(SessionStoreTest, AMarkerThatCannotBeLookedAtCountsAsASignOut) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> plant;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a file where the marker's folder belongs", [](const fs::path& f) { write_file(f, "x"); },
       "Not a directory"},
      {"a link loop where the marker's folder belongs",
       [](const fs::path& f) { fs::create_symlink(f.filename(), f); }, "Too many levels of symbolic links"},
  };
  const fs::path folder = void_marker().parent_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    c.plant(folder);
    MemoryKeyring keyring;
    keyring.entries["vantorel"] = entry_text("SignedOut", 1000);
    EXPECT_FALSE(load_fallback_session("vantorel", keyring).has_value());
    EXPECT_TRUE(keyring.entries.empty());
    EXPECT_EQ(log_.find("Could not look at the sign-out marker " + void_marker().string() + ": " + c.error +
                        "; the keyring entry counts as signed out")
                  .size(),
              1u)
        << log_.text();
    EXPECT_EQ(
        log_.find("Could not remove the sign-out marker " + void_marker().string() + ": " + c.error).size(),
        1u)
        << log_.text();
  }
  fs::remove_all(folder);
}

// A save into the keyring removes whatever stands at the marker's name where it is ours, a
// folder of ours with what it holds included, so the next start offers the session.
TEST_F(SessionStoreTest, ASaveRemovesWhatStandsAtTheMarkersNameWhereItIsOurs) {
  fs::create_directories(void_marker() / "inner");
  write_file(void_marker() / "inner/x", "x");
  MemoryKeyring keyring;
  save_session_checked(orvix::SecretString(k_token), 9, "Back", keyring).value();
  EXPECT_FALSE(fs::exists(fs::symlink_status(void_marker())));
  const auto back = load_fallback_session("vantorel", keyring);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->nickname, "Back");
  EXPECT_TRUE(log_.find("Could not remove the sign-out marker").empty()) << log_.text();
}

// Makes a folder immutable for as long as it lives, as a read-only configuration folder would
// be: nothing in it can be created, renamed or removed, root's rights notwithstanding.
class ImmutableFolder {
 public:
  explicit ImmutableFolder(const fs::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
    int immutable = flags_ | FS_IMMUTABLE_FL;
    set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &immutable) == 0;
  }
  ~ImmutableFolder() {
    if (set_) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    if (fd_ >= 0) ::close(fd_);
  }
  ImmutableFolder(const ImmutableFolder&) = delete;
  ImmutableFolder& operator=(const ImmutableFolder&) = delete;
  [[nodiscard]] bool set() const { return set_; }

 private:
  int fd_;
  int flags_ = 0;
  bool set_ = false;
};

// A sign-out while the keyring is locked holds once it opens, whatever stands at the marker's
// name and whatever time the entry or the marker carries; a sign-in while a marker stays that
// cannot be removed is not remembered (a marker kept beside an entry would decide nothing but
// by time), and one after the marker is gone is kept.
TEST_F(SessionStoreTest, ASignOutHoldsWhenItsMarkerCannotBeWrittenOrRemoved) {
  if (::getuid() != 0) ORVIX_SKIP_FOR_MISSING("planting another user's folder needs root");
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const auto folder_of_another_user = [&](std::time_t dated) {
    fs::create_directory(void_marker());
    ASSERT_EQ(::chown(void_marker().c_str(), 65534, 65534), 0);
    const struct timespec times[2] = {{dated, 0}, {dated, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, void_marker().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  std::unique_ptr<ImmutableFolder> read_only;
  struct Case {
    const char* name;
    std::int64_t saved_at;
    // What stands at the marker's name before the sign-out, and what is done after it.
    std::function<void()> before;
    std::function<void()> after;
    // The sign-out's ERROR: its marker could not be written.
    bool unrecorded;
    // Why the marker stays, as the WARNs give it.
    std::string stays;
    // What the user does about it.
    std::function<void()> mend;
  };
  const Case cases[] = {
      {"another user's folder at the marker's name, dated an hour ago", now,
       [&] { folder_of_another_user(now - 3600); }, [] {}, true, "it is a folder of another user's",
       [&] { fs::remove(void_marker()); }},
      {"the marker replaced by another user's folder dated 1970", now, [] {},
       [&] {
         fs::remove(void_marker());
         folder_of_another_user(0);
       },
       false, "it is a folder of another user's", [&] { fs::remove(void_marker()); }},
      {"saved with the clock an hour ahead, then the configuration folder read-only", now + 3600, [] {},
       [&] {
         read_only = std::make_unique<ImmutableFolder>(void_marker().parent_path());
         if (!read_only->set()) ORVIX_SKIP_FOR_MISSING("an immutable folder (FS_IOC_SETFLAGS)");
       },
       false, "it is a file: Operation not permitted", [&] { read_only.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    fs::remove_all(void_marker().parent_path());
    fs::create_directories(void_marker().parent_path());
    MemoryKeyring keyring;
    keyring.entries["vantorel"] = entry_text("SignedOut", c.saved_at);
    c.before();
    if (HasFatalFailure()) return;
    keyring.locked = true;
    clear_session("vantorel", keyring);
    const auto errors = log_.at(spdlog::level::err, k_target);
    EXPECT_EQ(errors.size(), c.unrecorded ? 1u : 0u) << log_.text();
    if (c.unrecorded && !errors.empty()) {
      EXPECT_TRUE(errors[0].message.starts_with("Failed to record the signed-out keyring entry " +
                                                void_marker().string() + ": "))
          << errors[0].message;
      EXPECT_TRUE(errors[0].message.ends_with("; the saved session may come back once the keyring opens"))
          << errors[0].message;
    }
    c.after();
    if (IsSkipped() || HasFatalFailure()) return;

    // Opened at the next start: signed out, and the WARN names what stays.
    keyring.locked = false;
    EXPECT_FALSE(load_fallback_session("vantorel", keyring).has_value());
    EXPECT_TRUE(keyring.entries.empty());
    const std::string stays =
        "Could not remove the sign-out marker " + void_marker().string() + ": " + c.stays;
    EXPECT_EQ(log_.find(stays).size(), 1u) << log_.text();

    // A sign-in beside it goes on, but is not remembered.
    log_.clear();
    EXPECT_FALSE(save_session_checked(orvix::SecretString(k_token), 9, "Beside", keyring).has_value());
    EXPECT_TRUE(keyring.entries.empty());
    EXPECT_EQ(log_.find(stays + "; the session is not kept in the keyring, so this sign-in is not remembered")
                  .size(),
              1u)
        << log_.text();
    EXPECT_FALSE(load_fallback_session("vantorel", keyring).has_value());

    // Once the user has removed it (or made the folder writable again), a sign-in is kept.
    c.mend();
    save_session_checked(orvix::SecretString(k_token), 10, "After", keyring).value();
    EXPECT_FALSE(fs::exists(fs::symlink_status(void_marker())));
    const auto after = load_fallback_session("vantorel", keyring);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->nickname, "After");
  }
}

TEST_F(SessionStoreTest, TheNewerOfFileAndEntryIsOffered) {
  struct Case {
    const char* name;
    std::int64_t entry_saved_at;
    std::int64_t file_saved_at;
    std::string offered;
    bool entry_kept;
  };
  const std::vector<Case> cases = {
      {"a file saved while the keyring was locked replaces the entry", 1000, 2000, "File", false},
      {"an entry newer than a left-over file", 3000, 2000, "Entry", true},
      {"the same second: the entry", 2000, 2000, "Entry", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryKeyring keyring;
    keyring.entries["vantorel"] = entry_text("Entry", c.entry_saved_at);
    write_file(file(), entry_text("File", c.file_saved_at));
    auto loaded = load_fallback_session("vantorel", keyring);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->nickname, c.offered);
    EXPECT_EQ(keyring.entries.contains("vantorel"), c.entry_kept);
  }
}

// ---- Runs against a real Secret Service (tests/fixtures/secret_service/run-with-keyring) ----

class SecretServiceTest : public SessionStoreTest {
 protected:
  void SetUp() override {
    if (scenario().empty()) GTEST_SKIP() << "runs only inside tests/fixtures/secret_service/run-with-keyring";
    SessionStoreTest::SetUp();
  }
  static std::pair<int, std::string> lookup_with_secret_tool() {
    return orvix::test::run_command("secret-tool lookup xdg:schema org.orvix.launcher.Session game vantorel 2>/dev/null");
  }
  static bool collection_locked() {
    auto [status, out] = orvix::test::run_command(
        "gdbus call --session --dest org.freedesktop.secrets --object-path "
        "/org/freedesktop/secrets/collection/login "
        "--method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>/dev/null");
    return status != 0 || out.find("false") == std::string::npos;
  }
  // Opens the login keyring as the desktop's login does, with its password through
  // gnome-keyring's own interface, so that no prompt is needed. Every call is bounded.
  static void unlock_keyring() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << error->message;
    auto call = [&](const char* interface, const char* method, GVariant* args) {
      return g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                         interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                         nullptr, &error);
    };
    GVariant* opened = call("org.freedesktop.Secret.Service", "OpenSession",
                            g_variant_new("(sv)", "plain", g_variant_new_string("")));
    ASSERT_NE(opened, nullptr) << error->message;
    GVariant* ignored = nullptr;
    const char* session = nullptr;
    g_variant_get(opened, "(v&o)", &ignored, &session);
    constexpr std::string_view password = "throwaway-test-password";
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
    GVariant* unlocked =
        call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
             g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", secret));
    std::string why = unlocked == nullptr ? error->message : "";
    if (unlocked != nullptr) g_variant_unref(unlocked);
    g_variant_unref(ignored);
    g_variant_unref(opened);
    if (error != nullptr) g_error_free(error);
    g_object_unref(bus);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_FALSE(collection_locked());
  }
  // Puts back what the "locked" scenario starts with: the fixture's entry in a locked keyring.
  static void restore_locked_entry() {
    orvix::test::run_command(
        "printf '%s' '{\"refresh_token\":\"locked-entry-token\",\"player_id\":3,\"nickname\":\"Locked\","
        "\"saved_at\":1}' | secret-tool store --label='Orvix launcher session (vantorel)' "
        "xdg:schema org.orvix.launcher.Session game vantorel");
    orvix::test::run_command(
        "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
        "--method org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" "
        ">/dev/null");
    ASSERT_TRUE(collection_locked());
  }
  // Whether the service holds a locked item of ours; asks without unlocking anything.
  static bool service_has_locked_item() {
    auto [status, out] = orvix::test::run_command(
        "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
        "--method org.freedesktop.Secret.Service.SearchItems \"{'game': 'vantorel'}\" 2>&1");
    return status == 0 && out.find("], [objectpath") != std::string::npos;
  }
};

TEST_F(SecretServiceTest, UnlockedServiceHoldsTheSession) {
  if (scenario() != "unlocked") GTEST_SKIP() << "unlocked keyring only";
  SessionKeyring& keyring = default_session_keyring();
  save(1, "Old");  // an older plaintext copy, which the secure save removes
  save_session(orvix::SecretString(k_token), 77, "Keyed");
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(count(spdlog::level::warn, k_plaintext_warn), 1u);  // only the copy written above

  auto [status, secret] = lookup_with_secret_tool();
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(secret.starts_with(R"({"refresh_token":")" + std::string(k_token) +
                                 R"(","player_id":77,"nickname":"Keyed","saved_at":)"))
      << secret;

  auto loaded = load_fallback_session("vantorel");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->refresh_token, k_token);
  EXPECT_EQ(loaded->player_id, 77);
  EXPECT_EQ(keyring.lookup("van-torel").status, KeyringStatus::not_found);

  clear_session("vantorel");
  EXPECT_EQ(lookup_with_secret_tool().first, 1);
  EXPECT_FALSE(load_fallback_session("vantorel").has_value());
  EXPECT_TRUE(log_.at(spdlog::level::warn, k_target).size() == 1u);
}

TEST_F(SecretServiceTest, LockedOrAbsentServiceFallsBackToTheFile) {
  if (scenario() == "unlocked") GTEST_SKIP() << "locked keyring or no bus only";
  // "locked" and "prompt" start with an entry stored before the lock; "silent" has a service that
  // never answers and "nobus" none.
  save_session(orvix::SecretString(k_token), 12, "Filed");
  EXPECT_EQ(count(spdlog::level::warn, k_plaintext_warn), 1u);
  EXPECT_EQ(orvix::test::file_mode(file()), 0600u);
  auto loaded = load_fallback_session("vantorel");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->nickname, "Filed");

  clear_session("vantorel");
  EXPECT_FALSE(fs::exists(file()));
  if (scenario() == "silent") {
    KeyringReply reply = default_session_keyring().lookup("vantorel");
    EXPECT_EQ(reply.status, KeyringStatus::unavailable);
    EXPECT_EQ(reply.detail, "no answer before the deadline");
  }
  if (scenario() == "nobus" || scenario() == "silent") {
    EXPECT_TRUE(log_.at(spdlog::level::warn, k_target).size() == 1u);
  } else {
    // The locked entry cannot be removed without unlocking, which would prompt.
    EXPECT_EQ(log_.find("Keyring is locked, the saved session entry could not be removed from it").size(), 1u);
    EXPECT_TRUE(service_has_locked_item());
  }
}

// The open descriptors of this process. A private main context of the secret store that
// outlives its call keeps one: its wake-up descriptor.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(SecretServiceTest, CallsGivenUpOnLeaveNothingBehind) {
  if (scenario() != "silent") GTEST_SKIP() << "a service that never answers only";
  // With the usual grace a call waits for its own cancellation, and runs on what earlier calls
  // left: the first one loads the libraries and connects to the bus.
  const KeyringLimits waiting{std::chrono::milliseconds(50), KeyringLimits{}.grace};
  override_keyring_limits_for_testing(waiting);
  SessionKeyring& keyring = default_session_keyring();
  EXPECT_EQ(keyring.lookup("vantorel").status, KeyringStatus::unavailable);
  const std::size_t before = open_descriptors();
  // Without a grace period every call gives up on its operation at the deadline, before the
  // cancelled operation has come back.
  override_keyring_limits_for_testing({std::chrono::milliseconds(50), std::chrono::milliseconds(0)});
  for (int round = 0; round < 3; ++round) {
    for (const KeyringReply& reply :
         {keyring.lookup("vantorel"), keyring.store("vantorel", "{}"), keyring.remove("vantorel")}) {
      EXPECT_EQ(reply.status, KeyringStatus::unavailable);
      EXPECT_EQ(reply.detail, "no answer before the deadline");
    }
  }
  override_keyring_limits_for_testing(waiting);
  EXPECT_EQ(keyring.lookup("vantorel").status, KeyringStatus::unavailable);
  // Nine calls left nine contexts behind before; GLib itself may hold one descriptor more or
  // less from one moment to the next.
  EXPECT_LE(open_descriptors(), before + 1);
  override_keyring_limits_for_testing({});
}

TEST_F(SecretServiceTest, ASignOutWhileLockedStaysSignedOutOnceUnlocked) {
  if (scenario() != "locked") GTEST_SKIP() << "locked keyring only";
  ASSERT_TRUE(service_has_locked_item());
  clear_session("vantorel");
  EXPECT_EQ(log_.find("Keyring is locked, the saved session entry could not be removed from it").size(), 1u);
  ASSERT_TRUE(fs::exists(void_marker()));
  EXPECT_EQ(read_file(void_marker()).find("locked-entry-token"), std::string::npos);

  // The next start, with the keyring unlocked: no saved session, so the sign-in form and not
  // quick access; the signed-out entry is gone from the keyring and the marker with it.
  unlock_keyring();
  EXPECT_FALSE(load_fallback_session("vantorel").has_value());
  EXPECT_EQ(lookup_with_secret_tool().first, 1);
  EXPECT_FALSE(fs::exists(void_marker()));
  restore_locked_entry();
}

TEST_F(SecretServiceTest, ASaveWhileLockedReplacesTheOlderEntry) {
  if (scenario() != "locked") GTEST_SKIP() << "locked keyring only";
  ASSERT_TRUE(service_has_locked_item());
  save_session(orvix::SecretString(k_token), 12, "Filed");  // to the file: the keyring is locked
  ASSERT_TRUE(fs::exists(file()));

  unlock_keyring();
  auto loaded = load_fallback_session("vantorel");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->nickname, "Filed");
  EXPECT_EQ(loaded->refresh_token, k_token);
  // The older entry is not kept to come back later.
  EXPECT_EQ(lookup_with_secret_tool().first, 1);
  clear_session("vantorel");
  EXPECT_FALSE(load_fallback_session("vantorel").has_value());
  restore_locked_entry();
}

}  // namespace
}  // namespace orvix::launcher::session
