/*
 * Checks how the environment decides where the launcher and the game keep their data. The table
 * test hands plain values to folders_from, so its cases need no change to the real environment.
 * The other tests go through the path functions: first unsettled, where each call follows the
 * current variables, then after settle_folders, where later changes have no effect. Settling
 * cannot be undone within a process, so that test does it in a child and compares the text that
 * comes back.
 */
#include "src/shell/paths.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "child_output.hpp"
#include "tests/shell/shell_test_support.hpp"

#include <optional>
#include <string>

namespace orvix::launcher::shell {
namespace {

using std::nullopt;

TEST(Folders, RulesOverEnvironmentCombinations) {
  struct Case {
    const char* what;
    // In order: XDG_DATA_HOME, HOME, the home from the user database, TMPDIR. nullopt stands for
    // unset and "" for set but empty; both must lead to the next choice.
    FolderInputs in;
    // nullopt means no home was found, which is also when temporary_fallback must be true.
    std::optional<std::string> user_data;
    std::string launcher_data;
    std::string game_root;
  };
  const Case cases[] = {
      {"absolute XDG_DATA_HOME wins", {"/x/data", "/home/u", "/pw", "/t"},
       "/x/data", "/x/data/Orvix", "/x/data/Brennacor/Vantorel"},
      {"relative XDG_DATA_HOME is ignored", {"data", "/home/u", nullopt, nullopt},
       "/home/u/.local/share", "/home/u/.local/share/Orvix", "/home/u/.local/share/Brennacor/Vantorel"},
      {"empty XDG_DATA_HOME is ignored", {"", "/home/u", nullopt, nullopt},
       "/home/u/.local/share", "/home/u/.local/share/Orvix", "/home/u/.local/share/Brennacor/Vantorel"},
      {"empty HOME falls to the user database", {nullopt, "", "/pw", nullopt},
       "/pw/.local/share", "/pw/.local/share/Orvix", "/pw/.local/share/Brennacor/Vantorel"},
      {"unset HOME falls to the user database", {nullopt, nullopt, "/pw", nullopt},
       "/pw/.local/share", "/pw/.local/share/Orvix", "/pw/.local/share/Brennacor/Vantorel"},
      {"no home at all uses TMPDIR", {nullopt, nullopt, "", "/var/t"},
       nullopt, "/var/t/Orvix", "/var/t/Brennacor/Vantorel"},
      {"no home and no TMPDIR uses /tmp", {nullopt, "", nullopt, nullopt},
       nullopt, "/tmp/Orvix", "/tmp/Brennacor/Vantorel"},
      {"relative TMPDIR counts as unset", {"rel", nullopt, nullopt, "tmp"},
       nullopt, "/tmp/Orvix", "/tmp/Brennacor/Vantorel"},
      {"empty TMPDIR counts as unset", {nullopt, nullopt, nullopt, ""},
       nullopt, "/tmp/Orvix", "/tmp/Brennacor/Vantorel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Folders f = folders_from(c.in);
    EXPECT_EQ(f.user_data, c.user_data ? std::optional<std::filesystem::path>(*c.user_data) : nullopt);
    // native() compares the exact spelling, whereas path equality goes element by element and
    // would accept a doubled slash.
    EXPECT_EQ(f.launcher_data.native(), c.launcher_data);
    EXPECT_EQ(f.game_root.native(), c.game_root);
    EXPECT_EQ(f.temporary_fallback, !c.user_data.has_value());
  }
}

TEST(Folders, ReadTheEnvironmentAfreshOnEveryCall) {
  testing_support::ScopedEnv env("XDG_DATA_HOME", "/srv/one");
  EXPECT_EQ(lock_file_path("orvix-launcher.lock").native(), "/srv/one/Orvix/locks/orvix-launcher.lock");
  // A plain setenv is enough here, since env puts back the value from before the test when it
  // goes.
  setenv("XDG_DATA_HOME", "/srv/two", 1);
  EXPECT_EQ(launcher_data_dir().native(), "/srv/two/Orvix");
  EXPECT_EQ(game_root_dir().native(), "/srv/two/Brennacor/Vantorel");
  EXPECT_EQ(user_data_dir(), std::filesystem::path("/srv/two"));
}

// Once start-up has settled the folders it checked, a later change of the environment moves
// nothing. Settling lasts for the process, so it happens in a child.
TEST(Folders, SettledFoldersStayWhateverTheEnvironmentSaysLater) {
  const std::string seen = orvix::testing::output_of_child([] {
    setenv("XDG_DATA_HOME", "/srv/checked", 1);
    settle_folders(current_folders());
    setenv("XDG_DATA_HOME", "/srv/later", 1);
    // With HOME gone and XDG_DATA_HOME moved, any folder worked out afresh would fall under
    // /srv/later instead of /srv/checked.
    unsetenv("HOME");
    // Joins the four answers into one string for the parent; "none" would mark a missing user data
    // folder.
    return launcher_data_dir().string() + "|" + game_root_dir().string() + "|" +
           lock_file_path("orvix-launcher.lock").string() + "|" + user_data_dir().value_or("none").string();
  });
  EXPECT_EQ(seen,
            "/srv/checked/Orvix|/srv/checked/Brennacor/Vantorel|/srv/checked/Orvix/locks/orvix-launcher.lock|"
            "/srv/checked");
}

}  // namespace
}  // namespace orvix::launcher::shell
