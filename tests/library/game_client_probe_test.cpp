/*
 * Checks the probe through the launcher's own lock path, with each test pointing XDG_DATA_HOME at
 * a new temporary folder. It covers a missing, free or wrongly typed lock file, and a lock held by
 * a real second process, which two pipes keep in step with the test.
 */
#include "src/library/game_client_probe.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvix::launcher::library {
namespace {

namespace fs = std::filesystem;

class GameClientProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/orvix-probe-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path lock() const { return dir_ / "Orvix" / "locks" / "vantorel-client.lock"; }
  void make_lock_file() {
    fs::create_directories(lock().parent_path());
    std::ofstream(lock()) << "";
  }
  fs::path dir_;
};

TEST_F(GameClientProbeTest, TheLockFileIsTheClientsInTheLauncherLockFolder) {
  EXPECT_EQ(game_client_lock_path(), lock());
}

TEST_F(GameClientProbeTest, NoFolderNoFileOrAFreeLockIsNoClient) {
  EXPECT_FALSE(game_client_running());
  fs::create_directories(lock().parent_path());
  EXPECT_FALSE(game_client_running());
  EXPECT_FALSE(fs::exists(lock())) << "the probe never creates the file";
  make_lock_file();
  EXPECT_FALSE(game_client_running());
  // The probe released what it took: another process can lock it now.
  int fd = ::open(lock().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // An exclusive flock works on a read-only descriptor too. If the probe still held its lock, this
  // would fail at once.
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST_F(GameClientProbeTest, ALockHeldByAnotherProcessIsAClient) {
  make_lock_file();
  // The child writes to ready once it has tried the lock and then holds it until the parent writes
  // to release.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it never reaches the fixture's TearDown, which would delete
  // the folder under the parent.
  if (child == 0) {
    int fd = ::open(lock().c_str(), O_RDONLY);
    char c = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has reported, so the probe cannot run before the lock is taken.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(game_client_running());
  EXPECT_TRUE(fs::is_regular_file(lock()));
  EXPECT_EQ(fs::file_size(lock()), 0u) << "the file is left untouched";
  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child has been waited for, so its descriptor is closed and the lock is gone.
  EXPECT_FALSE(game_client_running());
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(GameClientProbeTest, AFifoOrAFolderInTheFilesPlaceIsNoClientAndNeverBlocks) {
  fs::create_directories(lock().parent_path());
  ASSERT_EQ(::mkfifo(lock().c_str(), 0600), 0);
  EXPECT_FALSE(game_client_running());
  // The FIFO has to go first, since a folder cannot be made where another file stands.
  fs::remove(lock());
  fs::create_directories(lock());
  EXPECT_FALSE(game_client_running());
}

}  // namespace
}  // namespace orvix::launcher::library
