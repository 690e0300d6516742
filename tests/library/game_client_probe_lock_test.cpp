/*
 * Checks that game_client_running reports a client exactly when another holder has an exclusive
 * flock on the lock file. HeldLock plays that client inside the test process. The tests go from
 * paths nobody has locked, through a lock that is held and then released, to the call without a
 * path, which finds the file through XDG_DATA_HOME.
 */
#include "src/library/game_client_probe.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "tests/packages/games_test_support.hpp"

namespace orvix::launcher::library {
namespace {

namespace fs = std::filesystem;
using packages::test::TempDir;

// Holds an exclusive flock the way a running client does: on a description of its own, which
// conflicts with the probe's even inside one process.
struct HeldLock {
  // O_CREAT makes a missing file but not a missing folder, so the parent has to exist first.
  // LOCK_NB makes a lock that is already taken fail at once instead of hanging the test.
  explicit HeldLock(const fs::path& path) : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  }
  // Closing the only descriptor of this open file also drops its flock, so no explicit unlock is
  // needed.
  ~HeldLock() { ::close(fd); }
  int fd;
};

TEST(GameClientLock, ProbeTellsAHeldLockFromEverythingElse) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    bool running;
  };
  const Case cases[] = {
      {"no lock folder", [](const fs::path&) {}, false},
      {"no lock file", [](const fs::path& p) { fs::create_directories(p.parent_path()); }, false},
      {"a file nobody locks", [](const fs::path& p) { packages::test::write_file(p, ""); }, false},
      {"a folder in its place", [](const fs::path& p) { fs::create_directories(p); }, false},
      // Opened without blocking: a FIFO with no writer must not stall the frame.
      {"a FIFO in its place",
       [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so nothing an earlier row put at the path is left.
    packages::test::TempDir dir;
    const fs::path lock = dir.path() / "locks" / "vantorel-client.lock";
    c.prepare(lock);
    EXPECT_EQ(game_client_running(lock), c.running);
  }
}

TEST(GameClientLock, AHeldLockIsSeenAndTheFileLeftUntouched) {
  packages::test::TempDir dir;
  const fs::path lock = dir / "vantorel-client.lock";
  packages::test::write_file(lock, "pid 42");
  {
    HeldLock held(lock);
    EXPECT_TRUE(game_client_running(lock));
    EXPECT_TRUE(game_client_running(lock));  // the probe took nothing it keeps
  }
  EXPECT_EQ(packages::test::read_file(lock), "pid 42");
  EXPECT_FALSE(game_client_running(lock));
}

TEST(GameClientLock, TheLauncherProbesTheLockInItsDataFolder) {
  packages::test::TempDir dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied now, because setenv may invalidate the text that getenv points to.
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(game_client_lock_path(), dir.path() / "Orvix" / "locks" / "vantorel-client.lock");
  EXPECT_FALSE(game_client_running());
  // HeldLock cannot open its file until this folder is there.
  fs::create_directories(game_client_lock_path().parent_path());
  {
    HeldLock held(game_client_lock_path());
    EXPECT_TRUE(game_client_running());
  }
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace orvix::launcher::library
