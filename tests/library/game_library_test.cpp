// The library's model as the screen reads it: the entry lookup and the status line.
#include "src/library/game_library.hpp"

#include <gtest/gtest.h>

#include "src/base/result.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::library {
namespace {

// Checks the line of text shown for a game. Each test builds a GameLibrary, and the later two
// change its Vantorel entry and the fields shared by the whole library before reading
// game_status_text. The entry's status decides where the line comes from: the remote release, the
// installed record, the manifest error, the launcher's update state or the status itself. The
// active language is shared by the whole process, so those two tests set English first.
packages::Release sized_release(std::string version, std::uint64_t size) {
  packages::Release r;
  r.version = std::move(version);
  r.size = size;
  r.arch = "x64";
  return r;
}

TEST(GameLibrary, StartsWithOneEntryPerGameAndNoStatus) {
  GameLibrary library;
  ASSERT_EQ(library.entries.size(), std::size(packages::k_all_games));
  const GameEntry& entry = game_entry(library, packages::GameId::Vantorel);
  EXPECT_FALSE(entry.status.has_value());
  // A new entry has no status at all; status_or_checking reads that as Checking, which is why the
  // line below is there before any worker has reported.
  EXPECT_TRUE(std::holds_alternative<game_status::Checking>(status_or_checking(entry)));
  EXPECT_TRUE(library.checking);
  EXPECT_EQ(game_status_text(library, packages::GameId::Vantorel), "Checking for updates…");
}

TEST(GameLibrary, StatusLineFollowsTheStatus) {
  locale::set_active_language(locale::Language::English);
  struct Case {
    const char* name;
    GameStatus status;
    std::optional<packages::Release> remote;
    std::optional<packages::InstalledInfo> installed;
    // Only a flag in the table; the loop turns it into a default DevBuild on the entry.
    bool dev_build;
    std::optional<std::string> manifest_error;
    LauncherUpdateState update;
    // A question mark stands where the row supplies no new version, as in the update and idle
    // launcher rows. Percentages round to the nearest whole number, so 0.999 already reads 100%
    // while the download still runs. A development build gives an empty line even though an
    // installed record is set.
    std::string expected;
  };
  const packages::InstalledInfo installed{"1.0.0", "game", 0, "x64"};
  // Sizes count in binary units, so 1572864 bytes are 1.5 MB. Size 0 drops the size from the line,
  // while 1 byte is raised to 1 MB. Exact halves go to the even neighbour: 1.5 MB and 2.5 MB both
  // read 2 MB, and 1.25 GB reads 1.2 GB. The unit is chosen before rounding, so one byte below 1
  // GB reads 1024 MB.
  const std::vector<Case> cases = {
      {"unavailable", game_status::Unavailable{}, {}, {}, false, {}, {}, "Not available for download yet."},
      {"unavailable, error", game_status::Unavailable{}, {}, {}, false, "boom", {}, "boom"},
      {"no release", game_status::NotInstalled{}, {}, {}, false, {}, {}, ""},
      {"size 0", game_status::NotInstalled{}, sized_release("1.2", 0), {}, false, {}, {}, "Version 1.2"},
      {"1 byte",
       game_status::NotInstalled{},
       sized_release("1.2", 1),
       {},
       false,
       {},
       {},
       "Version 1.2 · 1 MB"},
      {"1.5 MB",
       game_status::NotInstalled{},
       sized_release("1.2", 1572864),
       {},
       false,
       {},
       {},
       "Version 1.2 · 2 MB"},
      {"2.5 MB",
       game_status::NotInstalled{},
       sized_release("1.2", 2621440),
       {},
       false,
       {},
       {},
       "Version 1.2 · 2 MB"},
      {"below 1 GB",
       game_status::NotInstalled{},
       sized_release("1.2", 1073741823),
       {},
       false,
       {},
       {},
       "Version 1.2 · 1024 MB"},
      {"1 GB",
       game_status::NotInstalled{},
       sized_release("1.2", 1073741824),
       {},
       false,
       {},
       {},
       "Version 1.2 · 1.0 GB"},
      {"1.25 GB",
       game_status::NotInstalled{},
       sized_release("1.2", 1342177280),
       {},
       false,
       {},
       {},
       "Version 1.2 · 1.2 GB"},
      {"5.5 GB",
       game_status::NotInstalled{},
       sized_release("1.2", 5905580032),
       {},
       false,
       {},
       {},
       "Version 1.2 · 5.5 GB"},
      {"50 %", game_status::Downloading{0.5F}, {}, {}, false, {}, {}, "Downloading… 50%"},
      {"99.9 %", game_status::Downloading{0.999F}, {}, {}, false, {}, {}, "Downloading… 100%"},
      {"installed", game_status::Installed{}, {}, installed, false, {}, {}, "Version 1.0.0 installed"},
      {"dev build", game_status::Installed{}, {}, installed, true, {}, {}, ""},
      {"update",
       game_status::UpdateAvailable{},
       {},
       installed,
       false,
       {},
       {},
       "New version ? available (installed: 1.0.0)"},
      {"failed", game_status::Failed{"disk full"}, {}, {}, false, {}, {}, "disk full"},
      {"launcher idle",
       game_status::LauncherUpdateRequired{},
       {},
       {},
       false,
       {},
       launcher_update::Idle{},
       "New launcher version (?) — update to play"},
      {"launcher 42 %",
       game_status::LauncherUpdateRequired{},
       {},
       {},
       false,
       {},
       launcher_update::Downloading{0.42F},
       "Downloading… 42%"},
      {"launcher failed",
       game_status::LauncherUpdateRequired{},
       {},
       {},
       false,
       {},
       launcher_update::Failed{"no"},
       "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new library for each row, so no error or release from an earlier row can show up in this
    // one.
    GameLibrary library;
    GameEntry& entry = game_entry_mut(library, packages::GameId::Vantorel);
    entry.status = c.status;
    entry.remote = c.remote;
    entry.installed = c.installed;
    if (c.dev_build) entry.dev_build = DevBuild{};
    // When set, this text replaces the usual line of an unavailable game, as the row with "boom"
    // shows.
    library.manifest_error = c.manifest_error;
    library.launcher_update = c.update;
    EXPECT_EQ(game_status_text(library, packages::GameId::Vantorel), c.expected);
  }
}

// A worker reports its failure as a message; the panel keeps it and shows it in whichever
// language it is drawn in.
TEST(GameLibrary, AWorkersFailureIsShownInTheLanguageOfTheScreen) {
  // The checks below name their language, so the text has to follow that argument and not the
  // English that was active when the errors were made.
  locale::set_active_language(locale::Language::English);
  const base::Args args{{"error", std::string("HTTP status 404")}};
  GameLibrary library;
  // This error and the launcher's stay set through all the rows. Each status has to pick its own
  // source, and taking the wrong one would show the text of another key.
  library.manifest_error = PanelText(base::Error("manifest-error-fetch", args));
  library.launcher_update = launcher_update::Failed{PanelText(base::Error("launcher-update-error-readonly"))};
  GameEntry& entry = game_entry_mut(library, packages::GameId::Vantorel);
  struct Case {
    const char* name;
    GameStatus status;
    // The expected text is looked up by key in the catalogue, so rewording a translation does not
    // break the test.
    std::string key;
  };
  const Case cases[] = {
      {"unavailable", game_status::Unavailable{}, "manifest-error-fetch"},
      {"download failed", game_status::Failed{PanelText(base::Error("install-error-download", args))},
       "install-error-download"},
      {"launcher update failed", game_status::LauncherUpdateRequired{}, "launcher-update-error-readonly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entry.status = c.status;
    // The same arguments go to every lookup, although the read-only error was made without any;
    // the match rests on that message not using them.
    for (locale::Language language : locale::k_languages)
      EXPECT_EQ(game_status_text(library, packages::GameId::Vantorel, language),
                locale::translate_in(language, c.key, args));
  }
  // A text that no message made is shown as it is, in every language.
  entry.status = game_status::Failed{PanelText(base::Error::plain("Connection reset by peer"))};
  // Read in a language other than the active one, to show that plain text passes through
  // untranslated.
  EXPECT_EQ(game_status_text(library, packages::GameId::Vantorel, locale::Language::Japanese),
            "Connection reset by peer");
}

}  // namespace
}  // namespace orvix::launcher::library
