/*
 * Starts a small test client as a real child process and checks what it inherits, how its end is
 * reported and how it is killed. ClientRun lays out a temporary folder with the program, a plan of
 * steps for the client and the report it writes; a test spawns the client, waits for the report
 * where it needs one and polls with wait_end. The last tests start no client and check how the
 * environment and the search path are put together.
 */
#include "src/library/game_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "game_client.hpp"
#include "src/library/game_client_contract.hpp"
#include "tests/packages/games_test_support.hpp"

namespace orvix::launcher::library {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using packages::test::TempDir;

// Polls the child until it ends (bounded) and gives its exit text.
std::optional<std::string> wait_end(GameProcess& child, std::chrono::milliseconds limit = 20s) {
  // The steady clock keeps a change of the system time from cutting the wait short or stretching
  // it.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    auto r = child.try_wait();
    // A failed poll becomes text as well, so the caller's comparison fails with the reason in
    // view.
    if (!r) return "error: " + r.error();
    // The inner optional is empty while the child still runs and holds the exit text once it has
    // ended.
    if (*r) return **r;
    std::this_thread::sleep_for(5ms);
  }
  // Out of time: an empty result equals no expected text, so a client that hangs fails the test
  // instead of stalling it.
  return std::nullopt;
}

// The order of the members matters, since they are initialised from top to bottom: every path
// derives from dir, and the client is installed into game.
struct ClientRun {
  packages::test::TempDir dir;
  fs::path game = dir / "game";
  fs::path program = orvix::testing::install_game_client(game);
  fs::path report = dir / "report.json";
  fs::path plan = dir / "plan.txt";

  // Also writes the plan file, so it has to be called before the client is spawned.
  std::vector<std::string> env(const std::vector<std::string>& steps) {
    orvix::testing::write_client_plan(plan, steps);
    return {"XDG_DATA_HOME=" + (dir / "data").string(), "VANTOREL_CLIENT_REPORT=" + report.string(),
            "VANTOREL_CLIENT_PLAN=" + plan.string(), "VANTOREL_CLIENT_MAX_WAIT_MS=20000"};
  }
};

TEST(GameProcess, TheClientGetsItsFolderAndEnvironmentAndNothingElseOfTheLauncher) {
  ClientRun run;
  // What a careless library could leave behind: a descriptor without close-on-exec, an ignored
  // SIGPIPE and a blocked signal. None of it may reach the game.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 are expected in the child, so a leaked one could not be told apart from
  // them if it had such a number.
  ASSERT_GT(leaked, 2);
  // Ignored and blocked signals survive exec, so the client is free of them only if the spawn
  // resets them.
  auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);

  std::vector<std::string> launcher_env = run.env({});
  launcher_env.push_back(std::string(k_manifest_dir_variable) + "=/src/checkout");
  launcher_env.push_back(std::string(k_asset_root_variable) + "=/elsewhere");
  // Spawned while the descriptor, the ignored signal and the mask are all in place. They are
  // undone right after it and before the first assertion on the child, because a failed ASSERT
  // returns early and would leave them to later tests.
  auto child = spawn_game_client({run.program, run.game, client_environment(launcher_env, run.game, std::nullopt)});

  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::signal(SIGPIPE, old_pipe);
  ::close(leaked);
  ASSERT_TRUE(child) << child.error();
  EXPECT_TRUE(child->has_pidfd());
  EXPECT_EQ(wait_end(*child), "exit code 0");

  auto report = orvix::testing::wait_client_report(run.report);
  ASSERT_TRUE(report);
  // The program's own path is the only argument.
  EXPECT_EQ((*report)["argv"], nlohmann::json::array({run.program.string()}));
  EXPECT_EQ((*report)["cwd"], run.game.string());
  EXPECT_EQ((*report)["env"][std::string(k_asset_root_variable)], run.game.string());
  EXPECT_FALSE((*report)["env"].contains(std::string(k_manifest_dir_variable)));
  EXPECT_EQ((*report)["fds"], nlohmann::json::array({0, 1, 2}));
  // No bit is set, so the SIGUSR1 blocked above did not reach the client; the next line shows the
  // same for the ignored SIGPIPE.
  EXPECT_EQ((*report)["sig_blk"], "0000000000000000");
  EXPECT_EQ((*report)["sig_ign"], "0000000000000000");
  // Equal pids show that the client is the direct child, with no shell or wrapper between.
  EXPECT_EQ((*report)["pid"], child->pid());
}

TEST(GameProcess, AFailedStartGivesTheSystemsText) {
  packages::test::TempDir dir;
  packages::test::write_file(dir / "not-executable", "#!/bin/sh\n");
  // Mode 0644 has no execute bit for anyone, so even root is refused.
  fs::permissions(dir / "not-executable", fs::perms(0644));
  struct Case {
    const char* name;
    fs::path program;
    fs::path work_dir;
    std::string error;
  };
  const Case cases[] = {
      {"missing program", dir / "missing", dir.path(), "No such file or directory"},
      {"not executable", dir / "not-executable", dir.path(), "Permission denied"},
      {"missing working folder", orvix::testing::game_client_program(), dir / "gone", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failure has to come back from the spawn itself, not as an exit code from a later poll.
    auto child = spawn_game_client({c.program, c.work_dir, {}});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), c.error);
  }
}

TEST(GameProcess, PollingTellsHowTheChildEnded) {
  struct Case {
    const char* name;
    std::vector<std::string> plan;
    std::string end;
  };
  const Case cases[] = {
      {"exit code", {"exit 3"}, "exit code 3"},
      {"signal", {"signal 6"}, "signal 6 (SIGABRT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientRun run;
    auto child = spawn_game_client({run.program, run.game, run.env(c.plan)});
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(wait_end(*child), c.end);
  }
}

TEST(GameProcess, KillEndsAClientThatIgnoresTermByPidfdOrByPid) {
  for (bool pidfd : {true, false}) {
    SCOPED_TRACE(pidfd ? "pidfd" : "pid only");
    ClientRun run;
    // With SIGTERM ignored and no end of its own, the client goes away only by a signal it cannot
    // ignore.
    auto started = spawn_game_client({run.program, run.game, run.env({"ignore-term", "hang"})});
    ASSERT_TRUE(started) << started.error();
    // The second round builds the object from the bare pid, so the kill has to work without a
    // pidfd.
    GameProcess child = pidfd ? std::move(*started) : GameProcess(started->pid());
    // The report shows that the client is up, so the poll and the kill meet a running program.
    ASSERT_TRUE(orvix::testing::wait_client_report(run.report));
    auto still = child.try_wait();
    ASSERT_TRUE(still);
    EXPECT_FALSE(*still);
    child.kill_and_reap();
    // Collected already: a second kill is a no-op, and nothing else of ours was waited for.
    child.kill_and_reap();
    // Signal 0 only asks whether the process exists. A child that was killed but not collected
    // would still be found, so -1 shows that it was reaped as well.
    EXPECT_EQ(::kill(child.pid(), 0), -1);
  }
}

TEST(GameProcess, TheEnvironmentIsTheLaunchersWithTwoChanges) {
  const std::vector<std::string> launcher = {"HOME=/home/p", std::string(k_manifest_dir_variable) + "=/src",
                                             "PATH=/usr/bin", std::string(k_asset_root_variable) + "=/old", "LANG=C"};
  // Both variables are dropped wherever they stand, the other entries keep their order, and the
  // new asset root goes last.
  EXPECT_EQ(client_environment(launcher, "/games/v", std::nullopt),
            (std::vector<std::string>{"HOME=/home/p", "PATH=/usr/bin", "LANG=C",
                                      std::string(k_asset_root_variable) + "=/games/v"}));
  // With a search path given, the launcher's PATH is dropped too and the new one comes at the end.
  EXPECT_EQ(client_environment(launcher, "/dev/v", std::string("/dev/v/deps:/dev/v")),
            (std::vector<std::string>{"HOME=/home/p", "LANG=C", std::string(k_asset_root_variable) + "=/dev/v",
                                      "PATH=/dev/v/deps:/dev/v"}));
  EXPECT_EQ(environment_value(launcher, "PATH"), "/usr/bin");
  // A name has to match up to the equals sign; a mere prefix of PATH finds nothing.
  EXPECT_EQ(environment_value(launcher, "PAT"), std::nullopt);
}

TEST(GameProcess, ADevelopmentBuildsPathPutsItsOwnFoldersFirst) {
  struct Case {
    const char* name;
    fs::path program;
    std::optional<std::string> libdir;
    std::optional<std::string> launcher_path;
    std::optional<std::string> path;
  };
  // The order is the program's deps folder, its own folder, the toolchain's and then the
  // launcher's PATH. That last part is kept as it stands: "/d" followed by ":/bin:" gives
  // "/d::/bin:". A colon separates entries and cannot be escaped, so a folder that contains one
  // gives no path at all.
  const Case cases[] = {
      {"all parts", "/dev/c/target/debug/vantorel-client", "/tc/lib", "/usr/bin:/bin",
       "/dev/c/target/debug/deps:/dev/c/target/debug:/tc/lib:/usr/bin:/bin"},
      {"no toolchain, empty entries kept", "/d/x", std::nullopt, ":/bin:", "/d/deps:/d::/bin:"},
      {"launcher without PATH", "/d/x", std::nullopt, std::nullopt, "/d/deps:/d"},
      {"a folder with a colon", "/d:e/x", std::nullopt, "/bin", std::nullopt},
      {"a toolchain folder with a colon", "/d/x", "/a:b", "/bin", std::nullopt},
      {"no parent folder", "vantorel-client", "/tc", "/bin", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dev_client_path(c.program, c.libdir, c.launcher_path), c.path);
  }
}

TEST(GameProcess, TheToolchainQueryGivesAFolderOrNothing) {
  // Whatever the machine has: a folder without surrounding space, or nothing at all.
  auto libdir = toolchain_target_libdir();
  if (libdir) {
    EXPECT_FALSE(libdir->empty());
    // Command output usually ends in a line break, which would otherwise become part of the
    // folder's name.
    EXPECT_NE(libdir->back(), '\n');
  }
}

}  // namespace
}  // namespace orvix::launcher::library
