#include "src/library/stale_clients.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game_client.hpp"
#include "orvix/engine/log.hpp"
#include "tests/packages/games_test_support.hpp"

namespace orvix::launcher::library {
namespace {

namespace fs = std::filesystem;

// A client copy started as `uid`, hanging until killed (bounded by its own limit).
struct Hanging {
  Hanging(const fs::path& program, const fs::path& data, const fs::path& report, uid_t uid) : report(report) {
    pid = ::fork();
    if (pid == 0) {
      if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(120);
      std::string xdg = "XDG_DATA_HOME=" + data.string();
      std::string rep = "VANTOREL_CLIENT_REPORT=" + report.string();
      std::string plan = "VANTOREL_CLIENT_PLAN=" + (data / "plan").string();
      char* env[] = {xdg.data(), rep.data(), plan.data(), const_cast<char*>("VANTOREL_CLIENT_MAX_WAIT_MS=20000"), nullptr};
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      ::execve(program.c_str(), argv, env);
      ::_exit(121);
    }
  }
  ~Hanging() {
    if (!ended()) ::kill(pid, SIGKILL);
    ended(true);
  }
  // Whether a scan that has returned spared it: still running, it is ended with a SIGTERM of
  // the test's own, and that signal is what ended it. A SIGKILL the scan sent is pending or has
  // struck by then, however late it takes effect, and a process with a SIGKILL coming drops every
  // later signal: then the status says SIGKILL.
  bool spared() {
    if (ended() || ::kill(pid, SIGTERM) != 0 || !ended(true)) return false;
    return WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM;
  }
  // Whether it has ended; with `block`, waits for it.
  bool ended(bool block = false) {
    if (status) return true;
    int s = 0;
    if (::waitpid(pid, &s, block ? 0 : WNOHANG) == pid) status = s;
    return status.has_value();
  }
  pid_t pid;
  fs::path report;
  std::optional<int> status;
};

TEST(StaleClients, OnlyOurOwnCopyInTheGameFolderIsKilled) {
  packages::test::TempDir dir;
  // Another user must reach the programs and its own data folder.
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path game = dir / "Brennacor" / "Vantorel";
  const fs::path elsewhere = dir / "elsewhere";
  const fs::path data = dir / "data";
  const fs::path other_data = dir / "other-data";
  fs::create_directories(game);
  fs::create_directories(data);
  fs::create_directories(other_data);
  fs::permissions(dir / "Brennacor", fs::perms(0755));
  fs::permissions(other_data, fs::perms(0777));
  packages::test::write_file(data / "plan", "hang\n");
  packages::test::write_file(other_data / "plan", "hang\n");
  packages::test::write_file(data / "unrelated" / "plan", "hang\n");
  fs::permissions(other_data / "plan", fs::perms(0644));
  const fs::path in_game = orvix::testing::install_game_client(game);
  const fs::path same_name = orvix::testing::install_game_client(elsewhere);

  Hanging stale(in_game, data, dir / "stale.json", ::geteuid());
  Hanging unrelated(same_name, data / "unrelated", dir / "unrelated.json", ::geteuid());
  Hanging other_user(in_game, other_data, other_data / "other.json", 65534);
  for (Hanging* h : {&stale, &unrelated, &other_user}) ASSERT_TRUE(orvix::testing::wait_client_report(h->report));

  orvix::log::Capture logs;
  // The folder as the launcher may spell it: through a "." segment, still the same place.
  EXPECT_EQ(stop_stale_game_clients(dir / "Brennacor" / "." / "Vantorel", "vantorel-client"), 1);
  ASSERT_TRUE(stale.ended(true));
  EXPECT_TRUE(WIFSIGNALED(*stale.status) && WTERMSIG(*stale.status) == SIGKILL);
  // The pass is over once the call returns, so a client it hit can no longer pass for alive.
  EXPECT_TRUE(unrelated.spared()) << "status " << unrelated.status.value_or(-1);
  EXPECT_TRUE(other_user.spared()) << "status " << other_user.status.value_or(-1);
  EXPECT_EQ(logs.find("Closed vantorel-client left running by a previous launcher").size(), 1u);
}

TEST(StaleClients, ADeletedExecutableOrAnotherNameIsNoMatch) {
  packages::test::TempDir dir;
  const fs::path game = dir / "game";
  packages::test::write_file(dir / "data" / "plan", "hang\n");
  const fs::path program = orvix::testing::install_game_client(game);
  Hanging deleted(program, dir / "data", dir / "r.json", ::geteuid());
  ASSERT_TRUE(orvix::testing::wait_client_report(deleted.report));
  EXPECT_EQ(stop_stale_game_clients(game, "other-client"), 0);
  fs::remove(program);  // the kernel now reports the target with " (deleted)"
  EXPECT_EQ(stop_stale_game_clients(game, "vantorel-client"), 0);
  EXPECT_TRUE(deleted.spared()) << "status " << deleted.status.value_or(-1);
}

TEST(StaleClients, AMissingProcFolderIsSkippedSilently) {
  StaleScanSettings settings = StaleScanSettings::current();
  settings.proc_root = "/nonexistent-proc";
  EXPECT_EQ(stop_stale_game_clients("/tmp", "vantorel-client", settings), 0);
}

}  // namespace
}  // namespace orvix::launcher::library
