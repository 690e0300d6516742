// The start-up sequence of the real executable: self-installation and re-launch, the desktop
// entry, the single-instance lock, the refused data folder in the temporary folder and the
// uninstall flag.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "ci_gate.hpp"
#include "tests/e2e/e2e_support.hpp"

namespace orvix::e2e {
namespace {

using namespace std::chrono_literals;

std::string exe_of(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

std::vector<std::string> cmdline_of(pid_t pid) {
  const std::string raw = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (raw[i] == '\0') {
      out.push_back(raw.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// A user id with no entry in the user database, so without a home folder: the first free one
// from 54321 up, so that a machine with an account at 54321 still runs the test.
uid_t user_without_entry() {
  uid_t user = 54321;
  while (::getpwuid(user) != nullptr) ++user;
  return user;
}

// A folder at `path` (made with its parents) with that owner and mode, as another user or the
// system would have left it.
void owned_folder(const fs::path& path, uid_t owner, mode_t mode) {
  fs::create_directories(path);
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// One run's private folders; the data folder's launcher files are what the tests look at.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvix-e2e-XXXXXX";
    root_ = ::mkdtemp(pattern);
    home_ = root_ / "home";
    data_ = root_ / "data";
    fs::create_directories(home_);
    fs::create_directories(data_);
  }
  void TearDown() override {
    processes_.clear();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path orvix() const { return data_ / "Orvix"; }
  fs::path install_dir() const { return orvix() / "launcher"; }
  fs::path installed_exe() const { return install_dir() / "orvix-launcher"; }

  // Puts a fresh copy of the dist folder in place as the installed launcher, as a first start
  // would. The old copy is removed, never written into: its executable may have been run by an
  // earlier step, and the kernel can hold it against writing for a moment after the reap.
  void preinstall() {
    fs::remove_all(install_dir());
    fs::create_directories(install_dir());
    fs::copy(dist_dir(), install_dir(), fs::copy_options::recursive);
    write_file(install_dir() / "version", "0.1.11");
  }

  Process& start(const fs::path& program, std::vector<std::string> args = {},
                 std::map<std::string, std::string> extra = {}) {
    auto env = launcher_env(home_, data_);
    for (auto& [k, v] : extra) env[k] = v;
    processes_.push_back(std::make_unique<Process>(program, std::move(args), env, root_ / "out"));
    return *processes_.back();
  }

  // Puts the launcher's executable in `folder`: a hard link where the file system allows it,
  // saving a copy of the whole executable per case, else a copy.
  static void place_launcher(const fs::path& folder) {
    std::error_code ec;
    fs::create_hard_link(dist_dir() / "orvix-launcher", folder / "orvix-launcher", ec);
    if (ec) fs::copy_file(dist_dir() / "orvix-launcher", folder / "orvix-launcher");
  }

  // Starts `program` as `user`, a user id without an entry in the user database (so without a
  // home folder), in a mount namespace of its own where `tmp` stands at /tmp. No display: a
  // launcher that went on would fail at its window, after using its folders.
  Process& start_without_home(uid_t user, const fs::path& tmp, const std::string& program) {
    const std::map<std::string, std::string> env = {
        {"PATH", "/usr/bin:/bin"},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"ORVIX_LOG", "info"},
    };
    processes_.push_back(std::make_unique<Process>(
        "/usr/bin/unshare",
        std::vector<std::string>{"--mount", "--propagation", "private", "/bin/sh", "-c",
                                 "mount --bind \"$0\" /tmp && exec \"$@\"", tmp.string(), "/usr/bin/setpriv",
                                 "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                                 "--clear-groups", program},
        env, root_ / "out"));
    return *processes_.back();
  }

  // The folder that the `n`th case's launcher, started by `start_without_home`, sees as /tmp:
  // root's, open to all with the sticky bit, below a root that the other user can pass through.
  fs::path case_tmp(int n) {
    ::chmod(root_.c_str(), 0711);
    const fs::path tmp = root_ / ("tmp" + std::to_string(n));
    owned_folder(tmp, 0, 01777);
    return tmp;
  }

  // The record is written in place, so it can be seen empty for a moment: wait for its text.
  bool wait_for_record() {
    return wait_until([&] { return !read_file(orvix() / "launcher.path").empty(); });
  }

  fs::path root_, home_, data_;
  std::vector<std::unique_ptr<Process>> processes_;
};

TEST_F(StartupTest, FirstStartInstallsTheTreeAndRelaunchesWithTheSameArguments) {
  auto& p = start(dist_dir() / "orvix-launcher", {"one", "two words"});
  ASSERT_TRUE(wait_for_record()) << p.stderr_text();
  EXPECT_EQ(read_file(install_dir() / "version"), "0.1.11");
  EXPECT_EQ(mode_of(installed_exe()), 0755u);
  EXPECT_EQ(mode_of(install_dir() / "assets/images/logo.png"), 0644u);
  EXPECT_FALSE(fs::exists(install_dir() / "orvix-launcher.new"));
  // The same process now runs the installed copy, with the arguments it was given.
  EXPECT_EQ(read_file(orvix() / "launcher.path"), installed_exe().string());
  EXPECT_EQ(exe_of(p.pid()), installed_exe().string());
  EXPECT_EQ(cmdline_of(p.pid()), (std::vector<std::string>{installed_exe().string(), "one", "two words"}));
  EXPECT_TRUE(p.running());
}

TEST_F(StartupTest, NewerInstalledCopyIsStartedWithoutCopying) {
  // The "newer" installed launcher is a script that records how it was started.
  write_file(install_dir() / "version", "0.1.12");
  write_file(installed_exe(), "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$HOME/started\"\n");
  ::chmod(installed_exe().c_str(), 0755);
  auto& p = start(dist_dir() / "orvix-launcher", {"--flag"});
  ASSERT_EQ(p.wait_exit(20s), 0) << p.stderr_text();
  EXPECT_EQ(read_file(home_ / "started"), installed_exe().string() + "|--flag|");
  EXPECT_EQ(read_file(install_dir() / "version"), "0.1.12");
  EXPECT_FALSE(fs::exists(install_dir() / "assets"));
}

TEST_F(StartupTest, OlderOrUnreadableInstalledCopyIsReplaced) {
  for (const std::string version : {"0.1.10", "abc", ""}) {
    SCOPED_TRACE(version);
    preinstall();
    write_file(install_dir() / "version", version);
    write_file(installed_exe(), "stale");
    auto& p = start(dist_dir() / "orvix-launcher");
    ASSERT_TRUE(wait_for_record()) << p.stderr_text();
    EXPECT_EQ(read_file(install_dir() / "version"), "0.1.11");
    EXPECT_EQ(fs::file_size(installed_exe()), fs::file_size(dist_dir() / "orvix-launcher"));
    p.stop();
    fs::remove(orvix() / "launcher.path");
  }
}

TEST_F(StartupTest, CurrentVersionWithoutAnInstalledExecutableCopiesAgain) {
  preinstall();
  fs::remove(installed_exe());
  auto& p = start(dist_dir() / "orvix-launcher");
  ASSERT_TRUE(wait_for_record()) << p.stderr_text();
  EXPECT_EQ(exe_of(p.pid()), installed_exe().string());
  p.stop();

  // A folder where the executable belongs: the copy is tried, fails, and the launcher runs in place.
  fs::remove(orvix() / "launcher.path");
  fs::remove(installed_exe());
  fs::create_directories(installed_exe() / "inside");
  auto& q = start(dist_dir() / "orvix-launcher");
  ASSERT_TRUE(wait_for_record()) << q.stderr_text();
  EXPECT_EQ(read_file(orvix() / "launcher.path"), (dist_dir() / "orvix-launcher").string());
  EXPECT_NE(q.stderr_text().find("orvix_launcher::core::linux_install: Could not install the launcher in " +
                                 install_dir().string() + ": "),
            std::string::npos)
      << q.stderr_text();
}

TEST_F(StartupTest, RunningFromTheInstallFolderOnlyRefreshesTheVersionFile) {
  preinstall();
  write_file(install_dir() / "version", "0.1.5\n");
  struct stat before {};
  ASSERT_EQ(::stat(installed_exe().c_str(), &before), 0);
  auto& p = start(installed_exe());
  ASSERT_TRUE(wait_for_record()) << p.stderr_text();
  EXPECT_EQ(read_file(install_dir() / "version"), "0.1.11");
  struct stat after {};
  ASSERT_EQ(::stat(installed_exe().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(p.stderr_text().find("linux_install"), std::string::npos) << p.stderr_text();
}

TEST_F(StartupTest, SymbolicLinkToTheInstalledCopyNeitherCopiesNorRelaunches) {
  preinstall();
  struct stat before {};
  ASSERT_EQ(::stat(installed_exe().c_str(), &before), 0);
  fs::create_symlink(installed_exe(), home_ / "orvix");
  auto& p = start(home_ / "orvix", {"x"});
  ASSERT_TRUE(wait_for_record()) << p.stderr_text();
  struct stat after {};
  ASSERT_EQ(::stat(installed_exe().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // No re-launch: the program path is still the link the process was started through.
  EXPECT_EQ(cmdline_of(p.pid()), (std::vector<std::string>{(home_ / "orvix").string(), "x"}));
}

TEST_F(StartupTest, AppImageVariablesWriteTheDesktopEntry) {
  struct Case {
    const char* what;
    bool appdir;
  };
  for (const Case c : {Case{"APPIMAGE and APPDIR", true}, Case{"APPIMAGE alone", false}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data_);
    const fs::path appdir = root_ / "appdir";
    write_file(appdir / "orvix-launcher.png", "icon bytes");
    std::map<std::string, std::string> extra{{"APPIMAGE", (root_ / "Orvix.AppImage").string()}};
    if (c.appdir) extra["APPDIR"] = appdir.string();
    auto& p = start(dist_dir() / "orvix-launcher", {}, extra);
    ASSERT_TRUE(wait_for_record()) << p.stderr_text();
    const fs::path entry = data_ / "applications/orvix-launcher.desktop";
    const std::string text = read_file(entry);
    EXPECT_NE(text.find("Exec=\"" + installed_exe().string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=" + (install_dir() / "orvix-launcher.png").string() + "\n"), std::string::npos);
    EXPECT_EQ(fs::exists(install_dir() / "orvix-launcher.png"), c.appdir);
    std::string output;
    EXPECT_EQ(run_command("desktop-file-validate '" + entry.string() + "'", &output), 0) << output;
    EXPECT_EQ(output, "");
    p.stop();
  }
}

TEST_F(StartupTest, WithoutAppImageNoEntryIsWrittenButTheRelaunchHappens) {
  auto& p = start(dist_dir() / "orvix-launcher");
  ASSERT_TRUE(wait_for_record()) << p.stderr_text();
  EXPECT_EQ(exe_of(p.pid()), installed_exe().string());
  EXPECT_FALSE(fs::exists(data_ / "applications"));
}

TEST_F(StartupTest, SecondInstanceExitsWithStatusOneAndNoOutput) {
  preinstall();
  auto& first = start(installed_exe());
  ASSERT_TRUE(wait_for_record()) << first.stderr_text();
  auto& second = start(installed_exe());
  EXPECT_EQ(second.wait_exit(20s), 1);
  EXPECT_EQ(second.stdout_text(), "");
  EXPECT_EQ(second.stderr_text(), "");
  EXPECT_TRUE(first.running());
}

TEST_F(StartupTest, UninstallFlagExitsWithoutTakingTheLock) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"--uninstall-game"}, "Unknown game to uninstall: \n"},
      {{"--uninstall-game", " VANTOREL "}, "vantorel: uninstall from the command line is Windows only\n"},
      {{"before", "--uninstall-game", "other", "after"}, "Unknown game to uninstall: other\n"},
  };
  preinstall();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto& p = start(installed_exe(), c.args);
    ASSERT_EQ(p.wait_exit(20s), 0) << p.stderr_text();
    EXPECT_NE(p.stderr_text().find(c.line), std::string::npos) << p.stderr_text();
    EXPECT_FALSE(fs::exists(orvix() / "locks"));
    EXPECT_FALSE(fs::exists(orvix() / "launcher.path"));
  }
}

TEST_F(StartupTest, ConfigurationFileBesideTheExecutableIsLoaded) {
  preinstall();
  write_file(install_dir() / "settings.cfg", "XDG_DATA_HOME=/nonexistent\nVANTOREL_SERVER_PORT=7000\n");
  auto& p = start(installed_exe());
  ASSERT_TRUE(wait_for_record()) << p.stderr_text();
  // The environment's XDG_DATA_HOME is kept, so the record lands in the test's data folder.
  EXPECT_NE(p.stderr_text().find("Loaded config from " + (install_dir() / "settings.cfg").string()),
            std::string::npos)
      << p.stderr_text();
}

TEST_F(StartupTest, StartedFromTheHomeFolderItRefusesToCopyIntoItselfAndRunsInPlace) {
  // The launcher lies at the top of the home folder, which holds the data folder.
  fs::copy(dist_dir(), home_, fs::copy_options::recursive);
  auto env = launcher_env(home_, data_);
  env.erase("XDG_DATA_HOME");
  processes_.push_back(std::make_unique<Process>(home_ / "orvix-launcher", std::vector<std::string>{}, env, root_ / "out"));
  auto& p = *processes_.back();
  const fs::path data = home_ / ".local/share/Orvix";
  ASSERT_TRUE(wait_until([&] { return !read_file(data / "launcher.path").empty(); })) << p.stderr_text();
  EXPECT_EQ(read_file(data / "launcher.path"), (home_ / "orvix-launcher").string());
  EXPECT_FALSE(fs::exists(data / "launcher"));
  EXPECT_NE(p.stderr_text().find("Could not install the launcher in " + (data / "launcher").string() +
                                 ": it lies inside the launcher's own folder " + home_.string()),
            std::string::npos)
      << p.stderr_text();
}

// Without a home folder the data folder lies in the temporary folder, where another user can
// create it first. The launcher runs as a user id without an entry in the user database (so
// without a home folder) and refuses a folder it does not own or that others can write to: an
// error notice, status 1, and the folder left as it was found (no lock, no copy, no record).
TEST_F(StartupTest, DataFolderPlantedInTheTemporaryFolderIsRefused) {
  const uid_t k_user = user_without_entry();
  if (::getuid() != 0) ORVIX_SKIP_FOR_MISSING("running the launcher as another user needs root");
  struct Case {
    const char* what;
    uid_t owner;
    std::string reason;
  };
  const Case cases[] = {
      {"owned by another user", 0, "is owned by another user"},
      {"writable by others", k_user, "is writable by other users"},
  };
  // The other user reaches the temporary folders below the run's root.
  ::chmod(root_.c_str(), 0711);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path tmp = root_ / ("tmp" + std::to_string(++n));
    const fs::path planted = tmp / "Orvix";
    fs::create_directories(planted);
    ::chmod(tmp.c_str(), 01777);
    ASSERT_EQ(::chown(planted.c_str(), c.owner, c.owner), 0);
    ::chmod(planted.c_str(), 0777);
    const std::map<std::string, std::string> env = {
        // No display: a launcher that went on would fail at its window, after using the folder.
        {"PATH", "/usr/bin:/bin"},
        {"TMPDIR", tmp.string()},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"ORVIX_LOG", "info"},
    };
    const std::string as_user = "--reuid=" + std::to_string(k_user);
    const std::string as_group = "--regid=" + std::to_string(k_user);
    processes_.push_back(std::make_unique<Process>(
        "/usr/bin/setpriv",
        std::vector<std::string>{as_user, as_group, "--clear-groups", (dist_dir() / "orvix-launcher").string()}, env,
        root_ / "out"));
    auto& p = *processes_.back();
    const auto status = p.wait_exit(20s);
    ASSERT_TRUE(status) << "the launcher ran with the planted folder\n" << p.stderr_text();
    EXPECT_EQ(*status, 1) << p.stderr_text();
    EXPECT_NE(p.stdout_text().find("[ERROR] Orvix Launcher: Cannot use the launcher's data folder (" +
                                   planted.string() + ": " + c.reason + ")."),
              std::string::npos)
        << p.stdout_text();
    EXPECT_NE(p.stderr_text().find("Launcher data folder refused: " + planted.string() + ": " + c.reason),
              std::string::npos)
        << p.stderr_text();
    EXPECT_TRUE(fs::is_empty(planted));
  }
}

// The same launcher without a home folder, in a mount namespace of its own where /tmp is a folder
// of the run: the real temporary folder is never touched, and a configuration file beside the
// executable (started from /tmp itself, so that the self-installation, which would copy into its
// own folder, stays out of the way) can move the folders to where TMPDIR was unset. Whatever
// another user has planted, in /tmp or where the file points, is refused before anything reads
// or writes there: the notice names the folder, and the start ends with status 1.
TEST_F(StartupTest, FoldersOthersCanPlantAreRefusedWhereverTheConfigurationPutsThem) {
  const uid_t k_user = user_without_entry();
  if (::getuid() != 0) ORVIX_SKIP_FOR_MISSING("running the launcher as another user needs root");
  // `tmp` is the folder that the launcher sees as /tmp; paths in the expectations are as it sees them.
  struct Case {
    const char* what;
    std::string config;
    std::function<void(const fs::path& tmp)> plant;
    std::string refused;  // the log line's subject and reason
  };
  const auto folder = owned_folder;
  // A user other than root and the launcher's, without an entry either.
  uid_t k_third = k_user + 1;
  while (::getpwuid(k_third) != nullptr) ++k_third;
  // The folder of the user's that a planted link points at; nothing may change in it.
  const fs::path victim = root_ / "victim";
  const auto link_to_victim = [&](const fs::path& at) { fs::create_directory_symlink(victim, at); };
  const Case cases[] = {
      {"a temporary folder that others can write without the sticky bit", "",
       [&](const fs::path& tmp) { folder(tmp, 0, 0777); },
       "Launcher data folder refused: /tmp: is writable by other users without the sticky bit"},
      {"Brennacor of another user", "",
       [&](const fs::path& tmp) {
         folder(tmp / "Brennacor", 0, 0755);
         link_to_victim(tmp / "Brennacor/Vantorel");
       },
       "Game folder refused: /tmp/Brennacor: is owned by another user"},
      {"Brennacor that others can write", "",
       [&](const fs::path& tmp) {
         folder(tmp / "Brennacor", k_user, 0777);
         link_to_victim(tmp / "Brennacor/Vantorel");
       },
       "Game folder refused: /tmp/Brennacor: is writable by other users"},
      {"Vantorel a link to a folder of the user's", "",
       [&](const fs::path& tmp) {
         folder(tmp / "Brennacor", k_user, 0700);
         link_to_victim(tmp / "Brennacor/Vantorel");
       },
       "Game folder refused: /tmp/Brennacor/Vantorel: is not a folder"},
      {"Vantorel of another user", "",
       [&](const fs::path& tmp) {
         folder(tmp / "Brennacor", k_user, 0700);
         folder(tmp / "Brennacor/Vantorel", 0, 0755);
       },
       "Game folder refused: /tmp/Brennacor/Vantorel: is owned by another user"},
      {"TMPDIR from the file, writable by others without the sticky bit", "TMPDIR=/tmp/moved\n",
       [&](const fs::path& tmp) { folder(tmp / "moved", 0, 0777); },
       "Launcher data folder refused: /tmp/moved: is writable by other users without the sticky bit"},
      {"TMPDIR from the file, with Orvix of another user", "TMPDIR=/tmp/moved\n",
       [&](const fs::path& tmp) {
         folder(tmp / "moved", 0, 01777);
         folder(tmp / "moved/Orvix", 0, 0777);
       },
       "Launcher data folder refused: /tmp/moved/Orvix: is owned by another user"},
      {"TMPDIR from the file, with Brennacor of another user", "TMPDIR=/tmp/moved\n",
       [&](const fs::path& tmp) {
         folder(tmp / "moved", 0, 01777);
         folder(tmp / "moved/Brennacor", 0, 0755);
         link_to_victim(tmp / "moved/Brennacor/Vantorel");
       },
       "Game folder refused: /tmp/moved/Brennacor: is owned by another user"},
      // As written the path is /tmp/u, a folder fit for use; the system goes up from where the
      // third user's link leads, into that user's folder, and that is the folder judged.
      {"TMPDIR from the file, \"..\" after another user's link", "TMPDIR=/tmp/work/../u\n",
       [&](const fs::path& tmp) {
         folder(tmp / "u", 0, 01777);
         folder(tmp / "elsewhere/below", 0, 0755);
         folder(tmp / "elsewhere/u", k_third, 01777);
         fs::create_directory_symlink("elsewhere/below", tmp / "work");
         ASSERT_EQ(::lchown((tmp / "work").c_str(), k_third, k_third), 0);
       },
       "Launcher data folder refused: /tmp/elsewhere/u: is owned by another user"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path tmp = case_tmp(++n);
    place_launcher(tmp);
    if (!c.config.empty()) write_file(tmp / "settings.cfg", c.config);
    fs::remove_all(victim);
    write_file(victim / "installed.json", R"({"version":"9.9.9","exe":"planted"})");
    folder(victim, k_user, 0700);
    c.plant(tmp);
    Process& p = start_without_home(k_user, tmp, "/tmp/orvix-launcher");
    const auto status = p.wait_exit(20s);
    ASSERT_TRUE(status) << "the launcher ran with the planted folder\n" << p.stderr_text();
    EXPECT_EQ(*status, 1) << p.stderr_text();
    const std::string subject_and_reason = c.refused.substr(c.refused.find(" refused: ") + 10);
    EXPECT_NE(p.stdout_text().find("[ERROR] Orvix Launcher: Cannot use the launcher's data folder (" +
                                   subject_and_reason + ")."),
              std::string::npos)
        << p.stdout_text();
    EXPECT_NE(p.stderr_text().find(c.refused), std::string::npos) << p.stderr_text();
    // Nothing was written where the planted folders lead, nor the launcher-path record anywhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(tmp / "Orvix/launcher.path"));
    EXPECT_FALSE(fs::exists(tmp / "moved/Orvix/launcher.path"));
    EXPECT_FALSE(fs::exists(tmp / "elsewhere/u/Orvix"));
  }
}

// Every entry in `folder` and below it, links not followed, with its type, owner, mode, size and
// modification time: a rename, a write or a new file there changes the list.
std::vector<std::string> snapshot(const fs::path& folder) {
  std::vector<std::string> out;
  const auto describe = [&](const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    out.push_back(path.lexically_relative(folder).string() + " " + std::to_string(st.st_mode) + " " +
                  std::to_string(st.st_uid) + " " + std::to_string(st.st_size) + " " +
                  std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
  };
  describe(folder);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) describe(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Another user's data folder in the temporary folder is refused before anything in it is used:
// a self-update's interrupted swap planted there is not restored (renamed to "launcher"), and
// "launcher" planted as a link to the folder the launcher runs from does not lead the version
// file there. Neither that folder nor the launcher's own changes.
TEST_F(StartupTest, AnotherUsersDataFolderIsRefusedBeforeAnythingInItIsUsed) {
  const uid_t k_user = user_without_entry();
  if (::getuid() != 0) ORVIX_SKIP_FOR_MISSING("running the launcher as another user needs root");
  uid_t k_other = k_user + 1;
  while (::getpwuid(k_other) != nullptr) ++k_other;
  const auto folder = owned_folder;
  struct Case {
    const char* what;
    bool link_to_the_launchers_folder;
  };
  const Case cases[] = {
      {"an interrupted swap and a link to the launcher's folder", true},
      {"an interrupted swap alone", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // `tmp` is the folder that the launcher sees as /tmp.
    const fs::path tmp = case_tmp(++n);
    folder(tmp / "bin", k_user, 0755);
    place_launcher(tmp / "bin");
    // Open to the launcher's user, so that only the check stops what it would do there.
    folder(tmp / "Orvix", k_other, 0777);
    folder(tmp / "Orvix/.launcher.swap-old", k_other, 0777);
    write_file(tmp / "Orvix/.launcher.swap-old/version", "0.0.1");
    if (c.link_to_the_launchers_folder) {
      fs::create_directory_symlink("/tmp/bin", tmp / "Orvix/launcher");
      ASSERT_EQ(::lchown((tmp / "Orvix/launcher").c_str(), k_other, k_other), 0);
    }
    const auto planted = snapshot(tmp / "Orvix");
    const auto own = snapshot(tmp / "bin");
    Process& p = start_without_home(k_user, tmp, "/tmp/bin/orvix-launcher");
    const auto status = p.wait_exit(20s);
    ASSERT_TRUE(status) << "the launcher ran with the planted folder\n" << p.stderr_text();
    EXPECT_EQ(*status, 1) << p.stderr_text();
    EXPECT_NE(
        p.stderr_text().find("Could not install the launcher in /tmp/Orvix/launcher: /tmp/Orvix: is owned by "
                             "another user"),
        std::string::npos)
        << p.stderr_text();
    EXPECT_NE(p.stderr_text().find("Launcher data folder refused: /tmp/Orvix: is owned by another user"),
              std::string::npos)
        << p.stderr_text();
    EXPECT_EQ(snapshot(tmp / "Orvix"), planted);
    EXPECT_EQ(snapshot(tmp / "bin"), own);
  }
}

// With nothing planted, the same start makes the game folder's two levels private to the user
// before it goes on (and, without a display, fails at the window).
TEST_F(StartupTest, GameFolderInTheTemporaryFolderIsCreatedPrivate) {
  const uid_t k_user = user_without_entry();
  if (::getuid() != 0) ORVIX_SKIP_FOR_MISSING("running the launcher as another user needs root");
  ::chmod(root_.c_str(), 0711);
  const fs::path tmp = root_ / "tmp";
  fs::create_directories(tmp);
  ::chmod(tmp.c_str(), 01777);
  place_launcher(tmp);
  Process& p = start_without_home(k_user, tmp, "/tmp/orvix-launcher");
  ASSERT_TRUE(p.wait_exit(20s)) << p.stderr_text();
  EXPECT_EQ(p.stderr_text().find(" refused: "), std::string::npos) << p.stderr_text();
  for (const fs::path& made : {tmp / "Orvix", tmp / "Brennacor", tmp / "Brennacor/Vantorel"}) {
    SCOPED_TRACE(made.string());
    struct stat st {};
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, k_user);
  }
  EXPECT_EQ(read_file(tmp / "Orvix/launcher.path"), "/tmp/orvix-launcher");
}

// The single-instance lock lies in the folders the configuration file settles: a start whose
// file moves the folders to where another start's environment put them finds that start's lock
// (held here by the test, as the launcher holds it) and ends before it uses the data folder.
TEST_F(StartupTest, TheInstanceLockLiesInTheFoldersTheConfigurationSettles) {
  if (::getuid() != 0) ORVIX_SKIP_FOR_MISSING("running the launcher as another user needs root");
  const uid_t k_user = user_without_entry();
  const auto folder = owned_folder;
  ::chmod(root_.c_str(), 0711);
  const fs::path tmp = root_ / "tmp";
  folder(tmp, 0, 01777);
  folder(tmp / "moved", 0, 01777);
  folder(tmp / "moved/Orvix", k_user, 0700);
  folder(tmp / "moved/Orvix/locks", k_user, 0700);
  place_launcher(tmp);
  write_file(tmp / "settings.cfg", "TMPDIR=/tmp/moved\n");
  const fs::path lock = tmp / "moved/Orvix/locks/orvix-launcher.lock";
  const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::fchown(held, k_user, k_user), 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  Process& p = start_without_home(k_user, tmp, "/tmp/orvix-launcher");
  const auto status = p.wait_exit(20s);
  ::close(held);
  ASSERT_TRUE(status) << p.stderr_text();
  EXPECT_EQ(*status, 1) << p.stderr_text();
  // No lock was taken where the environment alone would have put the folders, and nothing was
  // recorded in the data folder the other start holds.
  EXPECT_FALSE(fs::exists(tmp / "Orvix/locks"));
  EXPECT_FALSE(fs::exists(tmp / "moved/Orvix/launcher.path"));
}

TEST_F(StartupTest, WindowCarriesTheClassAndTheLogoAsItsIcon) {
  preinstall();
  auto& p = start(installed_exe());
  std::string ids;
  ASSERT_TRUE(wait_until([&] {
    return run_command("DISPLAY=" + Display::name() + " xdotool search --onlyvisible --pid " + std::to_string(p.pid()),
                       &ids) == 0 && !ids.empty();
  })) << p.stderr_text();
  const std::string id = ids.substr(0, ids.find('\n'));
  std::string props;
  ASSERT_TRUE(wait_until([&] {
    // The icon's first two cardinals are its width and height: the logo at 64 x 64, set on the
    // window's own connection.
    run_command("DISPLAY=" + Display::name() + " xprop -id " + id +
                    " -notype -f _NET_WM_ICON 32c '=$0,$1\\n' WM_CLASS _NET_WM_ICON", &props);
    return props.find("_NET_WM_ICON=64,64\n") != std::string::npos;
  })) << props;
  EXPECT_NE(props.find("WM_CLASS = \"orvix-launcher\", \"orvix-launcher\""), std::string::npos) << props;
}

}  // namespace
}  // namespace orvix::e2e
