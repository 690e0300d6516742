/*
 * Runs the package download worker against local web servers and judges it by the messages it
 * sends, the files it leaves behind and the number of requests it makes. The fixture builds one
 * signed package and serves it at /p.zip; a test takes a matching release, changes what it wants
 * to see fail and passes it to run(), which calls the worker and collects its messages. Folder,
 * stall limit and clock come from the settings, so tests can shorten waits and steer time. What
 * would block or needs a process-wide limit runs in a forked child.
 */
#include "src/packages/package_download.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <random>
#include <span>
#include <thread>

#include "child_output.hpp"
#include "ci_gate.hpp"
#include "games_test_support.hpp"
#include "https_service.hpp"
#include "nginx_server.hpp"
#include "orvix/engine/log.hpp"
#include "package_builder.hpp"
#include "src/base/result.hpp"
#include "src/packages/background_sha256.hpp"
#include "src/packages/digest.hpp"
#include "thread_refusal.hpp"

namespace orvix::launcher::packages {
namespace {

namespace fs = std::filesystem;
using orvix::testing::HttpsService;
using orvix::testing::PathBehaviour;
using test::drain;
using test::TempDir;

// The result starts as an error, so a run that never sends its final message reads as a failure
// and not as an unset value.
struct Outcome {
  std::vector<float> progress;
  Expected<fs::path, base::Error> result = unexpected(base::Error::plain("no result"));
  std::size_t finished = 0;
};

class PackageDownload : public ::testing::Test {
 protected:
  // The 300,000 random bytes fill more than four buffers of 64 KiB. The generator has a fixed
  // seed, so the data is the same in each run.
  void SetUp() override {
    // Random data does not compress, so the package spans many reads.
    std::string data(300000, '\0');
    for (auto& c : data) c = static_cast<char>(random_());
    std::string zip = orvix::testing::build_zip({orvix::testing::file_entry("game", data, true)});
    package_ = orvix::testing::finish_package(zip, orvix::testing::dev_signing_keys());
    service_.put("/p.zip", package_.bytes);
    settings_.downloads_dir = dir_.path() / "downloads";
    // Short enough to end the stall tests about a second after the data stops, while the server
    // would hold the connection for 30 seconds.
    settings_.stall_timeout = std::chrono::milliseconds(1000);
  }

  // The version contains "+" and a space, so the downloads here also go through the cleaning of
  // the file name. No size is set, which leaves the server's announced length as the only total
  // unless a test adds one.
  Release release(std::string path = "/p.zip") const {
    Release r;
    r.version = "1.4.0+rc 2";
    r.url = service_.base_url() + path;
    r.sha256 = package_.sha256;
    r.exe = "game";
    r.signature = package_.signature;
    r.arch = "x64";
    return r;
  }

  // Calls the thread's function directly, so the worker has finished and its messages are queued
  // before they are drained. The check for exactly one DownloadFinished applies to each test that
  // uses this helper.
  Outcome run(const Release& r, bool allow_http = false) {
    GameTasks tasks;
    package_download_thread(PackageDownloadJob{tasks.sender, r, allow_http}, settings_);
    Outcome o;
    for (auto& t : drain(tasks)) {
      if (auto* p = std::get_if<DownloadProgress>(&t)) o.progress.push_back(p->progress);
      if (auto* f = std::get_if<DownloadFinished>(&t)) {
        ++o.finished;
        o.result = std::move(f->result);
      }
    }
    EXPECT_EQ(o.finished, 1u) << "exactly one DownloadFinished";
    return o;
  }

  // The names are written out and not taken from package_file_name, so a change in the naming rule
  // shows up here instead of changing both sides alike.
  fs::path package_path() const { return settings_.downloads_dir / "vantorel-1.4.0_rc_2-x64.zip"; }
  fs::path part_path() const { return settings_.downloads_dir / "vantorel-1.4.0_rc_2-x64.zip.part"; }

  std::minstd_rand random_{7};
  TempDir dir_;
  HttpsService service_;
  orvix::testing::BuiltPackage package_;
  DownloadSettings settings_;
};

// The replacement goes by character and not by byte: the two-byte and the three-byte character at
// the end of the last version become one underscore each. Slashes are replaced, so a version
// cannot lead into another folder, while dots and dashes stay.
TEST_F(PackageDownload, FileNameSanitisesTheVersionByCharacter) {
  Release r;
  r.arch = "arm64";
  struct Case {
    std::string version, name;
  } cases[] = {{"1.4.0+rc 2", "vantorel-1.4.0_rc_2-arm64.zip"},
               {"v1.0-beta", "vantorel-v1.0-beta-arm64.zip"},
               {"1.0/../x", "vantorel-1.0_.._x-arm64.zip"},
               {"1.\xC3\xA9\xE2\x82\xAC", "vantorel-1.__-arm64.zip"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    r.version = c.version;
    EXPECT_EQ(package_file_name(r), c.name);
  }
}

TEST_F(PackageDownload, VerifiedDownloadThenReuseWithoutARequest) {
  auto first = run(release());
  ASSERT_TRUE(first.result) << first.result.error();
  EXPECT_EQ(*first.result, package_path());
  EXPECT_EQ(test::read_file(package_path()), package_.bytes);
  EXPECT_FALSE(fs::exists(part_path()));
  ASSERT_FALSE(first.progress.empty());
  EXPECT_EQ(first.progress.back(), 1.0f);

  Release upper = release();
  // An upper-case digest must still match the stored package; a comparison that minded letter case
  // would download it again.
  for (auto& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto second = run(upper);
  ASSERT_TRUE(second.result) << second.result.error();
  // Reuse sends no progress, only the final message, and the request count stays at 1.
  EXPECT_TRUE(second.progress.empty());
  EXPECT_EQ(service_.request_count("/p.zip"), 1u);
}

// The digest's thread starts in the HTTPS library's header callback, where nothing may be
// thrown: when it cannot start, the digest is taken as the bytes arrive and the download goes on.
// The server is a process of its own, whose connections need no thread of this one.
TEST_F(PackageDownload, ADigestThreadThatCannotStartLeavesTheDigestToTheReceivingThread) {
  test::write_file(dir_ / "www/pkg/p.zip", package_.bytes);
  orvix::testing::NginxServer nginx(dir_ / "www", dir_ / "nginx");
  ASSERT_TRUE(nginx.running()) << nginx.error();
  Release r = release();
  r.url = nginx.base_url() + "/pkg/p.zip";
  orvix::log::Capture capture;
  Outcome o;
  {
    orvix::testing::ThreadsRefused refused;
    // Confirms that the refusal is in force. Without this check the test could pass while the
    // digest thread started as usual.
    ASSERT_THROW(std::thread([] {}).detach(), std::system_error) << "threads still start";
    o = run(r);
  }
  ASSERT_TRUE(o.result) << o.result.error();
  EXPECT_EQ(test::read_file(package_path()), package_.bytes);
  const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::games::download");
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_TRUE(warns[0].message.starts_with("Could not start the thread that takes the package's digest"))
      << warns[0].message;

  // The same digest either way, over chunks of every size the transfer hands over.
  std::string bytes(200000, '\0');
  for (auto& c : bytes) c = static_cast<char>(random_());
  const auto data = std::as_bytes(std::span(bytes));
  // Computes the digest of the same bytes with or without a background thread. The refusal covers
  // only the constructor, where the thread would start; it is lifted before the first update, so
  // the object has to keep to the way it settled on.
  auto digest_of = [&](bool refused) {
    std::optional<orvix::testing::ThreadsRefused> scope;
    if (refused) scope.emplace();
    BackgroundSha256 sha;
    scope.reset();
    // The piece sizes run 1, 4, 13, 40, 121 and so on, wrapping at 70001. The added 1 keeps the
    // step from becoming 0, which would loop forever. The position moves by the old step before
    // the next one is computed, so no bytes are skipped or repeated.
    for (std::size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 70001 + 1) {
      const auto piece = data.subspan(at, std::min(step, data.size() - at));
      sha.update({reinterpret_cast<const unsigned char*>(piece.data()), piece.size()});
    }
    return digest_hex(sha.finish());
  };
  const std::string expected = orvix::testing::sha256_hex(bytes);
  EXPECT_EQ(digest_of(false), expected);
  EXPECT_EQ(digest_of(true), expected);
}

TEST_F(PackageDownload, StoredPackageWithBadSignatureIsDeletedAndFetchedAgain) {
  ASSERT_TRUE(run(release()).result);
  Release r = release();
  // A well-formed signature over the right digest, made with a foreign key. The stored file
  // therefore passes the digest check and fails only on the signature.
  r.signature = orvix::testing::sign_b64(orvix::testing::make_signing_keys(),
                                         orvix::testing::sha256_raw(package_.bytes));
  auto o = run(r);
  ASSERT_FALSE(o.result);
  EXPECT_EQ(o.result.error(), base::Error("install-error-signature"));
  // The second request shows that the stored file was dropped and fetched anew. The fresh copy
  // fails on the same signature, so neither file remains.
  EXPECT_EQ(service_.request_count("/p.zip"), 2u);
  EXPECT_FALSE(fs::exists(package_path()));
  EXPECT_FALSE(fs::exists(part_path()));
}

TEST_F(PackageDownload, FailureOutcomes) {
  service_.behave("/missing", PathBehaviour{.status = 404});
  service_.put("/short", package_.bytes);
  // The body ends after 1000 bytes while the full length is still announced, hence the pair of
  // received and total in the expected error.
  service_.behave("/short", PathBehaviour{.truncate_to = 1000});
  service_.put("/open", package_.bytes);
  // Without an announced length the release's own size is the total to compare with. It is set 10
  // bytes too small below, so the body turns out longer than allowed.
  service_.behave("/open", PathBehaviour{.omit_length = true});
  service_.put("/stall", package_.bytes);
  service_.behave("/stall", PathBehaviour{.stall_after = 100000, .stall_for = std::chrono::seconds(30)});
  std::string size = std::to_string(package_.bytes.size());
  struct Case {
    std::string name;
    Release release;
    base::Error expected_prefix;
    bool allow_http = false;
  };
  Release missing = release("/missing");
  Release short_body = release("/short");
  Release longer = release("/open");
  longer.size = package_.bytes.size() - 10;
  Release corrupted = release();
  corrupted.sha256 = std::string(64, '0');
  Release unsigned_release = release();
  unsigned_release.signature.reset();
  Release stalled = release("/stall");
  Release plain = release();
  // The port and path are those of the working URL; only the scheme differs, and run() does not
  // allow http by default.
  plain.url = "http://127.0.0.1:" + std::to_string(service_.port()) + "/p.zip";
  Case cases[] = {
      {"404", missing, base::Error("install-error-download", {base::arg("error", "")})},
      {"short", short_body,
       base::Error("install-error-incomplete", {base::Arg{"received", std::int64_t(1000)},
                                                base::Arg{"total", std::int64_t(package_.bytes.size())}})},
      {"longer than the release size", longer,
       base::Error("install-error-incomplete",
                   {base::Arg{"received", std::int64_t(package_.bytes.size())},
                    base::Arg{"total", std::int64_t(package_.bytes.size() - 10)}})},
      {"corrupted", corrupted, base::Error("install-error-corrupted")},
      {"unsigned", unsigned_release, base::Error("install-error-signature")},
      {"stalled", stalled, base::Error("install-error-connection-lost", {base::arg("error", "")})},
      {"plain http", plain, base::Error("install-error-insecure-url", {base::arg("url", plain.url)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = run(c.release, c.allow_http);
    ASSERT_FALSE(o.result);
    // Arguments left empty in the table stand for detail texts that vary, so the comparison goes
    // through is_message.
    EXPECT_TRUE(test::is_message(o.result.error(), c.expected_prefix)) << o.result.error();
    EXPECT_FALSE(fs::exists(part_path()));
    EXPECT_FALSE(fs::exists(package_path()));
  }
  // The two requests are those of the corrupted and the unsigned case, which use the shared path
  // and are refused after the download. The other cases have paths of their own.
  EXPECT_EQ(service_.request_count("/p.zip"), 2u) << "the plain-http case made no request";
}

// The download holds one buffer of bytes: while the server pauses after 100,000 bytes, all but
// the last partial buffer of them is already in the part file.
TEST_F(PackageDownload, ReceivedBytesReachThePartFileABufferAtATime) {
  service_.put("/stall", package_.bytes);
  service_.behave("/stall", PathBehaviour{.stall_after = 100000, .stall_for = std::chrono::seconds(30)});
  // Set by the download thread and read by the polling loop, so it has to be atomic.
  std::atomic<bool> done = false;
  std::thread download([&] {
    run(release("/stall"));
    done = true;
  });
  std::uintmax_t largest = 0;
  while (!done) {
    std::error_code ec;
    // The form with an error code is needed because the part file does not exist at first and is
    // gone after the failure. Keeping the maximum preserves the size seen during the pause.
    if (auto size = fs::file_size(part_path(), ec); !ec) largest = std::max(largest, size);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  download.join();
  // 100,000 bytes are one full buffer of 65536 and a rest of 34464. The rest waits in memory for
  // more data and is never written, as the stall ends the download.
  EXPECT_EQ(largest, 65536u);
}

TEST_F(PackageDownload, UnknownLengthSendsOnlyTheFinalProgress) {
  service_.behave("/p.zip", PathBehaviour{.omit_length = true});
  auto t = std::chrono::steady_clock::now();
  // The clock jumps a second at each call, enough for pacing to let a message through.
  // Intermediate progress is missing only because there is no total to divide by.
  settings_.now = [&] { return t += std::chrono::seconds(1); };
  auto o = run(release());
  ASSERT_TRUE(o.result) << o.result.error();
  EXPECT_EQ(o.progress, std::vector<float>{1.0f});
}

TEST_F(PackageDownload, ProgressIsPacedByTheClockAndNeverExceedsOne) {
  struct Case {
    std::string name;
    std::chrono::milliseconds step;
    bool expect_intermediate;
  } cases[] = {{"clock stands still", std::chrono::milliseconds(0), false},
               {"140 ms per read", std::chrono::milliseconds(140), true},
               {"clock runs backwards", std::chrono::milliseconds(-500), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the package from the previous case would be reused, and a reuse sends no
    // progress at all.
    fs::remove(package_path());
    auto t = std::chrono::steady_clock::now();
    // Each look at the clock moves it by the case's step, so pacing depends on how often the
    // worker asks and not on the speed of the machine. At 0 or -500 ms no interval ever passes and
    // only the final 1.0 is sent.
    settings_.now = [&] { return t += c.step; };
    auto o = run(release());
    ASSERT_TRUE(o.result) << o.result.error();
    ASSERT_FALSE(o.progress.empty());
    EXPECT_EQ(o.progress.back(), 1.0f);
    EXPECT_EQ(o.progress.size() > 1, c.expect_intermediate);
    for (float p : o.progress) EXPECT_LE(p, 1.0f);
  }
}

TEST_F(PackageDownload, FileSystemFailures) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    base::Error expected_prefix;
    // True where the download itself succeeded and only the move to the final name failed: the
    // part file then stays.
    bool part_left;
  } cases[] = {
      {"folder at the package path", [&] { fs::create_directories(package_path() / "keep"); },
       base::Error("install-error-finish-download", {base::arg("error", "")}), true},
      {"file where the downloads folder belongs", [&] { test::write_file(settings_.downloads_dir, "x"); },
       base::Error("install-error-downloads-dir", {base::arg("error", "")}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Each case starts from nothing. This also removes the plain file that may stand at the
    // folder's place.
    fs::remove_all(settings_.downloads_dir, ec);
    c.arrange();
    auto o = run(release());
    ASSERT_FALSE(o.result);
    EXPECT_TRUE(test::is_message(o.result.error(), c.expected_prefix)) << o.result.error();
    // With a plain file as the parent, the lookup ends in ENOTDIR, which exists() reports as not
    // found instead of throwing.
    EXPECT_EQ(fs::exists(part_path()), c.part_left);
  }
}

// Writing into what is already there would change a file outside the folder through the symbolic
// or the hard link. The old name has to be removed and a new file created, which the unchanged
// "sentinel" text proves. The folder is not empty, so removing it takes a recursive delete.
TEST_F(PackageDownload, WhatStandsAtThePartPathIsReplacedNotFollowed) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
  } cases[] = {
      {"a folder", [&] { fs::create_directories(part_path() / "keep"); }},
      {"a link to a file outside", [&] { fs::create_symlink(dir_ / "outside.txt", part_path()); }},
      {"a second name of a file outside", [&] { fs::create_hard_link(dir_ / "outside.txt", part_path()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(settings_.downloads_dir, ec);
    fs::create_directories(settings_.downloads_dir);
    test::write_file(dir_ / "outside.txt", "sentinel");
    c.arrange();
    auto o = run(release());
    ASSERT_TRUE(o.result) << o.result.error();
    // symlink_status does not follow links, so a link left at either name would be noticed, even a
    // dangling one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(package_path())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(part_path())));
    EXPECT_EQ(test::read_file(dir_ / "outside.txt"), "sentinel");
  }
}

// The reuse check's digest reads the stored package itself: a link at its name has no digest.
TEST_F(PackageDownload, StoredPackageDigestIsNeverTakenThroughALink) {
  fs::create_directories(settings_.downloads_dir);
  test::write_file(dir_ / "outside.zip", package_.bytes);
  // The same bytes give a digest when read directly, so the refusal below is due to the link and
  // not to the content.
  auto digest = file_sha256(dir_ / "outside.zip");
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest_hex(*digest), package_.sha256);
  fs::create_symlink(dir_ / "outside.zip", package_path());
  EXPECT_FALSE(file_sha256(package_path()));
}

// Nor is anything but a regular file read for it: a FIFO at the name is not waited for, and a
// device node is not read without end. The digest runs in a child that an alarm ends.
TEST_F(PackageDownload, StoredPackageDigestIsNeverWaitedForOrReadFromADevice) {
  struct Case {
    const char* what;
    int (*plant)(const char* path);
  };
  const Case cases[] = {
      {"a FIFO", [](const char* path) { return ::mkfifo(path, 0600); }},
      {"a node of the device /dev/zero",
       [](const char* path) { return ::mknod(path, S_IFCHR | 0600, ::makedev(1, 5)); }},
  };
  fs::create_directories(settings_.downloads_dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the node of the previous case, as mkfifo and mknod fail when the name is taken.
    fs::remove(package_path());
    // Any user can make a FIFO, but a device node takes a privilege that ordinary users lack.
    if (c.plant(package_path().c_str()) != 0) {
      ORVIX_SKIP_FOR_MISSING(std::string("making ") + c.what + " needs root");
    }
    const std::string got = orvix::testing::output_of_child([&]() -> std::string {
      ::alarm(20);
      return file_sha256(package_path()) ? "a digest" : "none";
    });
    EXPECT_EQ(got, "none") << "(a child that failed waited or never ended)";
  }
}

TEST_F(PackageDownload, FullDiskIsReportedAndThePartFileRemoved) {
  // The size limit applies to a whole process, so it is set in a child where it cannot disturb
  // later tests. The child does not use run(), as a failed expectation there would not reach the
  // parent; it condenses the outcome into its exit status.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file-size limit stands in for a full disk; the signal is ignored so write fails instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // The package holds 300,000 bytes that do not compress, so writing is sure to pass the limit
    // of 100,000 partway through.
    rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    GameTasks tasks;
    package_download_thread(PackageDownloadJob{tasks.sender, release(), false}, settings_);
    auto all = drain(tasks);
    // The final message must also be the last one. A different last message gives a null pointer,
    // which the condition below tests before using it.
    auto* f = std::get_if<DownloadFinished>(&all.back());
    bool ok = f && !f->result &&
              test::is_message(f->result.error(),
                               base::Error("install-error-disk-full", {base::arg("error", "")})) &&
              !fs::exists(part_path());
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvix::launcher::packages

namespace orvix::launcher::packages {
namespace {

TEST_F(PackageDownload, WorksAgainstAStockWebServer) {
  // The server delivers the package from this folder, so the download is also tried against an
  // independent HTTP implementation and not only the test service.
  test::write_file(dir_ / "www/pkg/p.zip", package_.bytes);
  orvix::testing::NginxServer nginx(dir_ / "www", dir_ / "nginx");
  ASSERT_TRUE(nginx.running()) << nginx.error();
  Release r = release();
  r.url = nginx.base_url() + "/pkg/p.zip";
  auto o = run(r);
  ASSERT_TRUE(o.result) << o.result.error();
  // Reads the path the worker reported, which proves that it names the finished file.
  EXPECT_EQ(test::read_file(*o.result), package_.bytes);
}

}  // namespace
}  // namespace orvix::launcher::packages
