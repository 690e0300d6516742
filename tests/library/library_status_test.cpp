/*
 * Checks how the launcher's update check and a game's status follow from what a GameLibrary holds.
 * A row of each table fills a new library by hand, runs the derivation with an explicit host
 * architecture and compares the result, so no row depends on the one before it. The first table
 * covers the launcher's own release and its effect on an installed game. The second holds the
 * launcher's side fixed apart from one flag and covers which fact wins when several are present.
 */
#include "src/library/library_status.hpp"

#include <gtest/gtest.h>

#include "orvix/engine/log.hpp"

namespace orvix::launcher::library {
namespace {

using namespace game_status;

// Shares the executable name with installed(), so a pair built by the two helpers differs in
// version and architecture alone.
packages::Release release(std::string version, std::string arch = "x64") {
  packages::Release r;
  r.version = std::move(version);
  r.arch = std::move(arch);
  r.exe = "vantorel-client";
  return r;
}

// With the same version and the default architecture this matches release(): "1.0.0" on both sides
// gives Installed, while release("1.0.0", "arm64") gives UpdateAvailable.
packages::InstalledInfo installed(std::string version, std::string arch = "x64") {
  return packages::InstalledInfo{std::move(version), "vantorel-client", 0, std::move(arch)};
}

// The rows turn on 0.1.11 as the running launcher's version: 0.1.12 is an update, 0.1.10 is not.
// They have to move along when that version does.
TEST(LauncherUpdate, BuildArchitectureTimesReleaseArchitectureTimesVersion) {
  struct Case {
    packages::HostArch build;
    std::optional<std::string> version;  // none: no launcher release
    std::string arch;
    bool update;
    // An unreadable version such as "latest" or "0.1" must log one warning and count as no update.
    bool warns;
  };
  // At an equal version only an x64 build offered an arm64 release updates, so 0.1.11 gives true
  // there and false for "universal". An older release is refused even when the architecture
  // differs, as 0.1.10 for arm64 shows. A leading "v" is accepted: "v0.1.12" reads as 0.1.12.
  const Case cases[] = {
      {packages::HostArch::X64, std::nullopt, "x64", false, false},
      {packages::HostArch::X64, "0.1.11", "x64", false, false},
      {packages::HostArch::X64, "0.1.11", "universal", false, false},
      {packages::HostArch::X64, "0.1.11", "arm64", true, false},
      {packages::HostArch::X64, "0.1.12", "x64", true, false},
      {packages::HostArch::X64, "v0.1.12", "arm64", true, false},
      {packages::HostArch::X64, "0.1.10", "arm64", false, false},
      {packages::HostArch::X64, "latest", "x64", false, true},
      // An arm64 build finds its own release at its own version: no reinstall at every start.
      {packages::HostArch::Arm64, "0.1.11", "arm64", false, false},
      {packages::HostArch::Arm64, "0.1.11", "x64", false, false},
      {packages::HostArch::Arm64, "0.1.11", "universal", false, false},
      {packages::HostArch::Arm64, "0.1.12", "arm64", true, false},
      {packages::HostArch::Arm64, "0.1.10", "arm64", false, false},
      {packages::HostArch::Arm64, "0.1", "arm64", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.build == packages::HostArch::X64 ? "x64 build, " : "arm64 build, ") +
                 c.version.value_or("none") + " " + c.arch);
    // A capture for each row keeps one row's warning out of the next row's count.
    orvix::log::Capture logs;
    GameLibrary library;
    if (c.version) library.launcher_release = release(*c.version, c.arch);
    EXPECT_EQ(launcher_update_available(library, c.build), c.update);
    // Counted before refresh_game_status runs, so the number belongs to the direct call alone.
    EXPECT_EQ(logs.find("Launcher version in the manifest is unreadable: ").size(), c.warns ? 1u : 0u);
    // The status follows: an arm64 build at its own version stays playable.
    library.manifest_error.reset();
    // With no fetch running, no error and a matching installed version, Installed is the expected
    // status unless the launcher update takes over. That makes the status below a direct reading
    // of c.update.
    library.checking = false;
    game_entry_mut(library, packages::GameId::Vantorel).installed = installed("1.0.0");
    game_entry_mut(library, packages::GameId::Vantorel).remote = release("1.0.0");
    refresh_game_status(library, c.build);
    EXPECT_EQ(game_entry(library, packages::GameId::Vantorel).status,
              c.update ? GameStatus{LauncherUpdateRequired{}} : GameStatus{Installed{}});
  }
}

// The rows fix the precedence: a dev build wins over an outdated launcher, an outdated launcher
// over a matching install, and a waiting package over a newer release. Downloading, Installing and
// Running survive a refresh, while Failed is worked out anew.
TEST(GameStatusDerivation, FromTheLibrary) {
  struct Case {
    const char* name;
    // The status the entry holds when the refresh starts; none stands for an entry whose status
    // has not been derived yet.
    std::optional<GameStatus> before;
    std::optional<packages::InstalledInfo> installed;
    std::optional<packages::Release> remote;
    // The rows give these five flags by position, in this order. Swapping two of them still
    // compiles and quietly tests another case.
    bool pending = false;
    bool dev = false;
    bool checking = false;
    bool manifest_error = false;
    bool launcher_update = false;
    GameStatus after;
  };
  // Game versions are compared as text: installed "1.2.0" against release "v1.2.0" is
  // UpdateAvailable, although the launcher's own check reads past the "v". Without a release, an
  // installed game is Installed once the manifest was read but Unavailable when the fetch failed.
  const Case cases[] = {
      {"fresh, not installed", std::nullopt, std::nullopt, std::nullopt, false, false, true, false, false, Checking{}},
      {"fresh, installed", std::nullopt, installed("1.0.0"), std::nullopt, false, false, true, false, false, Checking{}},
      {"installed, no release, manifest read", std::nullopt, installed("1.0.0"), std::nullopt, false, false, false, false, false, Installed{}},
      {"installed, no release, fetch failed", std::nullopt, installed("1.0.0"), std::nullopt, false, false, false, true, false, Unavailable{}},
      {"not installed, fetch failed", std::nullopt, std::nullopt, std::nullopt, false, false, false, true, false, Unavailable{}},
      {"not installed, no release", std::nullopt, std::nullopt, std::nullopt, false, false, false, false, false, Unavailable{}},
      {"not installed, release", std::nullopt, std::nullopt, release("1.0.0"), false, false, false, false, false, NotInstalled{}},
      {"same version and arch", std::nullopt, installed("1.0.0"), release("1.0.0"), false, false, false, false, false, Installed{}},
      {"other arch", std::nullopt, installed("1.0.0"), release("1.0.0", "arm64"), false, false, false, false, false, UpdateAvailable{}},
      {"newer release", std::nullopt, installed("1.0.0"), release("1.0.1"), false, false, false, false, false, UpdateAvailable{}},
      {"texts, not versions", std::nullopt, installed("1.2.0"), release("v1.2.0"), false, false, false, false, false, UpdateAvailable{}},
      {"waiting package", std::nullopt, installed("1.0.0"), release("1.0.1"), true, false, false, false, false, ReadyToInstall{}},
      {"launcher outdated", std::nullopt, installed("1.0.0"), release("1.0.0"), false, false, false, false, true, LauncherUpdateRequired{}},
      {"dev build, launcher outdated", std::nullopt, std::nullopt, std::nullopt, false, true, false, false, true, Installed{}},
      {"dev build", std::nullopt, std::nullopt, std::nullopt, false, true, false, false, false, Installed{}},
      {"Failed is dropped", Failed{"boom"}, installed("1.0.0"), release("1.0.0"), false, false, false, false, false, Installed{}},
      {"Downloading stays", Downloading{0.5F}, installed("1.0.0"), release("1.0.0"), false, false, false, false, false, Downloading{0.5F}},
      {"Installing stays", Installing{}, std::nullopt, release("1.0.0"), false, false, false, false, false, Installing{}},
      {"Running stays", Running{}, installed("1.0.0"), release("1.0.1"), false, false, false, false, false, Running{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameLibrary library;
    GameEntry& e = game_entry_mut(library, packages::GameId::Vantorel);
    // Set before the refresh, which reads the old status to decide whether to keep it.
    e.status = c.before;
    e.installed = c.installed;
    e.remote = c.remote;
    // The test creates no such file; ReadyToInstall is expected from the path being set.
    if (c.pending) e.pending_package = "/tmp/p.zip";
    if (c.dev) e.dev_build = DevBuild{"/d/target/debug/vantorel-client", "/d"};
    library.checking = c.checking;
    if (c.manifest_error) library.manifest_error = "no manifest";
    // Far above the 0.1.11 that the first table turns on, so this counts as a launcher update for
    // the x64 host below.
    if (c.launcher_update) library.launcher_release = release("9.0.0");
    refresh_game_status(library, packages::HostArch::X64);
    EXPECT_EQ(game_entry(library, packages::GameId::Vantorel).status, c.after);
  }
}

}  // namespace
}  // namespace orvix::launcher::library
