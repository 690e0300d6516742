#include "src/session/saved_session.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "src/session/session_store.hpp"

namespace orvix::launcher::session {
namespace {

namespace fs = std::filesystem;

// The file backend only: no test of this binary may reach a desktop keyring.
[[maybe_unused]] const bool k_bus_isolated = [] {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  return true;
}();

class SavedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvix-saved-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    reset_legacy_session_copy_for_tests();
  }
  void TearDown() override {
    reset_legacy_session_copy_for_tests();
    fs::remove_all(dir_);
  }
  // A session file under `game_id`, as an earlier launcher left it.
  void write_session(std::string_view game_id) {
    auto path = *fallback_session_path(game_id);
    fs::create_directories(path.parent_path());
    FallbackSession s{orvix::SecretString("rt-legacy-token"), 7, "Nick", 1};
    std::FILE* f = std::fopen(path.c_str(), "w");
    auto text = serialize_fallback_session(s);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  bool exists(std::string_view game_id) { return fs::exists(*fallback_session_path(game_id)); }
  fs::path dir_;
};

TEST_F(SavedSessionTest, ClearsTheLegacyCopyOnlyAfterAFailedMigrationInThisRun) {
  struct Case {
    bool kept;
    bool legacy_left;
  };
  for (Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.kept ? "legacy copy kept" : "nothing kept");
    reset_legacy_session_copy_for_tests();
    write_session(k_session_game_id);
    write_session(k_legacy_session_game_id);
    if (c.kept) keep_legacy_session_copy();
    EXPECT_EQ(legacy_session_copy_kept(), c.kept);
    clear_saved_session();
    EXPECT_FALSE(exists(k_session_game_id));
    EXPECT_EQ(exists(k_legacy_session_game_id), c.legacy_left);
    // The rule holds for the rest of the run, not for one clear.
    if (c.kept) {
      write_session(k_legacy_session_game_id);
      clear_saved_session();
      EXPECT_FALSE(exists(k_legacy_session_game_id));
    }
    clear_session(k_legacy_session_game_id);
  }
}

}  // namespace
}  // namespace orvix::launcher::session
