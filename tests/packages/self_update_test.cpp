// The self-update end to end: a fake launcher installed in a temporary data folder updates
// itself from the loopback service, and the swap script runs for real under /bin/sh.
#include "src/packages/self_update.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "ci_gate.hpp"
#include "game_server.hpp"
#include "games_test_support.hpp"
#include "https_service.hpp"
#include "package_builder.hpp"
#include "src/locale/locale.hpp"

extern char** environ;

namespace orvix::launcher::packages {
namespace {

namespace fs = std::filesystem;
using orvix::testing::file_entry;
using orvix::testing::ZipEntry;
using packages::test::read_file;
using packages::test::TempDir;
using packages::test::write_file;

// Runs `body` on a thread of its own in a private mount namespace: what it mounts is seen by
// nothing outside and goes with the namespace. False when the system allows no namespace.
bool with_private_mounts(const std::function<void()>& body) {
  bool allowed = false;
  std::thread([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return;
    allowed = true;
    body();
  }).join();
  return allowed;
}

// A tmpfs of `bytes` at `at` for the life of the object (detached at the end, so a process
// still running there does not keep it in sight).
class TmpfsMount {
 public:
  TmpfsMount(const fs::path& at, std::uint64_t bytes) : at_(at) {
    fs::create_directories(at);
    std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    EXPECT_TRUE(mounted_) << at << ": " << std::strerror(errno);
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

 private:
  fs::path at_;
  bool mounted_ = false;
};

// The entries' names, for a message: the contents include whole executables.
std::string names_of(const std::map<std::string, std::string>& tree) {
  std::string out;
  for (const auto& [name, content] : tree) out += name + " (" + std::to_string(content.size()) + " bytes) ";
  return out;
}

std::string random_bytes(std::size_t size) {
  std::minstd_rand random(11);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

class SelfUpdate : public ::testing::Test {
 protected:
  SelfUpdate() {
    fake_ = read_file(ORVIX_FAKE_LAUNCHER);
    install_ = dir_ / "data/Orvix/launcher";
    install_old_launcher();
  }

  // The old launcher's folder as it stands before an update, and nothing beside it.
  void install_old_launcher() {
    std::error_code ec;
    for (const char* leftover : {"launcher", ".launcher.swap-new", ".launcher.swap-old"})
      fs::remove_all(dir_ / "data/Orvix" / leftover, ec);
    write_file(install_ / "orvix-launcher", fake_);
    fs::permissions(install_ / "orvix-launcher", fs::perms(0755));
    write_file(install_ / "VERSION", "old\n");
  }

  // What the data folder holds beside the launcher's own folder and the work folder (the
  // swap's new or old folder, when one is left behind).
  std::set<std::string> beside_the_install() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_ / "data/Orvix")) {
      std::string name = e.path().filename().string();
      if (name != "launcher" && name != "self_update") out.insert(name);
    }
    return out;
  }

  // The whole installed folder: each entry's relative path with its content, or its link's
  // target, or "/" for a folder.
  std::map<std::string, std::string> installed_tree() const {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(install_); it != fs::recursive_directory_iterator();
         ++it) {
      std::string name = it->path().lexically_relative(install_).string();
      if (it->is_symlink())
        out[name] = "-> " + fs::read_symlink(it->path()).string();
      else if (it->is_directory())
        out[name] = "/";
      else
        out[name] = read_file(it->path());
    }
    return out;
  }

  std::vector<ZipEntry> package_entries() const {
    // The executable is stored, not deflated: the sanitizers' builds make it a few hundred
    // megabytes, and compressing it for every package took most of these tests' time.
    ZipEntry launcher = file_entry("orvix-launcher", fake_, true);
    launcher.stored = true;
    return {orvix::testing::release_entry("launcher", "x64", "0.2.0", "orvix-launcher"), std::move(launcher),
            file_entry("VERSION", "new\n"), file_entry("0assets/logo.txt", "logo")};
  }

  // The entries are let go once the archive is built, not at the end of the caller's statement,
  // which often runs the whole update.
  nlohmann::json publish(std::vector<ZipEntry> entries) {
    std::string zip = orvix::testing::build_zip(entries);
    std::vector<ZipEntry>().swap(entries);
    return publish(orvix::testing::finish_package(std::move(zip), orvix::testing::dev_signing_keys()));
  }
  // Serves `package` at /launcher.zip; gives the manifest's release for it. The bytes move to
  // the service: a package holds a whole launcher, hundreds of megabytes in the sanitizers' build.
  nlohmann::json publish(orvix::testing::BuiltPackage package) {
    nlohmann::json release = {{"version", "0.2.0"},
                              {"url", service_.base_url() + "/launcher.zip"},
                              {"sha256", package.sha256},
                              {"exe", "orvix-launcher"},
                              {"signature", package.signature},
                              {"size", package.bytes.size()},
                              {"encrypted", package.encrypted},
                              {"arch", "x64"}};
    service_.put("/launcher.zip", std::move(package.bytes));
    return release;
  }

  // Runs the fake launcher at `exe` until it exits (reaped at once: `kill -0` would still
  // succeed on a zombie and the script would wait forever); gives its exit status. With
  // `file_size_limit` the fake and the swap script it starts can write no file larger than
  // that, and get an error instead of the signal: a disk that fills up.
  int run_fake(const fs::path& exe, const nlohmann::json& release, int start_ms = 10000,
               std::optional<rlim_t> file_size_limit = std::nullopt) {
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir_ / "data").string(),
                                    "ORVIX_FAKE_MARKER=" + marker().string(),
                                    "ORVIX_FAKE_RELEASE=" + release.dump(),
                                    "ORVIX_FAKE_START_MS=" + std::to_string(start_ms), "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra_env_.begin(), extra_env_.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = exe.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = ::fork();
    if (pid == 0) {
      if (file_size_limit) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{*file_size_limit, *file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execve(path.c_str(), argv, envp.data());
      ::_exit(127);
    }
    EXPECT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits, at most 20 s, until the marker holds `line`.
  bool wait_for_line(const std::string& line) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_file(marker()).find(line + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool wait_gone(const fs::path& p) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::exists(p) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !fs::exists(p);
  }

  // Back to before any update ran: no work folder, no notes, no sign that the fake ran once.
  void forget_the_last_run() {
    std::error_code ec;
    fs::remove_all(work(), ec);
    fs::remove(marker(), ec);
    fs::remove(dir_ / "update-ran", ec);
  }

  // A swap that could not complete: the old launcher is started again from its folder exactly
  // as it stood `before`, the marker written, the staged files kept and nothing left beside.
  void expect_old_launcher_kept(const std::map<std::string, std::string>& before) {
    ASSERT_TRUE(wait_for_line("restarted old")) << read_file(marker()) << read_file(work() / "swap.log");
    ASSERT_TRUE(wait_gone(work() / "swap.sh"));
    EXPECT_EQ(read_file(work() / "swap_failed"), "1\n");
    EXPECT_TRUE(installed_tree() == before) << names_of(installed_tree());
    EXPECT_TRUE(beside_the_install().empty()) << *beside_the_install().begin();
    EXPECT_TRUE(fs::exists(work() / "staging/orvix-launcher")) << "the staging folder stays";
    EXPECT_NE(read_file(work() / "swap.log").find("troca falhou"), std::string::npos);
  }

  fs::path marker() const { return dir_ / "marker"; }
  fs::path work() const { return dir_ / "data/Orvix/self_update"; }

  std::string fake_;
  /// More variables for the fake launcher's environment.
  std::vector<std::string> extra_env_;
  TempDir dir_;
  fs::path install_;
  orvix::testing::HttpsService service_;
};

TEST_F(SelfUpdate, SwapReplacesTheLauncherAndRestartsTheNewBuild) {
  write_file(install_ / "kept.txt", "not in the package");
  int status = run_fake(install_ / "orvix-launcher", publish(package_entries()));
  EXPECT_EQ(status, 0) << read_file(marker());
  ASSERT_TRUE(wait_for_line("restarted new")) << read_file(marker());
  ASSERT_TRUE(wait_gone(work() / "swap.sh"));
  EXPECT_EQ(read_file(install_ / "orvix-launcher"), fake_);
  EXPECT_EQ(fs::status(install_ / "orvix-launcher").permissions(), fs::perms(0755));
  EXPECT_EQ(read_file(install_ / "0assets/logo.txt"), "logo");
  EXPECT_EQ(read_file(install_ / "kept.txt"), "not in the package");
  EXPECT_FALSE(fs::exists(install_ / "orvix-release.json"));
  EXPECT_FALSE(fs::exists(install_ / ".orvix-launcher.swap-new"));
  EXPECT_FALSE(fs::exists(work() / "staging"));
  EXPECT_FALSE(fs::exists(work() / "launcher-update.pkg"));
  EXPECT_FALSE(fs::exists((work() / "swap_failed")));
  std::string log = read_file(work() / "swap.log");
  for (const char* line :
       {"swap iniciado, esperando o launcher fechar", "launcher fechou, copiando", "troca concluida"}) {
    EXPECT_NE(log.find(line), std::string::npos) << log;
  }
  std::string notes = read_file(marker());
  EXPECT_NE(notes.find("progress 1\n"), std::string::npos) << notes;
}

// What stands in the installed folder is replaced by the package's entries, kept as it is or (a
// link) left out of the new folder, and never written through: the targets of its links keep
// their content, and no link is swapped in.
TEST_F(SelfUpdate, LinksInTheInstalledFolderAreNeverWrittenThrough) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
  };
  const fs::path outside = dir_ / "outside";
  Case cases[] = {
      {"a link at a file of the package",
       [&] {
         fs::create_directories(install_ / "0assets");
         fs::create_symlink(outside / "font.ttf", install_ / "0assets/logo.txt");
       }},
      {"a link at a folder of the package", [&] { fs::create_symlink(outside, install_ / "0assets"); }},
      {"a link where the executable used to be staged",
       [&] { fs::create_symlink(outside / "font.ttf", install_ / ".orvix-launcher.swap-new"); }},
      {"a link the package lacks", [&] { fs::create_symlink(outside / "font.ttf", install_ / "extra.ttf"); }},
      {"a link the package lacks in a folder it lacks",
       [&] {
         fs::create_directories(install_ / "extra");
         fs::create_symlink(outside / "font.ttf", install_ / "extra/font.ttf");
         write_file(install_ / "extra/kept.txt", "kept");
       }},
      {"a file where the package has a folder", [&] { write_file(install_ / "0assets", "a file"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_the_last_run();
    install_old_launcher();
    std::error_code ec;
    fs::remove_all(outside, ec);
    write_file(outside / "font.ttf", "the user's own file");
    c.arrange();

    EXPECT_EQ(run_fake(install_ / "orvix-launcher", publish(package_entries())), 0) << read_file(marker());
    ASSERT_TRUE(wait_for_line("restarted new")) << read_file(marker()) << read_file(work() / "swap.log");
    ASSERT_TRUE(wait_gone(work() / "swap.sh"));
    std::set<std::string> in_outside;
    for (const auto& e : fs::directory_iterator(outside)) in_outside.insert(e.path().filename().string());
    EXPECT_EQ(in_outside, std::set<std::string>{"font.ttf"});
    EXPECT_EQ(read_file(outside / "font.ttf"), "the user's own file");
    auto tree = installed_tree();
    std::map<std::string, std::string> expected = {
        {"orvix-launcher", fake_}, {"VERSION", "new\n"}, {"0assets", "/"}, {"0assets/logo.txt", "logo"}};
    if (c.name == "a link the package lacks in a folder it lacks") {
      expected["extra"] = "/";
      expected["extra/kept.txt"] = "kept";
    }
    EXPECT_TRUE(tree == expected) << names_of(tree);
    EXPECT_EQ(fs::symlink_status(install_ / "orvix-launcher").type(), fs::file_type::regular);
    EXPECT_EQ(fs::status(install_ / "orvix-launcher").permissions(), fs::perms(0755));
    EXPECT_TRUE(beside_the_install().empty());
    EXPECT_FALSE(fs::exists(work() / "swap_failed"));
    EXPECT_NE(read_file(work() / "swap.log").find("troca concluida"), std::string::npos);
  }
}

// The package and the script's log are written into files of their own: neither a link nor a
// second name of a file elsewhere, left at their names in the work folder, is written through.
TEST_F(SelfUpdate, WhatStandsAtTheWorkFilesNamesIsReplacedNotWrittenThrough) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& target, const fs::path& package)> plant;
  };
  Case cases[] = {
      {"a link",
       [](const fs::path& target, const fs::path& package) { fs::create_symlink(target, package); }},
      {"a second name",
       [](const fs::path& target, const fs::path& package) { fs::create_hard_link(target, package); }},
  };
  const fs::path outside = dir_ / "notes.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_the_last_run();
    install_old_launcher();
    std::error_code ec;
    fs::remove(outside, ec);
    write_file(outside, "the user's own file");
    fs::create_directories(work());
    c.plant(outside, work() / "launcher-update.pkg");
    c.plant(outside, work() / "swap.log");
    EXPECT_EQ(run_fake(install_ / "orvix-launcher", publish(package_entries())), 0) << read_file(marker());
    ASSERT_TRUE(wait_for_line("restarted new")) << read_file(marker());
    ASSERT_TRUE(wait_gone(work() / "swap.sh"));
    EXPECT_TRUE(read_file(outside) == "the user's own file") << "written through";
    EXPECT_FALSE(fs::exists(fs::symlink_status(work() / "launcher-update.pkg")));
    EXPECT_EQ(fs::symlink_status(work() / "swap.log").type(), fs::file_type::regular);
    EXPECT_EQ(fs::hard_link_count(work() / "swap.log"), 1u);
  }
}

// The new folder takes the installed one's place in one exchange: at no moment is there no
// folder at the launcher's name, which two renames would leave between them.
TEST_F(SelfUpdate, TheSwapIsOneExchangeOfTheFolders) {
  const fs::path log = dir_ / "calls.log";
  extra_env_ = {"LD_PRELOAD=" ORVIX_FILE_CALL_RECORDER, "ORVIX_CALL_LOG=" + log.string(),
                "ASAN_OPTIONS=verify_asan_link_order=0"};
  EXPECT_EQ(run_fake(install_ / "orvix-launcher", publish(package_entries())), 0) << read_file(marker());
  ASSERT_TRUE(wait_for_line("restarted new")) << read_file(marker()) << read_file(work() / "swap.log");
  ASSERT_TRUE(wait_gone(work() / "swap.sh"));
  EXPECT_EQ(read_file(install_ / "VERSION"), "new\n");
  const std::string calls = read_file(log);
  const std::string fresh = (dir_ / "data/Orvix/.launcher.swap-new").string();
  EXPECT_NE(calls.find("rename " + fresh + " " + install_.string() + "\n"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("rename " + install_.string() + " "), std::string::npos) << calls;
  EXPECT_TRUE(beside_the_install().empty()) << *beside_the_install().begin();
}

// Where the file system cannot exchange the folders, the installed launcher moves the old one
// aside and the new one in itself, one rename right after the other in its one process: no
// program is started while there is no folder at the launcher's name.
TEST_F(SelfUpdate, WhereFoldersCannotBeExchangedBothRenamesAreMadeByOneProcess) {
  const fs::path log = dir_ / "calls.log";
  write_file(install_ / "settings.cfg", "the user's settings");
  extra_env_ = {"LD_PRELOAD=" ORVIX_FILE_CALL_RECORDER, "ORVIX_CALL_LOG=" + log.string(),
                "ORVIX_CALL_LOG_PIDS=1", "ORVIX_REFUSE_EXCHANGE=1", "ASAN_OPTIONS=verify_asan_link_order=0"};
  EXPECT_EQ(run_fake(install_ / "orvix-launcher", publish(package_entries())), 0) << read_file(marker());
  ASSERT_TRUE(wait_for_line("restarted new")) << read_file(marker()) << read_file(work() / "swap.log");
  ASSERT_TRUE(wait_gone(work() / "swap.sh"));
  EXPECT_EQ(read_file(install_ / "VERSION"), "new\n");
  EXPECT_EQ(read_file(install_ / "settings.cfg"), "the user's settings");
  EXPECT_TRUE(beside_the_install().empty()) << *beside_the_install().begin();
  const std::string calls = read_file(log);
  const std::string data = (dir_ / "data/Orvix").string();
  const std::string aside = "rename " + install_.string() + " " + data + "/.launcher.swap-old (pid ";
  const std::size_t at = calls.find(aside);
  ASSERT_NE(at, std::string::npos) << calls;
  const std::size_t pid_at = at + aside.size();
  const std::string pid = calls.substr(pid_at, calls.find(')', pid_at) - pid_at);
  const std::size_t line_end = calls.find('\n', at) + 1;
  EXPECT_EQ(calls.substr(line_end, calls.find('\n', line_end) + 1 - line_end),
            "rename " + data + "/.launcher.swap-new " + install_.string() + " (pid " + pid + ")\n")
      << calls;
}

// Killed between the two renames (where the folders cannot be exchanged), the swap left the old
// folder, holding the user's settings, beside a missing installed folder. The script's next
// run puts it back before anything else and completes the swap from there.
TEST_F(SelfUpdate, ASwapKilledBetweenItsRenamesIsCompletedWithTheUsersFilesKept) {
  const fs::path data = dir_ / "data/Orvix";
  write_file(install_ / "settings.cfg", "the user's settings");
  fs::create_directories(work());
  write_file(work() / "staging/orvix-launcher", fake_);
  write_file(work() / "staging/VERSION", "new\n");
  write_file(data / ".launcher.swap-new/orvix-launcher", fake_);
  fs::rename(install_, data / ".launcher.swap-old");
  write_file(work() / "swap.sh", swap_script_text());
  // A process that has ended: the script waits for nothing.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  std::vector<std::string> env = {"ORVIX_SWAP_WORK=" + work().string(),
                                  "ORVIX_SWAP_PID=" + std::to_string(gone),
                                  "ORVIX_SWAP_STAGING=" + (work() / "staging").string(),
                                  "ORVIX_SWAP_INSTALL=" + install_.string(),
                                  "ORVIX_SWAP_EXE=" + (install_ / "orvix-launcher").string(),
                                  "ORVIX_SWAP_FAILED=" + (work() / "swap_failed").string(),
                                  "ORVIX_FAKE_MARKER=" + marker().string(),
                                  "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string sh = "/bin/sh", script = (work() / "swap.sh").string();
  char* argv[] = {sh.data(), script.data(), nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(sh.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(wait_for_line("restarted new")) << read_file(work() / "swap.log");
  EXPECT_EQ(read_file(install_ / "settings.cfg"), "the user's settings");
  EXPECT_EQ(read_file(install_ / "VERSION"), "new\n");
  EXPECT_TRUE(beside_the_install().empty()) << *beside_the_install().begin();
  EXPECT_FALSE(fs::exists(work() / "swap_failed"));
}

TEST_F(SelfUpdate, FailedCopyLeavesTheMarkerAndRestartsTheOldLauncher) {
  // The installed folder holds a file that the package lacks, larger than any file the fake and
  // its script may write: adding it to the new folder fails as on a disk that fills up.
  const rlim_t limit = fake_.size() + (1 << 20);
  write_file(install_ / "kept.bin", random_bytes(limit + 65536));
  auto before = installed_tree();
  EXPECT_EQ(run_fake(install_ / "orvix-launcher", publish(package_entries()), 10000, limit), 0)
      << read_file(marker());
  expect_old_launcher_kept(before);
}

TEST_F(SelfUpdate, DiskTooSmallForTheNewFilesKeepsTheOldLauncherWhole) {
  auto entries = package_entries();
  const std::size_t asset = 4 << 20;
  entries.push_back(file_entry("0assets/music.ogg", random_bytes(asset)));
  auto release = publish(std::move(entries));
  const bool allowed = with_private_mounts([&] {
    // The data folder's disk holds the installed launcher and half of the new one; the work
    // folder has a disk of its own, large enough for the package and the staged files.
    const std::uint64_t page = 4096;
    const std::uint64_t installed = (fake_.size() / page + 4) * page;
    TmpfsMount disk(dir_ / "data/Orvix", installed + (fake_.size() + asset) / 2);
    TmpfsMount work_disk(work(), 4 * (fake_.size() + asset));
    install_old_launcher();
    auto before = installed_tree();
    EXPECT_EQ(run_fake(install_ / "orvix-launcher", release), 0) << read_file(marker());
    expect_old_launcher_kept(before);
  });
  if (!allowed) ORVIX_SKIP_FOR_MISSING("the system gives this test no private mount namespace");
}

TEST_F(SelfUpdate, AStagingFolderThatCannotBeEmptiedFailsTheUpdate) {
  auto release = publish(package_entries());
  const bool allowed = with_private_mounts([&] {
    // A mount point is never removed: what an earlier attempt left there would stay.
    TmpfsMount leftover(work() / "staging/extra", 1 << 20);
    write_file(work() / "staging/extra/old.txt", "left over");
    auto before = installed_tree();
    const std::size_t requests = service_.request_count("/launcher.zip");
    EXPECT_EQ(run_fake(install_ / "orvix-launcher", release), 3);
    const std::string busy = std::error_code(EBUSY, std::system_category()).message();
    EXPECT_NE(read_file(marker()).find("update failed: " + busy + "\n"), std::string::npos)
        << read_file(marker());
    EXPECT_EQ(service_.request_count("/launcher.zip"), requests) << "nothing is downloaded";
    EXPECT_FALSE(fs::exists(work() / "swap.sh"));
    EXPECT_EQ(installed_tree(), before);
  });
  if (!allowed) ORVIX_SKIP_FOR_MISSING("the system gives this test no private mount namespace");
}

TEST_F(SelfUpdate, FoldersARefusedPackageLeftInTheStagingFolderAreRemovedAtAnyDepth) {
  std::string deep = "junk";
  for (int i = 0; i < 400; ++i) deep += "/d";
  fs::create_directories(work() / "staging" / deep);
  // Fewer descriptors than the folders are deep, for the launcher and the script it starts.
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit fewer{128, saved.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &fewer);
  int status = run_fake(install_ / "orvix-launcher", publish(package_entries()));
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(status, 0) << read_file(marker());
  ASSERT_TRUE(wait_for_line("restarted new")) << read_file(marker()) << read_file(work() / "swap.log");
  ASSERT_TRUE(wait_gone(work() / "swap.sh"));
  EXPECT_FALSE(fs::exists(install_ / "junk"));
  EXPECT_EQ(read_file(install_ / "VERSION"), "new\n");
}

TEST_F(SelfUpdate, RefusedBeforeTheSwap) {
  struct Case {
    std::string name;
    // Made when its case runs: each holds a whole launcher.
    std::function<std::vector<ZipEntry>()> entries;
    std::function<void()> arrange;
    fs::path exe;
    std::string expected;
    int start_ms = 10000;
  };
  auto entries = [&] { return package_entries(); };
  auto without_exe = [&] {
    auto all = package_entries();
    return std::vector<ZipEntry>{all[0], all[2]};
  };
  auto escaping = [&] { return std::vector<ZipEntry>{package_entries()[0], file_entry("../outside", "x")}; };
  auto with_link = [&] {
    auto all = package_entries();
    all.push_back(orvix::testing::link_entry("version", "m/m/m/../../../outside/v"));
    return all;
  };
  auto mismatched = [&] {
    auto all = package_entries();
    return std::vector<ZipEntry>{orvix::testing::release_entry("vantorel", "x64", "0.2.0", "orvix-launcher"),
                                 std::move(all[1])};
  };
  Case cases[] = {
      {"started elsewhere", entries,
       [&] {
         write_file(dir_ / "elsewhere/orvix-launcher", fake_);
         fs::permissions(dir_ / "elsewhere/orvix-launcher", fs::perms(0755));
       },
       dir_ / "elsewhere/orvix-launcher", locale::translate("launcher-update-error-readonly")},
      {"package without the executable", without_exe, [] {}, install_ / "orvix-launcher",
       locale::translate("launcher-update-error-package")},
      {"escaping entry", escaping, [] {}, install_ / "orvix-launcher",
       locale::translate("install-error-unsafe-path", {base::Arg{"path", std::string("../outside")}})},
      {"record for the game", mismatched, [] {}, install_ / "orvix-launcher",
       locale::translate("install-error-release-mismatch")},
      // Inside while "m" is missing; a later package's "m -> ." would turn it outward.
      {"a link", with_link, [] {}, install_ / "orvix-launcher",
       locale::translate("install-error-unsafe-path", {base::Arg{"path", std::string("version")}})},
      {"no sign of life", entries, [&] { fs::create_directories(work() / "swap.started/blocked"); },
       install_ / "orvix-launcher", locale::translate("launcher-update-error-start"), 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_the_last_run();
    std::size_t before = service_.request_count("/launcher.zip");
    auto release = publish(c.entries());
    c.arrange();
    EXPECT_EQ(run_fake(c.exe, release, c.start_ms), 3);
    EXPECT_NE(read_file(marker()).find("update failed: " + c.expected + "\n"), std::string::npos)
        << read_file(marker());
    if (c.name == "started elsewhere") {
      EXPECT_EQ(service_.request_count("/launcher.zip"), before);
    }
    if (c.name == "no sign of life") {
      // The late script was stopped before the failure was reported: nothing runs it any more.
      std::string script = (work() / "swap.sh").string();
      for (const auto& proc : fs::directory_iterator("/proc")) {
        std::string cmdline = read_file(proc.path() / "cmdline");
        EXPECT_EQ(cmdline.find(script), std::string::npos) << proc.path();
      }
    }
    if (c.name == "package without the executable") {
      EXPECT_FALSE(fs::exists(work() / "staging"));
    }
    EXPECT_EQ(read_file(install_ / "VERSION"), "old\n");
  }
}

// The gate before anything is unpacked: the address, the transfer, the digest, the signature
// and the seal. Each refusal comes back as its text, leaves no swap script and keeps the
// launcher as it was; a package that failed its digest or signature is not kept.
TEST_F(SelfUpdate, RefusedAtTheDownloadOrItsChecksKeepsTheRunningLauncher) {
  struct Case {
    std::string name;
    // Arranges the service and gives the release the launcher is offered.
    std::function<nlohmann::json()> offer;
    std::string expected;
    // What stays at the package's place: nothing, or the bytes served (one of the packages
    // below, not a copy: each holds a whole launcher).
    const std::string* kept = nullptr;
    bool fetched = true;
    // `expected` is only the start of the text (the rest is the transfer library's own).
    bool prefix = false;
  };
  using orvix::testing::finish_package;
  std::string zip = orvix::testing::build_zip(package_entries());
  const auto plain = finish_package(zip, orvix::testing::dev_signing_keys());
  const auto foreign_seal =
      finish_package(std::move(zip), orvix::testing::dev_signing_keys(), orvix::testing::make_cipher_key());
  const std::string url = service_.base_url() + "/launcher.zip";
  const std::string closed_url =
      "https://127.0.0.1:" + std::to_string(orvix::testing::closed_port()) + "/launcher.zip";
  const std::string insecure_url = "http" + url.substr(5);
  auto with = [&](const char* key, nlohmann::json value) {
    return [&, key, value] {
      auto release = publish(plain);
      release[key] = value;
      return release;
    };
  };
  auto answering = [&](int status) {
    return [&, status] {
      auto release = publish(plain);
      service_.behave("/launcher.zip", {.status = status});
      return release;
    };
  };
  auto download_error = [](std::string error) {
    return locale::translate("install-error-download", {base::Arg{"error", error}});
  };
  Case cases[] = {
      {"plain http", with("url", insecure_url),
       locale::translate("install-error-insecure-url", {base::Arg{"url", insecure_url}}), nullptr, false},
      {"not found", answering(404), download_error("HTTP status 404")},
      {"forbidden", answering(403), download_error("HTTP status 403")},
      {"server error", answering(500), download_error("HTTP status 500")},
      {"unavailable", answering(503), download_error("HTTP status 503")},
      {"refused connection", with("url", closed_url), download_error(""), nullptr, false, true},
      {"redirected to plain http",
       [&] {
         auto release = publish(plain);
         service_.behave("/launcher.zip", {.redirect_to = insecure_url});
         return release;
       },
       download_error(""), nullptr, true, true},
      {"a changed byte",
       [&] {
         auto release = publish(plain);
         std::string changed = plain.bytes;
         changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
         service_.put("/launcher.zip", std::move(changed));
         return release;
       },
       locale::translate("install-error-corrupted")},
      {"another digest", with("sha256", orvix::testing::sha256_hex("other")),
       locale::translate("install-error-corrupted")},
      {"no signature", with("signature", nullptr), locale::translate("install-error-signature")},
      {"empty signature", with("signature", ""), locale::translate("install-error-signature")},
      {"foreign signature",
       with("signature", orvix::testing::sign_b64(orvix::testing::make_signing_keys(),
                                                  orvix::testing::sha256_raw(plain.bytes))),
       locale::translate("install-error-signature")},
      {"sealed with another key", [&] { return publish(foreign_seal); },
       locale::translate("install-error-decrypt"), &foreign_seal.bytes},
      {"plain but said to be sealed", with("encrypted", true), locale::translate("install-error-decrypt"),
       &plain.bytes},
  };
  const fs::path package = work() / "launcher-update.pkg";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_the_last_run();
    service_.behave("/launcher.zip", {});
    auto release = c.offer();
    const std::size_t before = service_.request_count("/launcher.zip");

    EXPECT_EQ(run_fake(install_ / "orvix-launcher", release), 3);
    const std::string notes = read_file(marker());
    const std::string line = "update failed: " + c.expected;
    const auto at = notes.find(line);
    EXPECT_NE(at, std::string::npos) << notes;
    if (at != std::string::npos) {
      // A prefix is followed by the transfer's own reason, a whole text by the line's end.
      EXPECT_EQ(notes.substr(at + line.size(), 1) == "\n", !c.prefix) << notes;
    }
    EXPECT_EQ(service_.request_count("/launcher.zip") - before, c.fetched ? 1u : 0u);

    if (c.kept) {
      EXPECT_EQ(read_file(package), *c.kept)
          << "a signed package that does not open stays for the next attempt";
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(package))) << "the package is not kept";
    }
    EXPECT_TRUE(fs::is_directory(work() / "staging") && fs::is_empty(work() / "staging"))
        << "nothing was unpacked";
    // No swap script, no scratch copy of the package.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(work())) left.insert(e.path().filename().string());
    std::set<std::string> expected_left{"staging"};
    if (c.kept) expected_left.insert(package.filename().string());
    EXPECT_EQ(left, expected_left);
    EXPECT_EQ(notes.find("restarted"), std::string::npos) << notes;
    EXPECT_EQ(read_file(install_ / "orvix-launcher"), fake_);
    EXPECT_EQ(read_file(install_ / "VERSION"), "old\n");
  }
}

TEST(SwapScript, EndsWithALineBreakAndKeepsItsMarkersAndVariables) {
  std::string script = packages::swap_script_text();
  EXPECT_TRUE(script.starts_with(
      "#!/bin/sh\nLOG=\"$ORVIX_SWAP_WORK/swap.log\"\necho ok > \"$ORVIX_SWAP_WORK/swap.started\"\n"));
  EXPECT_TRUE(script.ends_with("\"$ORVIX_SWAP_EXE\" >/dev/null 2>&1 &\n/bin/rm -f \"$0\"\n"));
  EXPECT_NE(script.find("  echo 1 > \"$ORVIX_SWAP_FAILED\"\n"), std::string::npos);
  EXPECT_EQ(script.find("\"$ORVIX_SWAP_STAGING/.\""), std::string::npos)
      << "no bulk copy over the running executable";
}

}  // namespace
}  // namespace orvix::launcher::packages
