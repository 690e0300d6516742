/*
 * Drives package_install_thread over zip packages built in a temporary folder, then checks the
 * result it sends, the files it leaves and what it logs. A test stages a package and installs it
 * in-process through run(), in a forked child through run_in_child() where limits or mounts must
 * not touch the test process, or in a separate recorded process where the order of file-system
 * calls matters. All three read the fixture's release_ as the manifest's side, so a test changes
 * it before building entries and staging. A marker file, install.pending, runs through the checks:
 * while it exists, the game reads as not installed, even beside an intact older record.
 */
#include "src/packages/package_install.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "child_output.hpp"
#include "ci_gate.hpp"
#include "games_test_support.hpp"
#include "orvix/engine/log.hpp"
#include "package_builder.hpp"
#include "src/base/result.hpp"
#include "src/base/text.hpp"
#include "src/locale/locale.hpp"
#include "src/packages/installed_record.hpp"

namespace orvix::launcher::packages {
namespace {

namespace fs = std::filesystem;
using orvix::testing::build_zip;
using orvix::testing::file_entry;
using orvix::testing::folder_entry;
using orvix::testing::link_entry;
using orvix::testing::release_entry;
using orvix::testing::ZipEntry;
using test::TempDir;

// The game, the downloads and the user data sit side by side under one temporary folder, so a test
// can also check what lies beside the game.
class PackageInstall : public ::testing::Test {
 protected:
  PackageInstall() {
    // These values serve twice: good_entries() writes them into the package's own record, and the
    // install compares that record with release_. A test that wants a mismatch builds the record
    // by hand.
    release_.version = "1.0.0";
    release_.exe = "vantorel-client";
    release_.arch = "x64";
    settings_.game_dir = dir_ / "game";
    settings_.user_data_dir = std::optional<fs::path>(dir_ / "data");
    // A fixed clock lets tests compare the installed record exactly, time included.
    settings_.now_seconds = [] { return std::int64_t(1700000000); };
  }

  // Reads release_ at the time of the call, so a new version or executable name must be set first.
  // Only the component can differ from the fixture's values.
  std::vector<ZipEntry> good_entries(std::string component = "vantorel") const {
    return {release_entry(component, release_.arch, release_.version, release_.exe),
            file_entry(release_.exe, "#!/bin/sh\n", true), file_entry("data/level.bin", "level")};
  }

  // Puts the package (encrypted when asked, with the dev cipher key) in the downloads folder.
  void stage(const std::vector<ZipEntry>& entries, bool encrypted = false) {
    std::string bytes = build_zip(entries);
    if (encrypted) bytes = orvix::testing::encrypt_container(bytes, orvix::testing::dev_cipher_key());
    // Set on every call, so a plain package staged after an encrypted one clears the flag again.
    release_.encrypted = encrypted;
    test::write_file(package(), bytes);
  }

  // Runs the install to its end on the calling thread, then drains the queue, where exactly one
  // message must wait. The checks are EXPECT because gtest's ASSERT macros return without a value
  // and do not compile in a function that returns one.
  Expected<InstalledInfo, base::Error> run() {
    GameTasks tasks;
    package_install_thread(PackageInstallJob{tasks.sender, package(), release_}, settings_);
    auto all = test::drain(tasks);
    EXPECT_EQ(all.size(), 1u);
    auto* finished = std::get_if<InstallFinished>(&all.at(0));
    EXPECT_NE(finished, nullptr);
    return std::move(finished->result);
  }

  // The job's result as a forked child sends it back: the error, or "installed" once the record
  // reads back as the result.
  std::string run_in_child() {
    // A gtest failure in a forked child is recorded only in the child's memory, so each outcome is
    // turned into text for the parent to compare.
    GameTasks tasks;
    package_install_thread(PackageInstallJob{tasks.sender, package(), release_}, settings_);
    auto all = test::drain(tasks);
    auto* finished = all.size() == 1 ? std::get_if<InstallFinished>(&all[0]) : nullptr;
    if (finished == nullptr) return "not one result";
    if (!finished->result) return locale::translate(finished->result.error());
    return read_installed_info(game()) == *finished->result ? "installed" : "installed without its record";
  }

  // The name keeps 1.0.0 even when a test moves release_.version to 1.0.1; the next stage() then
  // simply overwrites the same file.
  fs::path package() const { return dir_ / "downloads/vantorel-1.0.0-x64.zip"; }
  // The shell command that installs the staged package in a process of its own, its file-system
  // calls recorded in `log`, its output written to `output`.
  std::string recorded_install(const fs::path& log, const fs::path& output) const {
    // The ${ASAN_OPTIONS:+...} form puts the caller's options and a colon first only when there
    // are any: "a=1" becomes "a=1:verify_asan_link_order=0", and an unset variable leaves just the
    // last part. Without that option AddressSanitizer refuses to start when a preloaded library
    // comes before its runtime.
    return "LD_PRELOAD='" ORVIX_FILE_CALL_RECORDER "' ORVIX_CALL_LOG='" + log.string() +
           "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" '" +
           ORVIX_INSTALL_PROBE + "' '" + package().string() + "' '" + game().string() + "' " +
           release_.version + " " + release_.exe + " > '" + output.string() + "'";
  }
  // Must stay the same path as settings_.game_dir, or the checks would look at a folder the
  // install never wrote to.
  fs::path game() const { return dir_ / "game"; }
  fs::path menu_entry() const { return dir_ / "data/applications/orvix-vantorel.desktop"; }

  TempDir dir_;
  // The manifest's view of the release; its encrypted flag follows the last stage() call.
  Release release_;
  // Tests replace its hooks, such as now_seconds and remove_file, before calling run().
  InstallSettings settings_;
};

// Three installs in a row: a first one, an update, and a first one again after the record is
// deleted. Only the first may write the menu entry.
TEST_F(PackageInstall, FirstInstallRecordsItAndWritesAValidMenuEntryOnce) {
  stage(good_entries());
  orvix::log::Capture capture;
  auto r = run();
  ASSERT_TRUE(r) << r.error();
  InstalledInfo expected{"1.0.0", "vantorel-client", 1700000000, "x64"};
  EXPECT_EQ(*r, expected);
  // Compared byte for byte with the serialiser's output, so the file on disk cannot differ from
  // the result sent.
  EXPECT_EQ(test::read_file(game() / "installed.json"), write_installed_info(expected));
  EXPECT_FALSE(fs::exists(game() / "install.pending"));
  EXPECT_FALSE(fs::exists(game() / "orvix-release.json"));
  EXPECT_FALSE(fs::exists(package()));
  EXPECT_TRUE(fs::is_empty(package().parent_path())) << "no decrypted scratch file or marker left";
  EXPECT_EQ(read_installed_info(game()), expected);

  std::string entry = test::read_file(menu_entry());
  EXPECT_NE(entry.find("Icon=" + (game() / "vantorel-client.png").string() + "\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("Name=Vantorel\n"), std::string::npos);
  // Runs the external desktop-file-validate tool; a machine without it fails here too, since the
  // shell then returns a non-zero status.
  EXPECT_EQ(std::system(("desktop-file-validate '" + menu_entry().string() + "'").c_str()), 0);
  EXPECT_EQ(capture.find("Menu entry created: " + menu_entry().string()).size(), 1u);

  // An update (a valid record existed) never touches the menu entry, not even a missing one.
  fs::remove(menu_entry());
  stage(good_entries());
  ASSERT_TRUE(run());
  EXPECT_FALSE(fs::exists(menu_entry()));

  // A first installation again finds an entry and leaves it alone.
  test::write_file(menu_entry(), "custom");
  // Without the record the install counts as a first one, although the game's files are still
  // there. That is the path that could overwrite the user's entry.
  fs::remove(game() / "installed.json");
  stage(good_entries());
  ASSERT_TRUE(run());
  EXPECT_EQ(test::read_file(menu_entry()), "custom");
}

// The icon's name is the executable's with its extension replaced, so game.bin gives game.png,
// while vantorel-client has none and just gains .png. A clock of -100 is recorded as 0.
TEST_F(PackageInstall, IconNameAndClockBefore1970) {
  release_.exe = "game.bin";
  settings_.now_seconds = [] { return std::int64_t(-100); };
  stage(good_entries());
  auto r = run();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->installed_at, 0);
  EXPECT_NE(test::read_file(menu_entry()).find("Icon=" + (game() / "game.png").string() + "\n"),
            std::string::npos);
}

TEST_F(PackageInstall, EncryptedPackagesAreDecryptedThroughAScratchFile) {
  stage(good_entries(), true);
  auto r = run();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(test::read_file(game() / "data/level.bin"), "level");
  EXPECT_TRUE(fs::is_empty(package().parent_path()));

  stage(good_entries(), true);
  std::string bytes = test::read_file(package());
  // Flips one bit in the middle and keeps the length, so the failure has to come from the
  // decryption noticing changed content, not from a short file.
  bytes[bytes.size() / 2] ^= 1;
  test::write_file(package(), bytes);
  auto tampered = run();
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error(), base::Error("install-error-decrypt"));
  // A failed install keeps the package, where a successful one removes it.
  EXPECT_TRUE(fs::exists(package()));
  // Counts the folder's entries: one means that the scratch file is gone as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(package().parent_path()), fs::directory_iterator()), 1)
      << "only the package stays";
}

// Checks the record inside the package against the manifest. A record that is absent or cannot be
// parsed is refused silently, while one that parses but differs is also logged with both sides
// spelled out. The array form is accepted with its values in the order component, arch, version,
// exe; a repeated member is refused even when both values agree.
TEST_F(PackageInstall, ReleaseRecordChecks) {
  struct Case {
    std::string name;
    std::vector<ZipEntry> entries;
    bool ok;
    // Empty for a refused package means that no warning may be logged; it is not looked at when ok
    // is true.
    std::string warning;
  } cases[] = {
      {"alternative component", good_entries("van-torel"), true, ""},
      {"no record", {file_entry("vantorel-client", "x", true)}, false, ""},
      {"launcher component", good_entries("launcher"), false,
       "package metadata does not match the manifest: package launcher/x64/1.0.0/vantorel-client, manifest "
       "x64/1.0.0/vantorel-client"},
      {"other arch",
       {release_entry("vantorel", "arm64", "1.0.0", "vantorel-client")},
       false,
       "package metadata does not match the manifest: package vantorel/arm64/1.0.0/vantorel-client, manifest "
       "x64/1.0.0/vantorel-client"},
      {"record not JSON", {file_entry("orvix-release.json", "{")}, false, ""},
      {"record with a repeated member",
       {file_entry(
           "orvix-release.json",
           R"({"component":"vantorel","component":"vantorel","arch":"x64","version":"1.0.0","exe":"vantorel-client"})")},
       false,
       ""},
      {"record as an array",
       {file_entry("orvix-release.json", R"(["vantorel","x64","1.0.0","vantorel-client"])"),
        file_entry("vantorel-client", "x", true)},
       true,
       ""},
      {"record not UTF-8", {file_entry("orvix-release.json", "\xff\xfe")}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case without a game folder, so the emptiness check below sees only what this
    // case left.
    fs::remove_all(game());
    stage(c.entries);
    orvix::log::Capture capture;
    auto r = run();
    ASSERT_EQ(r.has_value(), c.ok) << (r ? base::Error() : r.error());
    if (c.ok) continue;
    // Every refusal carries the same error; only the log tells a mismatch from an unreadable
    // record.
    EXPECT_EQ(r.error(), base::Error("install-error-release-mismatch"));
    auto lines = capture.at(spdlog::level::warn, "orvix_launcher::games::install");
    if (c.warning.empty()) {
      EXPECT_TRUE(lines.empty());
      // The refusal comes before the marker and before any unpacking, so an existing installation
      // would not be marked as broken by it.
      EXPECT_TRUE(fs::is_empty(game())) << "only the game folder itself was created";
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].message, c.warning);
    }
    EXPECT_TRUE(fs::exists(package()));
  }
}

// Once the marker is written, a failure leaves it in place, and that alone makes the older record
// count for nothing.
TEST_F(PackageInstall, FailuresAfterTheMarkerLeaveTheGameNotInstalled) {
  stage(good_entries());
  // A good install first, so that a valid record exists and its later rejection can only come from
  // the marker.
  ASSERT_TRUE(run());
  struct Case {
    std::string name;
    std::vector<ZipEntry> entries;
    // Compared as a whole, key and arguments, not as a prefix.
    base::Error expected_prefix;
  } cases[] = {
      {"escaping entry",
       {release_entry("vantorel", "x64", "1.0.0", "vantorel-client"), file_entry("../x", "x")},
       base::Error("install-error-unsafe-path", {base::arg("path", "../x")})},
      {"executable missing",
       {release_entry("vantorel", "x64", "1.0.0", "vantorel-client"), file_entry("other", "x")},
       base::Error("install-error-missing-exe", {base::arg("exe", "vantorel-client")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the copy from the earlier install; otherwise it would satisfy the check for the
    // executable and hide that the package lacks it.
    fs::remove(game() / "vantorel-client");
    stage(c.entries);
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.expected_prefix);
    EXPECT_TRUE(fs::exists(game() / "install.pending"));
    EXPECT_TRUE(fs::exists(game() / "installed.json")) << "the old record stays, ignored";
    EXPECT_FALSE(read_installed_info(game()));
    EXPECT_TRUE(fs::exists(package()));
  }
  EXPECT_TRUE(fs::exists(game() / "other")) << "files unpacked before the failure stay";
}

TEST_F(PackageInstall, MarkerThatCannotBeRemovedFailsTheRegistration) {
  stage(good_entries());
  // Refuses only the marker and really removes everything else, so the install gets as far as its
  // last step before failing.
  settings_.remove_file = [](const fs::path& p) {
    if (p.filename() == "install.pending") return std::make_error_code(std::errc::device_or_resource_busy);
    std::error_code e;
    fs::remove(p, e);
    return e;
  };
  orvix::log::Capture capture;
  auto r = run();
  ASSERT_FALSE(r);
  std::string error = std::make_error_code(std::errc::device_or_resource_busy).message();
  EXPECT_EQ(r.error(), base::Error("install-error-register", {base::arg("error", error)}));
  EXPECT_EQ(capture.find("vantorel: could not remove install.pending: " + error).size(), 1u);
  // The new record may be complete by now, but the marker that stayed behind still overrules it.
  EXPECT_FALSE(read_installed_info(game()));
}

TEST_F(PackageInstall, FileSystemFailures) {
  struct Case {
    std::string name;
    // Runs after stage(), so it can delete or replace the package that was just staged.
    std::function<void()> arrange;
    std::string key;
  } cases[] = {
      {"package missing", [&] { fs::remove(package()); }, "install-error-package-missing"},
      {"package is not an archive", [&] { test::write_file(package(), "not a zip"); },
       "install-error-package-invalid"},
      {"file where the game folder belongs", [&] { test::write_file(game(), "x"); },
       "install-error-game-dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the test.
    fs::remove_all(game(), ec);
    stage(good_entries());
    c.arrange();
    auto r = run();
    ASSERT_FALSE(r);
    // Compares only the key; the arguments are left out of the check.
    EXPECT_EQ(r.error().key, c.key) << r.error();
  }
}

// A FIFO at the package's name is refused at once, not waited for: the install runs in a child
// that an alarm ends should the opening block.
TEST_F(PackageInstall, AFifoAtThePackagesNameIsRefusedWithoutWaiting) {
  // stage() would create this folder, but it is not used here because the FIFO itself has to take
  // the package's name.
  fs::create_directories(package().parent_path());
  ASSERT_EQ(::mkfifo(package().c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and none ever comes. Should that
  // happen, SIGALRM ends the child after 20 seconds and the comparison below fails instead of the
  // test hanging.
  const std::string got = orvix::testing::output_of_child([&] {
    ::alarm(20);
    return run_in_child();
  });
  EXPECT_EQ(got, locale::translate(base::Error("install-error-package-invalid",
                                               {base::arg("error", "not a regular file")})));
  EXPECT_FALSE(read_installed_info(game()));
}

// Both installs run in one child, because the small file system exists only in that child's mount
// namespace. The parent sees nothing of it and judges by the returned text alone.
TEST_F(PackageInstall, AFullDiskFailsTheMarkerAndTheNextPackageInstallsOnceThereIsRoom) {
  stage(good_entries());
  // The mount needs an existing folder to cover.
  fs::create_directories(game());
  // Making every mount private after unshare keeps the tmpfs from spreading back to the parent's
  // namespace. With nr_inodes=1 the root folder takes the only inode, so creating the marker fails
  // with ENOSPC.
  std::string got = orvix::testing::output_of_child([&]() -> std::string {
    // The game folder on a file system of its own with no inode left for a new file.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", game().c_str(), "tmpfs", 0, "nr_inodes=1") != 0)
      return std::string("no mount: ") + std::strerror(errno);
    std::string full = run_in_child();
    // Raises the limit without emptying the mount. The package lies outside it and survived the
    // failure, so the second install needs no new stage().
    if (::mount("tmpfs", game().c_str(), "tmpfs", MS_REMOUNT, "nr_inodes=64") != 0)
      return full + "\nno remount: " + std::strerror(errno);
    return full + "\n" + run_in_child();
  });
  // Mounting needs privileges that many environments withhold; that is reported as a missing
  // requirement, not as a failure of the install.
  if (got.starts_with("no mount: "))
    ORVIX_SKIP_FOR_MISSING("the game folder needs a file system of its own: " + got);
  std::string marker = base::path_to_text(game() / "install.pending");
  EXPECT_EQ(got, locale::translate(
                     base::Error("install-error-create",
                                 {base::arg("path", marker), base::arg("error", std::strerror(ENOSPC))})) +
                     "\ninstalled");
}

// The failure falls between unpacking and registration: the new files are in place, the old record
// is untouched, and the marker keeps that old record from describing the new files.
TEST_F(PackageInstall, ARecordThatCannotBeWrittenFailsTheRegistrationAndTheNextPackageInstalls) {
  stage(good_entries());
  ASSERT_TRUE(run());
  const std::string old_record = test::read_file(game() / "installed.json");
  release_.version = "1.0.1";
  stage(good_entries());
  // The size limit and the ignored signal end with the child, so the later run() in this process
  // is free of both.
  std::string got = orvix::testing::output_of_child([&] {
    // A file-size limit below the record's size and above the package's files stands in for a
    // full disk; the signal is ignored so the write fails instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // The longest content good_entries() gives a game file is 10 bytes, well under 32. The
    // record's values alone, 1.0.1, vantorel-client, 1700000000 and x64, already come to 33
    // characters.
    rlimit limit{32, 32};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return run_in_child();
  });
  // EFBIG is what a write past the limit returns once SIGXFSZ is ignored; with the default action
  // the signal would kill the child.
  EXPECT_EQ(got, locale::translate(
                     base::Error("install-error-register", {base::arg("error", std::strerror(EFBIG))})));
  EXPECT_EQ(test::read_file(game() / "installed.json"), old_record) << "replaced whole or not at all";
  // symlink_status does not follow links, so even a dangling link at the temporary name would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(game() / "installed.json.tmp")));
  EXPECT_TRUE(fs::exists(game() / "install.pending"));
  EXPECT_FALSE(read_installed_info(game()));
  EXPECT_TRUE(fs::exists(package()));

  // Installs the package left by the failed attempt, this time without the limit; staging it again
  // would hide a package lost in the failure.
  auto r = run();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_installed_info(game()), *r);
  EXPECT_EQ(test::read_file(game() / "installed.json"), write_installed_info(*r));
}

// What a power loss at any moment leaves: the marker on disk before any file of the package, the
// package's files on disk before the record, the record replaced whole by a rename, and the
// marker removed last. The installation runs in a process of its own with its calls recorded.
TEST_F(PackageInstall, TheRecordStandsOnlyOnceTheFilesAreOnDiskAndTheMarkerGoesLast) {
  // Installs 1.0.0 first, so the recorded run replaces an existing record, the case where a badly
  // timed power loss could pair old data with new files.
  stage(good_entries());
  ASSERT_TRUE(run());
  release_.version = "1.0.1";
  stage(good_entries());
  const fs::path log = dir_ / "calls.log";
  ASSERT_EQ(std::system(recorded_install(log, dir_ / "probe.out").c_str()), 0);
  EXPECT_EQ(test::read_file(dir_ / "probe.out"), "installed\n");

  // The calls on the game folder, by names relative to it; the package's own files are one step.
  const std::string prefix = game().string();
  // Yields "." for the game folder, the rest of the path for anything beneath it, and nothing for
  // other paths. Testing for the prefix plus a slash keeps a neighbour such as "game2" from
  // passing as inside.
  auto relative = [&](const std::string& path) -> std::optional<std::string> {
    if (path == prefix) return ".";
    if (!path.starts_with(prefix + "/")) return std::nullopt;
    return path.substr(prefix.size() + 1);
  };
  std::vector<std::string> steps;
  std::istringstream lines(test::read_file(log));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string call, first, second;
    // A log line is a call, a path and, for a rename, a second path. They are split at spaces, so
    // this relies on a temporary folder without spaces in its path; a missing second path stays
    // empty.
    words >> call >> first >> second;
    auto path = relative(first);
    if (!path) continue;
    std::string step = call + " " + *path;
    if (!second.empty()) step += " " + relative(second).value_or(second);
    // The prefix test also takes in installed.json.tmp, so the steps of the temporary record stay
    // visible on their own.
    bool ours = *path == "." || *path == "install.pending" || path->starts_with("installed.json");
    if (!ours) step = "write the package's files";
    // Merges only neighbouring repeats: many unpacking calls in a row become one step, but a
    // package file written after the syncfs would appear as a step of its own and break the
    // comparison.
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  }
  // Each sync guards the step after it. The folder's fsync makes the marker's name durable before
  // any game file changes, and syncfs puts the unpacked files on disk before the record vouches
  // for them. Syncing the temporary file before the rename prevents a record with its name in
  // place but its content lost, and the fsync after the rename makes sure the marker does not
  // disappear before the new record is durable.
  const std::vector<std::string> expected = {
      "create install.pending",
      "fsync .",
      "write the package's files",
      "syncfs .",
      "create installed.json.tmp",
      "fsync installed.json.tmp",
      "rename installed.json.tmp installed.json",
      "fsync .",
      "remove install.pending",
      "fsync .",
  };
  EXPECT_EQ(steps, expected) << test::read_file(log);
  auto installed = read_installed_info(game());
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->version, "1.0.1");
}

// A folder of the game folder that is a file system of its own is synced as well before the
// record is written: the game folder's own sync does not reach it.
TEST_F(PackageInstall, AMountInsideTheGameFolderIsSyncedBeforeTheRecord) {
  // The first install creates the data folder that the mount then covers.
  stage(good_entries());
  ASSERT_TRUE(run());
  release_.version = "1.0.1";
  stage(good_entries());
  const fs::path log = dir_ / "calls.log";
  const fs::path mounted = game() / "data";
  std::string got = orvix::testing::output_of_child([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m") != 0)
      return std::string("no mount: ") + std::strerror(errno);
    // The installer started here inherits the child's mount namespace and so sees the tmpfs. The
    // log lies outside the mount, where the parent can read it afterwards.
    return std::system(recorded_install(log, "/dev/null").c_str()) == 0 ? "ran" : "failed";
  });
  if (got.starts_with("no mount: "))
    ORVIX_SKIP_FOR_MISSING("a folder of the game folder needs a file system of its own: " + got);
  ASSERT_EQ(got, "ran");
  const std::string calls = test::read_file(log);
  // The closing newline makes the whole path match, so a sync of something deeper does not count.
  const std::size_t synced = calls.find("syncfs " + mounted.string() + "\n");
  const std::size_t record = calls.find("create " + (game() / "installed.json.tmp").string() + "\n");
  EXPECT_NE(synced, std::string::npos) << calls;
  // Positions in the log stand for time: a smaller offset is an earlier call.
  EXPECT_LT(synced, record) << calls;
}

// Everything below `root` but the game folder, the downloads and the user data folder: path,
// kind and content (a link's target), so any byte changed beside the game folder shows.
std::map<std::string, std::string> beside_the_game(const fs::path& root) {
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().lexically_relative(root).string();
    // Compares the path relative to root, so only the three top-level folders are skipped; a
    // folder called data deeper down is still recorded. Skipping the entry alone would not be
    // enough, since the iterator would go on into it.
    if (name == "game" || name == "downloads" || name == "data") {
      it.disable_recursion_pending();
      continue;
    }
    // Looks at the link itself, so a link put in place of a file shows up even if its target has
    // the same content.
    auto status = it->symlink_status();
    if (fs::is_symlink(status))
      seen[name] = "link " + fs::read_symlink(it->path()).string();
    else if (fs::is_directory(status))
      seen[name] = "folder";
    else
      seen[name] = "file " + test::read_file(it->path());
  }
  return seen;
}

// Changes only the size the archive states; the data stays as it is, which makes it too long or
// too short for its header.
ZipEntry recorded_as(ZipEntry entry, std::uint32_t size) {
  entry.recorded_size = size;
  return entry;
}

// Each case clears the game folder, arranges leftovers, installs a hostile or awkward package, and
// then installs a good one over whatever remains. Nothing beside the game may change at either
// step.
TEST_F(PackageInstall, HostileArchivesChangeNothingBesideTheGameAndTheNextGoodPackageInstalls) {
  auto unsafe = [](const std::string& path) {
    return base::Error("install-error-unsafe-path", {base::arg("path", path)});
  };
  // For the errors that name the full path on disk; the others name the entry as the package
  // spells it.
  auto in_game = [&](const std::string& name) { return base::path_to_text(game() / name); };
  // The release record goes in front as entry 0, so a case's own entries count from 1. In the case
  // with up/outside.txt, that file is entry 1, the folder e entry 2 and the link up entry 3, as
  // the expected message says.
  auto with_release = [&](std::vector<ZipEntry> entries) {
    entries.insert(entries.begin(), release_entry("vantorel", release_.arch, release_.version, release_.exe));
    return entries;
  };
  auto good = good_entries();
  ZipEntry renamed = file_entry("data/level.bin", "level");
  renamed.local_name = "data/other.bin";
  ZipEntry nul_name = file_entry("readme#.txt", "text");
  // The explicit length of 11 (6 + 1 + 4) is needed because building a string from the bare
  // literal would stop at the NUL. The expected error shows U+FFFD in its place.
  nul_name.stored_name = std::string("readme\0.txt", 11);
  // Several cases hinge on a link that is harmless until another changes. With no link at d/s,
  // "d/s/../../outside.txt" stays in the game folder; once d/s points to ../e, it means
  // e/../../outside.txt, which is outside. Likewise "m/../outside.txt" is inside while m is a mere
  // name, but leaves once m links to ".". So links must be judged by where they lead after the
  // whole package is in place, earlier links included.
  struct Case {
    std::string name;
    std::function<void()> arrange;  // what an earlier install left in the game folder
    std::vector<ZipEntry> entries;
    std::optional<base::Error> error;  // none: the hostile package itself installs
  } cases[] = {
      {"a later link turns the record's link outward", [] {},
       with_release({file_entry(release_.exe, "x", true), folder_entry("e"),
                     link_entry("installed.json", "d/s/../../outside.txt"), link_entry("d/s", "../e")}),
       unsafe("installed.json")},
      {"the marker as an entry", [] {}, with_release({file_entry("./install.pending", "")}),
       unsafe("./install.pending")},
      {"a record folder as an entry", [] {}, with_release({file_entry("installed.json/x", "")}),
       unsafe("installed.json/x")},
      {"a later link turns an earlier one outward, a file once beneath it", [] {},
       with_release({file_entry("up/outside.txt", "written through"), folder_entry("e"),
                     link_entry("up", "d/s/../.."), link_entry("d/s", "../e")}),
       base::Error(
           "install-error-package-invalid",
           {base::arg("error",
                      "entry 1 (up/outside.txt) lies beneath entry 3 (up), which is a link, not a folder")})},
      {"the executable as a link out", [] {}, with_release({link_entry(release_.exe, "../outside.txt")}),
       unsafe(in_game(release_.exe))},
      {"the executable as a folder", [] {}, with_release({file_entry(release_.exe + "/inner", "x")}),
       base::Error("install-error-missing-exe", {base::arg("exe", release_.exe)})},
      {"a NUL in a name", [] {}, with_release({nul_name}), unsafe("readme\xEF\xBF\xBD.txt")},
      {"an entry the local header names otherwise", [] {},
       with_release({file_entry(release_.exe, "x", true), renamed}),
       base::Error("install-error-package-invalid",
                   {base::arg("error", "the local header of entry 2 (data/level.bin) stores another name")})},
      {"two entries installed under one name", [] {},
       with_release({file_entry(release_.exe, "x", true), file_entry("data/level.bin", "level"),
                     file_entry("data//level.bin", "other")}),
       base::Error("install-error-package-invalid",
                   {base::arg("error",
                              "entry 2 (data/level.bin) and entry 3 (data//level.bin) are installed "
                              "under one name")})},
      {"a backslash beside the slash", [] {},
       with_release({file_entry(release_.exe, "x", true), file_entry("data/level.bin", "level"),
                     file_entry("data\\level.bin", "other")}),
       base::Error("install-error-package-invalid",
                   {base::arg("error",
                              "entry 3 (data\\level.bin) has a backslash in its name, which some tools "
                              "take for a separator")})},
      {"a drive prefix beside the executable", [] {},
       with_release({file_entry(release_.exe, "x", true), file_entry("c:" + release_.exe, "other", true)}),
       base::Error("install-error-package-invalid",
                   {base::arg("error",
                              "entry 2 (c:vantorel-client) has a drive prefix in its name, which some "
                              "tools strip")})},
      {"data past its recorded size", [] {},
       with_release({recorded_as(file_entry("bomb.bin", std::string(1 << 20, 'z')), 1024)}),
       base::Error("install-error-extract", {base::arg("path", in_game("bomb.bin")),
                                             base::arg("error", "the data runs past its recorded size")})},
      {"data short of its recorded size", [] {},
       with_release({recorded_as(file_entry("short.bin", std::string(100, 's')), 5000)}),
       base::Error("install-error-extract", {base::arg("path", in_game("short.bin")),
                                             base::arg("error", "the data ends before its recorded size")})},
      // Links an earlier install left inside, which this package re-aims outward.
      {"an earlier link through a missing name, the name now a link to the top",
       [&] { fs::create_symlink("m/../outside.txt", game() / "L"); },
       with_release({file_entry(release_.exe, "x", true), link_entry("m", ".")}), unsafe(in_game("L"))},
      {"an earlier link through a link the package replaces by a folder",
       [&] {
         // At first r leads to a/b/d1/d2/d3/../.., which is a/b/d1, and p to a/outside.txt, inside
         // the game. When the package makes a/b/L a real folder, r becomes a/b/L/../.., which is
         // a, and p becomes a/../../outside.txt, one level above the game folder. The package
         // never mentions p, yet p is what must be refused.
         fs::create_directories(game() / "a/b/d1/d2/d3");
         fs::create_symlink("d1/d2/d3", game() / "a/b/L");
         fs::create_symlink("L/../..", game() / "a/b/r");
         fs::create_symlink("r/../../outside.txt", game() / "a/b/p");
       },
       with_release({file_entry(release_.exe, "x", true), folder_entry("a/b/L")}), unsafe(in_game("a/b/p"))},
      {"the record left as a link out",
       [&] { fs::create_symlink("../outside.txt", game() / "installed.json"); }, good, std::nullopt},
      {"the marker left as a link out",
       [&] { fs::create_symlink("../outside.txt", game() / "install.pending"); }, good, std::nullopt},
      {"the marker left as a second name of a file beside the game",
       [&] { fs::create_hard_link(dir_ / "outside.txt", game() / "install.pending"); }, good, std::nullopt},
      {"a folder left as a link out", [&] { fs::create_directory_symlink("../outside", game() / "data"); },
       good, std::nullopt},
      {"a special file left at the executable",
       [&] { ASSERT_EQ(::mkfifo((game() / release_.exe).c_str(), 0644), 0); }, good, std::nullopt},
      {"folders left at the marker and the record",
       [&] {
         // Neither folder is empty, so a plain remove, or a rename of a file onto it, would fail;
         // the install has to clear them with their contents.
         fs::create_directories(game() / "install.pending/x");
         fs::create_directories(game() / "installed.json/x");
       },
       good, std::nullopt},
  };
  // These are the targets the outward links aim at. They are written before the loop runs any
  // arrange step, since the hard-link case needs the file to exist.
  test::write_file(dir_ / "outside.txt", "sentinel");
  test::write_file(dir_ / "outside/keep.txt", "sentinel");
  const auto before = beside_the_game(dir_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(game(), ec);
    fs::create_directories(game());
    c.arrange();
    stage(c.entries);
    auto hostile = run();
    if (c.error) {
      // An install that wrongly succeeds is shown as the error "installed", so the failure message
      // says what happened.
      EXPECT_EQ(hostile ? base::Error::plain("installed") : hostile.error(), *c.error);
    } else {
      EXPECT_TRUE(hostile) << hostile.error();
    }
    EXPECT_EQ(beside_the_game(dir_.path()), before);
    EXPECT_FALSE(fs::exists(game() / "readme .txt"));

    // The game folder is deliberately not cleared here: the good package must cope with what the
    // hostile one left.
    stage(good);
    auto next = run();
    EXPECT_TRUE(next) << next.error();
    // Without a result there is nothing to dereference below; the remaining cases still run.
    if (!next) continue;
    EXPECT_EQ(read_installed_info(game()), *next);
    // Checked without following links, so a link to some regular file would not pass for the
    // executable.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game() / release_.exe)));
    EXPECT_EQ(test::read_file(game() / "data/level.bin"), "level");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game() / "installed.json")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(game() / "install.pending")));
    EXPECT_EQ(beside_the_game(dir_.path()), before);
  }
}

TEST_F(PackageInstall, ARefusedPackageLeavingDeepFoldersAtTheExecutableDoesNotBlockTheNext) {
  // Builds the executable's name followed by 400 nested folders. The ../evil entry then makes the
  // install fail, leaving them where the next package needs a file.
  std::string deep = release_.exe + "/";
  for (int i = 0; i < 400; ++i) deep += "d/";
  stage({release_entry("vantorel", release_.arch, release_.version, release_.exe), folder_entry(deep),
         file_entry("../evil", "x")});
  auto refused = run();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), base::Error("install-error-unsafe-path", {base::arg("path", "../evil")}));
  // A removal that keeps one descriptor open per level would run out at 128 while going down 400
  // levels. The limit is set in a child so that it does not stay with the test process.
  std::string got = orvix::testing::output_of_child([&] {
    // Fewer descriptors than the folders are deep.
    rlimit files{128, 128};
    ::setrlimit(RLIMIT_NOFILE, &files);
    stage(good_entries());
    return run_in_child();
  });
  EXPECT_EQ(got, "installed");
  // The child shares the parent's file system here, so the result can be checked on disk as well
  // as by its text.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game() / release_.exe)));
}

}  // namespace
}  // namespace orvix::launcher::packages
