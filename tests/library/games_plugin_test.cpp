// The library's systems in a headless app on a virtual clock, with the stand-in game client
// where a process is started.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game_client.hpp"
#include "game_messages.hpp"
#include "orvix/engine/log.hpp"
#include "src/library/external_watch.hpp"
#include "src/library/game_client_probe.hpp"
#include "src/library/game_process.hpp"
#include "src/library/pending_ban_modal.hpp"
#include "src/net/request_error.hpp"
#include "src/packages/installed_record.hpp"
#include "src/packages/self_update.hpp"
#include "src/session/handoff.hpp"
#include "src/shell/paths.hpp"
#include "tests/library/library_app.hpp"

namespace orvix::launcher::library {
namespace {

namespace fs = std::filesystem;
using namespace game_status;
using test::LibraryApp;

// Builds a release whose address is port 1 on loopback, where nothing listens, so a download that
// a test starts cannot fetch anything. The size is 3 × 1048576 bytes, which is what the status
// text shows as "3 MB".
packages::Release served_release(std::string version) {
  packages::Release r;
  r.version = std::move(version);
  r.arch = "x64";
  r.exe = "vantorel-client";
  r.url = "https://127.0.0.1:1/p.zip";
  r.size = 3 * 1048576;
  return r;
}

// Puts a task into the channel the library's systems read, in place of a worker thread. The entry
// changes when a later frame takes the task, so callers send first and then run a frame.
void send(LibraryApp& app, packages::GameTask task) {
  app.world().resource_ref<packages::GameTasks>().sender.send(std::move(task));
}

void install_game(LibraryApp& app, const std::string& version = "1.0.0") {
  const fs::path game = shell::game_root_dir();
  orvix::testing::install_game_client(game);
  packages::test::write_file(game / "installed.json", packages::write_installed_info(packages::InstalledInfo{
                                                          version, "vantorel-client", 1, "x64"}));
  app.entry().installed = packages::read_installed_info();
}

// The ids of this process's threads.
std::set<std::string> thread_ids() {
  std::set<std::string> ids;
  for (const auto& task : fs::directory_iterator("/proc/self/task"))
    ids.insert(task.path().filename().string());
  return ids;
}

// Waits, at most 10 s, until every thread started since `before` was taken has ended: what
// they print (a notice's line) has been written by then.
bool threads_started_since_ended(const std::set<std::string>& before) {
  for (int i = 0; i < 2000; ++i) {
    auto now = thread_ids();
    // The wait is over when the current ids are a subset of the earlier ones. Threads of the
    // earlier snapshot may have ended meanwhile without harm. std::includes needs sorted ranges,
    // which std::set gives.
    if (std::includes(before.begin(), before.end(), now.begin(), now.end())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Holds the client's lock as a running client does.
struct HeldClientLock {
  // The folder is created first because a fresh test directory may not have it, and open with
  // O_CREAT makes only the file. O_CLOEXEC keeps the descriptor out of a program started
  // meanwhile, which would otherwise keep the lock alive after this object is gone.
  HeldClientLock() {
    fs::create_directories(game_client_lock_path().parent_path());
    fd = ::open(game_client_lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ::flock(fd, LOCK_EX | LOCK_NB);
  }
  // An flock lock belongs to the open file description, so closing the descriptor releases it. A
  // test must keep this object in scope for as long as the client should seem to run.
  ~HeldClientLock() { ::close(fd); }
  int fd;
};

// The status is already Checking before any frame has run, so the panel has something to show from
// the start. After the manifest frame the tick is taken, and the two later frames must leave the
// entry unmarked: a needless write there would count as a change in each idle frame.
TEST(GamesPlugin, TheStatusIsKnownFromTheFirstFrameAndAnIdleFrameMarksNothing) {
  LibraryApp app;
  EXPECT_EQ(app.entry().status, GameStatus{Checking{}});
  EXPECT_EQ(game_status_text(app.library(), packages::GameId::Vantorel), "Checking for updates…");
  app.settle();
  packages::ManifestData data;
  data.releases["van-torel"] = served_release("1.0.0");
  send(app, packages::ManifestFetched{data});
  app.frame();
  EXPECT_EQ(app.entry().status, GameStatus{NotInstalled{}});
  EXPECT_EQ(game_status_text(app.library(), packages::GameId::Vantorel), "Version 1.0.0 · 3 MB");
  auto tick = app.tick();
  app.frame();
  app.frame(1.0);  // the 2 s and 30 s checks are not due; nothing to do
  EXPECT_FALSE(app.marked_since(tick));
}

// Each row sets up an entry, sends its tasks and runs one frame. The rows show that progress
// counts only while the status is Downloading, that a failed download becomes a Failed status with
// the same error, and that a finished one leaves its package pending until the install.
TEST(GamesPlugin, WorkerMessagesMoveTheStatus) {
  struct Case {
    const char* name;
    std::function<void(LibraryApp&)> setup;
    std::vector<packages::GameTask> tasks;
    GameStatus after;
    bool pending_after;
  };
  auto downloading = [](bool updating) {
    // The flag is captured by value because the returned function runs later, from the table, when
    // the outer call's parameter no longer exists.
    return [updating](LibraryApp& app) {
      app.entry().remote = served_release("1.0.0");
      app.entry().status = Downloading{0.0F};
      app.entry().updating = updating;
      app.library().checking = false;
    };
  };
  const Case cases[] = {
      {"progress while downloading",
       downloading(false),
       {packages::DownloadProgress{packages::GameId::Vantorel, 0.5F}},
       Downloading{0.5F},
       false},
      {"progress when not downloading",
       [](LibraryApp& a) { a.entry().status = Installed{}; },
       {packages::DownloadProgress{packages::GameId::Vantorel, 0.5F}},
       Installed{},
       false},
      {"download failed",
       downloading(true),
       {packages::DownloadFinished{
           packages::GameId::Vantorel,
           unexpected(base::Error("install-error-download", {base::arg("error", "net down")}))}},
       Failed{PanelText(base::Error("install-error-download", {base::arg("error", "net down")}))},
       false},
      {"downloaded, not an update",
       downloading(false),
       {packages::DownloadFinished{packages::GameId::Vantorel, fs::path("/tmp/p.zip")}},
       ReadyToInstall{},
       true},
      {"server status is no status",
       downloading(false),
       {packages::ServerStatus{packages::GameId::Vantorel, true}},
       Downloading{0.0F},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryApp app;
    // The start-up fetch's failure must land first: arriving with the task, it would
    // recompute the status the task set.
    app.settle();
    c.setup(app);
    for (const auto& t : c.tasks) send(app, t);
    app.frame();
    EXPECT_EQ(app.entry().status, c.after);
    EXPECT_EQ(app.entry().pending_package.has_value(), c.pending_after);
  }
}

// For an update, a finished download goes on to the install without a press, and the single
// refusal line is the proof of that attempt. Since the client's lock is held, the install does not
// start: the status stays ReadyToInstall and the updating flag is kept.
TEST(GamesPlugin, AnUpdateDownloadedWhileAClientRunsWaitsWithTheNotice) {
  library::test::LibraryApp app;
  app.settle();
  app.entry().remote = served_release("1.0.1");
  app.entry().status = Downloading{0.9F};
  app.entry().updating = true;
  // The lock has to be held before the frame that takes DownloadFinished, because that same frame
  // tries to install.
  HeldClientLock lock;
  orvix::log::Capture logs;
  send(app, packages::DownloadFinished{packages::GameId::Vantorel, fs::path("/tmp/p.zip")});
  app.frame();
  EXPECT_EQ(app.entry().status, library::GameStatus{ReadyToInstall{}});
  EXPECT_TRUE(app.entry().updating);
  EXPECT_EQ(logs.find("Game client running outside the launcher — install/update refused").size(), 1u);
}

TEST(GamesPlugin, MaintenanceIsLoggedOnlyWhenItChanges) {
  library::test::LibraryApp app;
  app.settle();
  orvix::log::Capture logs;
  // The flag starts out false, so the four messages mean: no change, on, no change, off. That
  // gives one "on" line and one "off" line, even though the four are handled within a single
  // frame.
  for (bool m : {false, true, true, false}) send(app, packages::ServerStatus{packages::GameId::Vantorel, m});
  app.frame();
  EXPECT_EQ(logs.find("vantorel: maintenance on").size(), 1u);
  EXPECT_EQ(logs.find("vantorel: maintenance off").size(), 1u);
  EXPECT_FALSE(app.entry().maintenance);
}

// The marker holds the code "1", which must turn up as "(code 1)" in the panel and in the log. In
// a normal start the marker is deleted once read, so the next start does not report the same
// failure again. With the development switch the marker is left alone, the launcher update stays
// Idle and no manifest check runs.
TEST(GamesPlugin, AFailedSwapIsReportedOnceUnlessTheDevelopmentSwitchIsOn) {
  for (bool dev : {false, true}) {
    SCOPED_TRACE(dev ? "development switch" : "normal start");
    // The capture is opened before the app is built, so that lines logged during its start-up are
    // caught as well.
    orvix::log::Capture logs;
    library::test::LibraryApp app([&](library::test::LibraryApp& a) {
      a.config().dev_mode = dev;
      packages::test::write_file(packages::swap_failed_marker_path(), "1\n");
    });
    app.frame();
    if (dev) {
      EXPECT_TRUE(fs::exists(packages::swap_failed_marker_path()));
      EXPECT_EQ(app.library().launcher_update, library::LauncherUpdateState{launcher_update::Idle{}});
      EXPECT_FALSE(app.library().checking);
      EXPECT_EQ(app.entry().status, library::GameStatus{Unavailable{}});
      continue;
    }
    EXPECT_FALSE(fs::exists(packages::swap_failed_marker_path()));
    const auto* failed = std::get_if<library::launcher_update::Failed>(&app.library().launcher_update);
    ASSERT_TRUE(failed);
    // The message is kept in a form that can be rendered in either language, and the code has to
    // survive in both. The log gets it once, not once per language.
    EXPECT_NE(failed->message.in(locale::Language::English).find("(code 1)"), std::string::npos);
    EXPECT_NE(failed->message.in(locale::Language::French).find("(code 1)"), std::string::npos);
    EXPECT_EQ(logs.find("(code 1)").size(), 1u);
  }
}

// The folder "/src/client" leads to "/src/client/target/debug/vantorel-client". Nothing in the
// test creates that path, so the status is Installed because the setting names a build, and the
// status text is empty as there is no served version to show.
TEST(GamesPlugin, ADevelopmentClientFolderIsTheBuildToOpen) {
  orvix::log::Capture logs;
  library::test::LibraryApp app([](library::test::LibraryApp& a) {
    a.config().dev_mode = true;
    a.config().dev_client_dir = "/src/client";
  });
  app.frame();
  ASSERT_TRUE(app.entry().dev_build);
  EXPECT_EQ(app.entry().dev_build->exe_path, fs::path("/src/client/target/debug/vantorel-client"));
  EXPECT_EQ(app.entry().status, library::GameStatus{Installed{}});
  EXPECT_EQ(library::game_status_text(app.library(), packages::GameId::Vantorel), "");
  EXPECT_EQ(logs.find("DEV: vantorel opens the local build /src/client/target/debug/vantorel-client").size(),
            1u);
}

// The check for the record runs on the virtual clock every 2 s. One second after the removal the
// old status still stands; at 1.0 + 1.1 = 2.1 s the check has come due and the entry falls back to
// NotInstalled.
TEST(GamesPlugin, TheRemovedInstallationIsNoticedWithinTwoSeconds) {
  library::test::LibraryApp app;
  install_game(app);
  app.entry().remote = served_release("1.0.0");
  app.library().checking = false;
  app.entry().status = Installed{};
  app.frame();
  fs::remove(shell::game_root_dir() / "installed.json");
  app.frame(1.0);
  EXPECT_EQ(app.entry().status, library::GameStatus{Installed{}});
  app.frame(1.1);
  EXPECT_EQ(app.entry().status, library::GameStatus{NotInstalled{}});
}

// One press does what the current status calls for, and each row pins one guard. Under maintenance
// only the exact code "Zk" lets a launch through: "Z", "Zkk" and "ZK" are refused, so the
// comparison is neither by prefix nor blind to case.
TEST(GamesPlugin, ActionsFollowTheStatusAndTheirGuards) {
  struct Case {
    const char* name;
    std::function<void(library::test::LibraryApp&)> setup;
    int presses;
    library::GameStatus after;
    // The number of network commands the presses must produce. Two presses before one frame give
    // two session checks but a single PendingLaunch, since that is a resource and exists at most
    // once.
    std::size_t quick_access;
    bool pending;
  };
  auto installed = [](std::function<void(library::test::LibraryApp&)> more = {}) {
    return [more](library::test::LibraryApp& app) {
      install_game(app);
      app.entry().remote = served_release("1.0.0");
      app.library().checking = false;
      app.entry().status = Installed{};
      app.session().refresh_token = orvix::SecretString("token-1");
      // Rows without an extra step pass an empty std::function, and calling one would throw
      // std::bad_function_call.
      if (more) more(app);
    };
  };
  // A launch that is already pending swallows a further press, unless the network client is
  // retrying: then the press sends a new session check. Unavailable reacts to a press only when a
  // manifest error is recorded, in which case the check starts again.
  const Case cases[] = {
      {"play confirms the session", installed(), 1, Installed{}, 1, true},
      {"two presses in a frame both confirm", installed(), 2, Installed{}, 2, true},
      {"maintenance, no code", installed([](LibraryApp& a) { a.entry().maintenance = true; }), 1, Installed{},
       0, false},
      {"maintenance, Z", installed([](LibraryApp& a) {
         a.entry().maintenance = true;
         a.session().penalty_status = "Z";
       }),
       1, Installed{}, 0, false},
      {"maintenance, Zkk", installed([](LibraryApp& a) {
         a.entry().maintenance = true;
         a.session().penalty_status = "Zkk";
       }),
       1, Installed{}, 0, false},
      {"maintenance, ZK", installed([](LibraryApp& a) {
         a.entry().maintenance = true;
         a.session().penalty_status = "ZK";
       }),
       1, Installed{}, 0, false},
      {"maintenance, Zk", installed([](LibraryApp& a) {
         a.entry().maintenance = true;
         a.session().penalty_status = "Zk";
       }),
       1, Installed{}, 1, true},
      {"a launch pending", installed([](LibraryApp& a) { a.world().insert_resource(PendingLaunch{}); }), 1,
       Installed{}, 0, true},
      {"a launch pending while retrying", installed([](LibraryApp& a) {
         a.world().insert_resource(PendingLaunch{});
         a.world().resource_ref<net::NetworkClient>().retrying->store(true);
       }),
       1, Installed{}, 1, true},
      {"no session", installed([](LibraryApp& a) { a.session().refresh_token.reset(); }), 1, Installed{}, 0,
       false},
      {"failed download retries",
       [](LibraryApp& a) {
         a.entry().remote = served_release("1.0.0");
         a.library().checking = false;
         a.entry().status = Failed{"net down"};
       },
       1, Downloading{0.0F}, 0, false},
      {"unavailable without an error",
       [](LibraryApp& a) {
         a.library().manifest_error.reset();
         a.entry().status = Unavailable{};
       },
       1, Unavailable{}, 0, false},
      {"unavailable after a failed fetch",
       [](LibraryApp& a) {
         a.library().checking = false;
         a.library().manifest_error = "down";
         a.entry().status = Unavailable{};
       },
       1, Checking{}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryApp app;
    // The start-up fetch has to be over before the row's setup runs, or its failure would
    // overwrite the status the row sets.
    app.settle();
    c.setup(app);
    for (int i = 0; i < c.presses; ++i) app.press();
    app.frame();
    EXPECT_EQ(app.entry().status, c.after);
    const auto kinds = app.network.wait_for(c.quick_access);
    EXPECT_EQ(kinds.size(), c.quick_access);
    EXPECT_EQ(app.world().has_resource<PendingLaunch>(), c.pending);
    // The session counts as logging in exactly when a check was sent, so a refused press must not
    // leave this flag set.
    EXPECT_EQ(app.session().logging_in, c.quick_access > 0);
  }
}

// The lock stands for a client the launcher did not start. Both kinds of press must leave the
// status as it was and log one line, with its own wording for a download and for a launch.
TEST(GamesPlugin, AClientHoldingItsLockRefusesDownloadAndLaunchWithTheirNotices) {
  for (bool play : {false, true}) {
    SCOPED_TRACE(play ? "play" : "download");
    library::test::LibraryApp app;
    app.settle();
    app.entry().remote = served_release("1.0.0");
    if (play) {
      install_game(app);
      app.session().refresh_token = orvix::SecretString("t");
    }
    app.entry().status = play ? library::GameStatus{Installed{}} : library::GameStatus{NotInstalled{}};
    HeldClientLock lock;
    orvix::log::Capture logs;
    app.press();
    app.frame();
    EXPECT_EQ(app.entry().status,
              play ? library::GameStatus{Installed{}} : library::GameStatus{NotInstalled{}});
    EXPECT_EQ(logs.find(play ? "launch refused" : "install/update refused").size(), 1u);
  }
}

// A launch through the whole path: the session check's answer raises SessionReady.
struct Launched {
  library::test::LibraryApp app;
  fs::path report = app.dir / "report.json";
  fs::path plan = app.dir / "plan.txt";
  library::test::ScopedEnv report_env{"VANTOREL_CLIENT_REPORT", report.string()};
  library::test::ScopedEnv plan_env{"VANTOREL_CLIENT_PLAN", plan.string()};
  library::test::ScopedEnv wait_env{"VANTOREL_CLIENT_MAX_WAIT_MS", "20000"};

  explicit Launched(const std::vector<std::string>& steps) {
    orvix::testing::write_client_plan(plan, steps);
    app.settle();
    install_game(app);
    app.entry().remote = served_release("1.0.0");
    app.library().checking = false;
    app.entry().status = Installed{};
    auto& s = app.session();
    // The quote inside the token makes the handoff prove its escaping: it has to be written as
    // tok\"en for the JSON to stay valid.
    s.refresh_token = orvix::SecretString("tok\"en");
    s.player_id = 42;
    s.nickname = "Nick";
    s.persistent = true;
    app.press();
    app.frame();
    // The event is raised by hand, in place of the session check's answer, and twice within one
    // frame. Only one launch is pending, so only one client may start; the caller sees this in the
    // single HideToTray.
    app.world().resource_mut<engine::Events<library::SessionReady>>()->send({});
    app.world().resource_mut<engine::Events<library::SessionReady>>()->send({});
    app.frame();
  }
  // The client ends in real time but the launcher notices it only while frames run, so each 5 ms
  // sleep is followed by a frame. The loop gives up after 2000 rounds, about 10 s, and then
  // returns false.
  bool wait_exit() {
    for (int i = 0; i < 2000 && app.entry().running; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      app.frame();
    }
    return !app.entry().running;
  }
};

// Checks what the client itself reports having received. The session travels in the handoff file
// alone: the file has mode 0600, readable and writable by its owner only, and the argument list
// holds just the program's name, so the token cannot be seen in a process listing.
TEST(GamesPlugin, PlayHandsOverTheSessionAndStartsTheClientOnce) {
  Launched run({"ignore-term", "hang"});
  ASSERT_TRUE(run.app.entry().running);
  EXPECT_EQ(run.app.entry().status, library::GameStatus{Running{}});
  EXPECT_EQ(run.app.sent<shell::HideToTray>(), 1u);
  EXPECT_FALSE(run.app.world().has_resource<library::PendingLaunch>());
  auto report = orvix::testing::wait_client_report(run.report);
  ASSERT_TRUE(report);
  const std::string bytes = (*report)["handoff"]["bytes"];
  const std::string head =
      R"({"refresh_token":"tok\"en","player_id":42,"nickname":"Nick","persistent":true,"created_at":)";
  ASSERT_TRUE(bytes.starts_with(head)) << bytes;
  const std::string created = bytes.substr(head.size());
  // Calling back() on an empty string is undefined behaviour, so this check must stop the test
  // first.
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(created.back(), '}');
  // The creation time differs from run to run, so only its form is checked: the first character
  // that is not a digit has to be the closing brace at the very end.
  EXPECT_EQ(created.find_first_not_of("0123456789"), created.size() - 1);
  EXPECT_EQ((*report)["handoff"]["mode"], 0600);
  EXPECT_EQ((*report)["cwd"], shell::game_root_dir().string());
  EXPECT_EQ((*report)["argv"].size(), 1u);
  // The plan keeps the client alive, so it would outlast the test unless it is killed and reaped
  // here.
  library::GameProcess(run.app.entry().running->pid).kill_and_reap();
}

// On exit the launcher reads what the client left behind. With nothing left the session is kept as
// it was, a returned session replaces the token, and a logout notice clears it. A notice that
// cannot be parsed still logs the player out, but gives no ban modal because there is nothing to
// show in it.
TEST(GamesPlugin, TheClientsExitBringsTheLauncherBackWithWhatItLeft) {
  const std::string ban =
      R"({"status":"B","penalties":[{"category":"cheat","reason":null,"evidence":null,"created_at_unix_s":0,"ban_until_unix_s":null}]})";
  struct Case {
    const char* name;
    std::vector<std::string> plan;
    bool logged_out;
    bool ban_modal;
    std::optional<std::string> token;
  };
  const Case cases[] = {
      {"nothing left", {"exit 3"}, false, false, "tok\"en"},
      {"a returned session",
       {R"(return-slot {"refresh_token":"new","player_id":7,"nickname":"N2","persistent":false,"created_at":1})"},
       false,
       false,
       "new"},
      {"a ban notice", {"logout-slot " + ban}, true, true, std::nullopt},
      {"a malformed notice", {"logout-slot {oops"}, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launched run(c.plan);
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.app.entry().status, library::GameStatus{Installed{}});
    EXPECT_EQ(run.app.sent<shell::ShowLauncher>(), 1u);
    // The handoff file holds a token, so it must not remain once the client has ended.
    EXPECT_FALSE(fs::exists(*session::handoff_slot_path(session::k_handoff_slot_key)));
    EXPECT_EQ(run.app.world().has_resource<library::PendingBanModal>(), c.ban_modal);
    auto& token = run.app.session().refresh_token;
    EXPECT_EQ(token ? std::optional<std::string>(std::string(token->view())) : std::nullopt, c.token);
  }
}

// Two ways for a launch to fail after the session was confirmed. Without the program the start
// fails with the system's own error text, the status becomes Failed and the handoff already
// written is removed. With a folder at the slot the handoff cannot be written, so no client is
// started and the status stays Installed.
TEST(GamesPlugin, AMissingProgramFailsTheLaunchAndAFolderAtTheSlotStartsNothing) {
  for (bool folder_at_slot : {false, true}) {
    SCOPED_TRACE(folder_at_slot ? "folder at the slot" : "missing program");
    library::test::LibraryApp app;
    app.settle();
    install_game(app);
    app.entry().status = Installed{};
    app.session().refresh_token = orvix::SecretString("t");
    app.session().player_id = 1;
    app.session().nickname = "n";
    const fs::path slot = *session::handoff_slot_path(session::k_handoff_slot_key);
    if (folder_at_slot) {
      // The inner folder makes the slot a directory that is not empty, which neither a file write
      // nor a plain remove can replace.
      fs::create_directories(slot / "x");
    } else {
      fs::remove(shell::game_root_dir() / "vantorel-client");
    }
    app.press();
    app.frame();
    app.world().resource_mut<engine::Events<library::SessionReady>>()->send({});
    app.frame();
    EXPECT_FALSE(app.entry().running);
    EXPECT_EQ(app.sent<shell::HideToTray>(), 0u);
    if (folder_at_slot) {
      EXPECT_EQ(app.entry().status, library::GameStatus{Installed{}});
    } else {
      // The status is optional, so it is tested before it is dereferenced; ASSERT stops the test
      // before std::get could throw on another alternative.
      ASSERT_TRUE(app.entry().status && std::holds_alternative<Failed>(*app.entry().status));
      EXPECT_EQ(std::get<Failed>(*app.entry().status).message.in(locale::Language::English),
                "Couldn't open the game: No such file or directory");
      EXPECT_FALSE(fs::exists(slot));
    }
  }
}

// Ending the session first kills the client, then sends the logout, and leaves the exit to a
// waiter marked by ExitAfterLogout. The token is dropped from the session in the same frame, while
// the logout command is already on its way.
TEST(GamesPlugin, EndSessionKillsTheClientAndExitsWhenTheLogoutIsOver) {
  Launched run({"ignore-term", "hang"});
  ASSERT_TRUE(run.app.entry().running);
  const pid_t pid = run.app.entry().running->pid;
  // The press in Launched set this flag for its session check. It is cleared so that the end of
  // the session begins as if that check had been answered.
  run.app.session().logging_in = false;
  run.app.world().resource_mut<engine::Events<library::EndSessionAndExit>>()->send({});
  run.app.frame();
  EXPECT_FALSE(run.app.entry().running);
  // Signal 0 delivers nothing and only asks whether the process exists. A killed child that has
  // not been waited for would still exist as a zombie, so -1 shows that it was reaped too.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_FALSE(run.app.session().refresh_token);
  EXPECT_TRUE(run.app.world().has_resource<library::ExitAfterLogout>());
  const auto kinds = run.app.network.wait_for(2);
  ASSERT_EQ(kinds.size(), 2u);  // the session check, then the logout
  // Only the command's kind is compared. The Logout built here exists to supply its index in the
  // variant, and its field values play no part.
  EXPECT_EQ(kinds[1],
            net::NetworkCommand(net::command::Logout{net::make_done_signal().first, {}, {}, 0}).index());
  // No frames run in this loop: the exit comes from the waiter, not from the frame loop. The wait
  // is bounded at 1000 × 5 ms, about 5 s.
  for (int i = 0; i < 1000 && !run.app.exited(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(run.app.exited(), 0);
  // A second request while the waiter runs does nothing.
  run.app.world().resource_mut<engine::Events<library::EndSessionAndExit>>()->send({});
  run.app.frame();
  // Waits 300 ms for a third command that must not come, so the count has to stay at two.
  EXPECT_EQ(run.app.network.wait_for(3, std::chrono::milliseconds(300)).size(), 2u);
}

// With no token there is nothing to log out, so the app's ordinary exit request is used and no
// waiter is marked.
TEST(GamesPlugin, EndSessionWithoutASessionExitsThroughTheFrameLoop) {
  library::test::LibraryApp app;
  app.frame();
  app.world().resource_mut<engine::Events<library::EndSessionAndExit>>()->send({});
  app.frame();
  EXPECT_TRUE(app.app.exit_requested());
  EXPECT_FALSE(app.world().has_resource<library::ExitAfterLogout>());
}

// The rows share one starting state, an update being installed while a launcher download runs. A
// successful install uses up the pending package; a failed one keeps it. A staged launcher asks
// the app to exit, while a failed launcher update leaves the game's own status untouched.
TEST(GamesPlugin, InstallationAndSelfUpdateResults) {
  struct Case {
    const char* name;
    packages::GameTask task;
    library::GameStatus after;
    bool pending_after;
    bool exit;
  };
  packages::InstalledInfo record{"1.0.0", "vantorel-client", 1, "x64"};
  const Case cases[] = {
      {"installed", packages::InstallFinished{packages::GameId::Vantorel, record}, Installed{}, false, false},
      {"install failed",
       packages::InstallFinished{packages::GameId::Vantorel, unexpected(base::Error::plain("disk full"))},
       Failed{PanelText(base::Error::plain("disk full"))}, true, false},
      {"launcher staged", packages::LauncherUpdateFinished{Ok{}}, Installing{}, true, true},
      {"launcher update failed", packages::LauncherUpdateFinished{unexpected(base::Error::plain("bad"))},
       Installing{}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryApp app;
    app.settle();
    app.entry().remote = served_release("1.0.0");
    app.entry().pending_package = "/tmp/p.zip";
    app.entry().updating = true;
    app.entry().status = Installing{};
    app.library().launcher_update = launcher_update::Downloading{0.5F};
    send(app, c.task);
    app.frame();
    EXPECT_EQ(app.entry().status, c.after);
    EXPECT_EQ(app.entry().pending_package.has_value(), c.pending_after);
    EXPECT_EQ(app.app.exit_requested(), c.exit);
    if (std::holds_alternative<packages::InstallFinished>(c.task)) {
      // The updating flag has to be cleared by success and failure alike, or the next install
      // would still pass for an update.
      EXPECT_FALSE(app.entry().updating);
    }
  }
}

// The period is counted on the virtual clock: at 119 s nothing has started, and at 119 + 1.5 =
// 120.5 s the refresh is running. Its failure must not disturb a release that is already known,
// which is why a manifest is delivered first.
TEST(GamesPlugin, APeriodicRefreshRunsEvery120SecondsAndIsDroppedWhileBusy) {
  library::test::LibraryApp app;
  app.settle();
  packages::ManifestData data;
  data.releases["vantorel"] = served_release("1.0.0");
  send(app, packages::ManifestFetched{data});
  app.frame();
  ASSERT_EQ(app.entry().status, library::GameStatus{NotInstalled{}});
  app.frame(119.0);
  EXPECT_FALSE(app.library().refreshing);
  app.frame(1.5);
  EXPECT_TRUE(app.library().refreshing);
  // The refresh fails (nothing listens): logged only, the known release stays.
  orvix::log::Capture logs;
  for (int i = 0; i < 2000 && app.library().refreshing; ++i) {
    // Steps of a millisecond let the worker finish in real time while the virtual clock moves by 2
    // s at most, so no second refresh comes due and the failure is logged once.
    app.frame(0.001);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(logs.find("Manifest refresh failed: ").size(), 1u);
  EXPECT_EQ(app.entry().remote, served_release("1.0.0"));
  EXPECT_FALSE(app.library().manifest_error);
  // A refreshed manifest arriving while a download runs is dropped.
  app.entry().status = Downloading{0.1F};
  // Set by hand so that the next manifest counts as the answer to a refresh. With a download
  // running it must be dropped: otherwise the entry would name 2.0.0 while the 1.0.0 package is
  // still being fetched.
  app.library().refreshing = true;
  packages::ManifestData newer;
  newer.releases["vantorel"] = served_release("2.0.0");
  send(app, packages::ManifestFetched{newer});
  app.frame();
  EXPECT_EQ(app.entry().remote, served_release("1.0.0"));
  EXPECT_EQ(app.entry().status, library::GameStatus{Downloading{0.1F}});
}

// Before logging out, the launcher looks at what the game left. A returned session replaces the
// launcher's own token, so "theirs" is ended and not "mine". A logout notice means there is no
// token left to end, and the app exits at once. Both slots are emptied in each case.
TEST(GamesPlugin, EndSessionEndsTheTokenTheGameLeftOrNone) {
  struct Case {
    const char* name;
    std::optional<std::string> return_slot;
    std::optional<std::string> logout_slot;
    std::optional<std::string> ended;
  };
  const Case cases[] = {
      {"the launcher's token", std::nullopt, std::nullopt, "mine"},
      {"a returned token",
       R"({"refresh_token":"theirs","player_id":7,"nickname":"N","persistent":false,"created_at":1})",
       std::nullopt, "theirs"},
      {"the game logged out", std::nullopt, "{}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library::test::LibraryApp app;
    app.settle();
    app.session().refresh_token = orvix::SecretString("mine");
    // A session parked for the game must be forgotten with the rest, and its token must not be the
    // one the logout carries.
    app.world().resource_ref<library::GameSessions>().sessions[packages::GameId::Vantorel].refresh_token =
        orvix::SecretString("parked");
    if (c.return_slot)
      packages::test::write_file(*session::handoff_slot_path(session::k_return_slot_key), *c.return_slot);
    if (c.logout_slot)
      packages::test::write_file(*session::handoff_slot_path(session::k_logout_slot_key), *c.logout_slot);
    // A launch still waiting for its session check has to be dropped, or a client could start
    // while the launcher is leaving.
    app.world().insert_resource(library::PendingLaunch{});
    app.world().resource_mut<engine::Events<library::EndSessionAndExit>>()->send({});
    app.frame();
    EXPECT_FALSE(app.world().has_resource<library::PendingLaunch>());
    EXPECT_TRUE(app.world().resource<library::GameSessions>()->sessions.empty());
    EXPECT_FALSE(fs::exists(*session::handoff_slot_path(session::k_return_slot_key)));
    EXPECT_FALSE(fs::exists(*session::handoff_slot_path(session::k_logout_slot_key)));
    if (!c.ended) {
      EXPECT_TRUE(app.app.exit_requested());
      EXPECT_EQ(app.network.wait_for(1, std::chrono::milliseconds(300)).size(), 0u);
      continue;
    }
    ASSERT_EQ(app.network.wait_for(1).size(), 1u);
    // The command list is shared with the side that receives commands, so the lock is held for as
    // long as the pointer into it is used.
    std::lock_guard lock(app.network.mutex);
    const auto* logout = std::get_if<net::command::Logout>(&app.network.commands[0]);
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->refresh_token.view(), *c.ended);
  }
}

// The client is started by the test and never entered as running, so the launcher has no record of
// it and must find it by the game folder it runs from. Its own XDG_DATA_HOME keeps its data apart
// from the launcher's.
TEST(GamesPlugin, EndSessionStopsAStaleClientInTheGameFolder) {
  library::test::LibraryApp app;
  app.settle();
  install_game(app);
  packages::test::write_file(app.dir / "plan", "hang\n");
  auto stale = library::spawn_game_client(
      {shell::game_root_dir() / "vantorel-client",
       shell::game_root_dir(),
       {"XDG_DATA_HOME=" + (app.dir / "stale").string(), "VANTOREL_CLIENT_REPORT=" + (app.dir / "r").string(),
        "VANTOREL_CLIENT_PLAN=" + (app.dir / "plan").string()}});
  ASSERT_TRUE(stale);
  // The report shows that the client program itself is up, so the end of the session meets a real
  // client and not a process that is still starting.
  ASSERT_TRUE(orvix::testing::wait_client_report(app.dir / "r"));
  orvix::log::Capture logs;
  app.world().resource_mut<engine::Events<library::EndSessionAndExit>>()->send({});
  app.frame();
  // The test is the parent, so it has to collect the exit itself. The result has two layers: an
  // error, or an optional that stays empty while the client lives. The loop goes on only in that
  // last case, for about 2 s.
  auto ended = stale->try_wait();
  for (int i = 0; i < 400 && ended && !*ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ended = stale->try_wait();
  }
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ(**ended, "signal 9 (SIGKILL)");
  EXPECT_EQ(logs.find("Closed vantorel-client left running by a previous launcher").size(), 1u);
}

// The first half checks that a first install prints the threat warning and an update does not. The
// second half checks that a press starts the launcher's own download only from Idle or Failed, and
// not while the game runs.
TEST(GamesPlugin, InstallWarnsUnlessItIsAnUpdateAndTheSelfUpdateStartsOnlyWhenIdleOrFailed) {
  for (bool updating : {false, true}) {
    SCOPED_TRACE(updating ? "update" : "first install");
    library::test::LibraryApp app;
    app.settle();
    app.entry().remote = served_release("1.0.0");
    app.entry().pending_package = app.dir / "missing.zip";
    app.entry().updating = updating;
    app.entry().status = ReadyToInstall{};
    // Taken before the press, so that the threads the press starts count as new. The captured
    // output is read only after they have ended, or the notice's line could be missing from it.
    const auto threads = thread_ids();
    ::testing::internal::CaptureStdout();
    app.press();
    app.frame();
    EXPECT_EQ(app.entry().status, library::GameStatus{Installing{}});
    // The notice's own thread and the install's.
    EXPECT_TRUE(threads_started_since_ended(threads));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[INFO] Possible threat warning: ") != std::string::npos, !updating) << out;
  }
  struct Case {
    const char* name;
    library::LauncherUpdateState before;
    bool running;
    bool starts;
  };
  const Case cases[] = {
      {"idle", library::launcher_update::Idle{}, false, true},
      {"failed before", launcher_update::Failed{"x"}, false, true},
      {"downloading", launcher_update::Downloading{0.2F}, false, false},
      {"restarting", launcher_update::Restarting{}, false, false},
      {"the game runs", launcher_update::Idle{}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryApp app;
    app.settle();
    packages::Release launcher = served_release("0.2.0");
    launcher.url = "https://127.0.0.1:1/launcher.zip";
    app.library().launcher_release = launcher;
    app.library().launcher_update = c.before;
    app.entry().status = LauncherUpdateRequired{};
    // The test's own process serves as a pid that is certainly alive, with -1 for the missing
    // descriptor. It is cleared again before the app is destroyed, so that nothing treats the test
    // itself as a game.
    if (c.running) app.entry().running = RunningGame{::getpid(), -1};
    app.press();
    app.frame();
    if (c.running) app.entry().running.reset();
    // The state after the press is Downloading either because the press started it or because the
    // row began that way.
    EXPECT_EQ(std::holds_alternative<launcher_update::Downloading>(app.library().launcher_update),
              c.starts || std::holds_alternative<launcher_update::Downloading>(c.before));
  }
}

// The server settings are replaced before the first frame. The 40 frames of 1 s then take the
// clock past the 30 s at which a second poll is due, so the flag is checked after more than the
// opening attempt.
TEST(GamesPlugin, ABlankHostOrAnUnreachableServerLeavesMaintenanceOff) {
  for (const char* host : {"  ", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    library::test::LibraryApp app([&](library::test::LibraryApp& a) {
      a.world().resource_ref<shell::ServerConfig>() = shell::ServerConfig{host, 1};
    });
    app.settle();
    // Nothing listens on port 1: the status cannot be known, nothing is sent and the flag stays.
    for (int i = 0; i < 40; ++i) app.frame(1.0);
    EXPECT_FALSE(app.entry().maintenance);
  }
}

// The scripts fix what the polls in turn receive: maintenance on, no answer, maintenance off. The
// flag therefore shows which poll has finished, and the number of connections shows how many were
// made.
TEST(GamesPlugin, TheMaintenancePollRunsEvery30SecondsOneAtATimeAndOnlyWithAHost) {
  using namespace std::chrono_literals;
  net::NetworkLimits limits;
  limits.status = 500ms;
  // The limits hold for the whole process. The short status limit makes the unanswered poll end
  // after 500 ms, and the last line of the test puts the defaults back for the tests that follow.
  net::override_limits_for_testing(limits);
  orvix::testing::GameServer server;
  server.add_script(orvix::testing::answer_request(protocol::server::ServerStatus{true}));
  // The second poll meets a server that never answers: it stays in flight until its limit.
  server.add_script(orvix::testing::accept_hello({orvix::testing::step::Expect{}}));
  server.add_script(orvix::testing::answer_request(protocol::server::ServerStatus{false}));
  library::test::LibraryApp app([&](library::test::LibraryApp& a) {
    a.world().resource_ref<shell::ServerConfig>() = shell::ServerConfig{"127.0.0.1", server.port()};
  });
  app.settle();
  // Frames of a millisecond each, with real waits for the worker, bounded.
  const auto frames_until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      app.frame(0.001);
      std::this_thread::sleep_for(5ms);
    }
    return done();
  };
  // The first frame polls.
  ASSERT_TRUE(frames_until([&] { return app.entry().maintenance; }));
  // The wait before this added at most 2000 × 1 ms = 2 s, so the clock is at 27 s at the latest
  // and no poll is due. The next 5 s take it to 30 s or just beyond.
  app.frame(25.0);
  EXPECT_FALSE(server.wait_for_connections(2, 300ms)) << "polled again before 30 s";
  // At 30 s the second poll starts; while it is in flight, two more due times pass without one.
  app.frame(5.0);
  app.frame(30.0);
  app.frame(30.0);
  ASSERT_TRUE(server.wait_for_connections(2, 10s));
  // Its end lets the next poll start at once: the due time had passed.
  ASSERT_TRUE(frames_until([&] { return !app.entry().maintenance; }));
  // The due times missed during the unanswered poll are not made up one by one: they lead to a
  // single further poll, which makes three connections in total.
  EXPECT_FALSE(server.wait_for_connections(4, 1000ms)) << "more than one poll in flight";
  EXPECT_EQ(server.connections().size(), 3u);

  // Without a host no poll is ever made, though the port is the server's.
  orvix::testing::GameServer unused;
  library::test::LibraryApp blank([&](library::test::LibraryApp& a) {
    a.world().resource_ref<shell::ServerConfig>() = shell::ServerConfig{"  ", unused.port()};
  });
  blank.settle();
  // Four frames of 30 s would each make a poll due, yet a host of blanks alone must count as no
  // host.
  for (int i = 0; i < 4; ++i) blank.frame(30.0);
  EXPECT_FALSE(unused.wait_for_connections(1, 300ms));
  net::override_limits_for_testing(net::NetworkLimits{});
}

// The first report is only the starting point, so clients already running then do not hide the
// launcher. Later a new pid hides it once, unless it is the launcher's own child, and repeating
// the same list does nothing.
TEST(ExternalWatch, ReportSequences) {
  library::test::LibraryApp app;
  app.frame();
  // Stands in for the process scan by writing the shared list under its mutex. The watch reads it
  // in the next frame.
  auto report = [&](std::vector<std::uint32_t> pids) {
    auto& watch = app.world().resource_ref<library::ExternalGameWatch>();
    std::lock_guard lock(watch.detected_pids->mutex);
    watch.detected_pids->pids = std::move(pids);
  };
  app.frame();
  // A frame without a report must not count as the first one, or clients already running would
  // look new as soon as a report came.
  EXPECT_FALSE(app.world().resource<library::ExternalGameWatch>()->primed);
  report({10, 11});
  app.frame();
  EXPECT_EQ(app.sent<shell::HideToTray>(), 0u);
  // The launcher's own child, alive for the whole sequence.
  packages::test::write_file(app.dir / "plan", "hang\n");
  auto own = library::spawn_game_client({orvix::testing::game_client_program(),
                                         app.dir.path(),
                                         {"XDG_DATA_HOME=" + (app.dir / "own").string(),
                                          "VANTOREL_CLIENT_PLAN=" + (app.dir / "plan").string()}});
  ASSERT_TRUE(own);
  const auto own_pid = static_cast<std::uint32_t>(own->pid());
  // release_pidfd hands the descriptor over to the entry, and the GameProcess built further down
  // takes it from there to kill and reap the child.
  app.entry().running = library::RunningGame{own->pid(), own->release_pidfd()};
  report({10, 11, own_pid});
  app.frame();
  EXPECT_EQ(app.sent<shell::HideToTray>(), 0u);
  report({10, 11, own_pid, 13});
  app.frame();
  EXPECT_EQ(app.sent<shell::HideToTray>(), 1u);
  // HideToTray counted one after the previous frame. These frames let that event pass, so the
  // later count of zero speaks for the repeated report alone.
  app.frame();
  app.frame();
  report({10, 11, own_pid, 13});
  app.frame();
  EXPECT_EQ(app.sent<shell::HideToTray>(), 0u);
  library::GameProcess(own->pid(), app.entry().running->pidfd).kill_and_reap();
  app.entry().running.reset();
  // The recorded program differs from the built-in name only in case, so the list keeps a single
  // lower-case name. A different program, "game.bin", is added after the built-in one, which stays
  // watched.
  app.entry().installed = packages::InstalledInfo{"1", "Vantorel-Client", 0, "x64"};
  EXPECT_EQ(library::watched_client_names(app.library()), std::vector<std::string>{"vantorel-client"});
  app.entry().installed->exe = "game.bin";
  EXPECT_EQ(library::watched_client_names(app.library()),
            (std::vector<std::string>{"vantorel-client", "game.bin"}));
}

}  // namespace
}  // namespace orvix::launcher::library
