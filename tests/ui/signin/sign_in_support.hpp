// What the sign-in flow's tests add to the headless launcher: answers sent as the network
// client's dispatch would send them, the notices read from standard output, and the folders of
// the session store, slots and locks kept in a private place.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "login_app.hpp"
#include "src/library/game_client_probe.hpp"
#include "src/library/game_library.hpp"
#include "src/locale/locale.hpp"
#include "src/net/network_types.hpp"
#include "src/shell/notify.hpp"

namespace orvix::launcher::ui::signin::testing {

// The whole-plugin app and its helpers.
using namespace ui::testing;

using namespace std::chrono_literals;

/// A private XDG_DATA_HOME (slots, locks) and no desktop keyring unless a keyring run set one up.
struct PrivateDataHome {
  std::filesystem::path dir;
  PrivateDataHome() {
    char tmpl[] = "/tmp/orvix-signin-XXXXXX";
    dir = ::mkdtemp(tmpl);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    if (std::getenv("ORVIX_TEST_SECRET_SERVICE") == nullptr) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
  ~PrivateDataHome() { std::filesystem::remove_all(dir); }
};

/// A game client's lock held by a child process while it lives, as a running client holds it;
/// `release` lets it go earlier. Aborts the test when the child cannot take the lock.
class HeldGameClientLock {
 public:
  HeldGameClientLock() {
    const auto lock = library::game_client_lock_path();
    std::filesystem::create_directories(lock.parent_path());
    std::ofstream(lock) << "";
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) std::abort();
    child_ = ::fork();
    if (child_ < 0) std::abort();
    if (child_ == 0) {
      int fd = ::open(lock.c_str(), O_RDONLY);
      char c = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      (void)!::write(ready_[1], &c, 1);
      (void)!::read(release_[0], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    if (::read(ready_[0], &c, 1) != 1 || c != 'y') std::abort();
  }
  ~HeldGameClientLock() {
    release();
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) ::close(fd);
  }
  HeldGameClientLock(const HeldGameClientLock&) = delete;
  HeldGameClientLock& operator=(const HeldGameClientLock&) = delete;

  void release() {
    if (child_ <= 0) return;
    (void)!::write(release_[1], "x", 1);
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
  }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
};

/// Standard output redirected into a file while it lives; notices are its "[LEVEL] ..." lines.
/// Other output goes back to the real standard output at the end.
class NoticeCapture {
 public:
  NoticeCapture() {
    char tmpl[] = "/tmp/orvix-notices-XXXXXX";
    int fd = ::mkstemp(tmpl);
    path_ = tmpl;
    std::fflush(stdout);
    saved_ = ::dup(1);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~NoticeCapture() {
    // Notices still on their threads land in the file, not in the test's output.
    (void)shell::wait_notices_written(3s);
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    for (const auto& line : all())
      if (!is_notice(line)) std::printf("%s\n", line.c_str());
    std::remove(path_.c_str());
  }
  NoticeCapture(const NoticeCapture&) = delete;
  NoticeCapture& operator=(const NoticeCapture&) = delete;

  /// The notice lines once at least `n` have arrived (bounded wait), consumed.
  std::vector<std::string> take(std::size_t n, std::chrono::milliseconds limit = 3s) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto found = notices();
      if (found.size() >= seen_ + n || std::chrono::steady_clock::now() > end) {
        std::vector<std::string> fresh(found.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, found.size())), found.end());
        seen_ = found.size();
        return fresh;
      }
      std::this_thread::sleep_for(2ms);
    }
  }
  /// The new notice lines once every notice posted so far has written its line (bounded; the
  /// test fails when the notice threads are not done by then).
  std::vector<std::string> settled() {
    EXPECT_TRUE(shell::wait_notices_written(3s)) << "notices still unwritten after 3 s";
    return take(0, 0ms);
  }

 private:
  static bool is_notice(const std::string& l) {
    return l.rfind("[INFO] ", 0) == 0 || l.rfind("[WARNING] ", 0) == 0 || l.rfind("[ERROR] ", 0) == 0;
  }
  std::vector<std::string> all() const {
    std::fflush(stdout);
    std::ifstream in(path_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // A notice's message may hold line feeds: the lines after a notice belong to it, up to the
  // next notice or a line of the test runner ("[ ..." or a source path).
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    bool open = false;
    for (auto& l : all()) {
      if (is_notice(l)) {
        out.push_back(l);
        open = true;
      } else if (open && l.rfind("[ ", 0) != 0 && l.rfind("/", 0) != 0) {
        out.back() += "\n" + l;
      } else {
        open = false;
      }
    }
    return out;
  }
  std::string path_;
  int saved_ = -1;
  std::size_t seen_ = 0;
};

/// Sends answers as the network client's dispatch does (all in one frame), then runs that frame
/// and the next, where a requested state change takes effect.
inline void answer(ui::testing::LoginApp& app, std::vector<net::AuthNetworkResponse> answers) {
  auto events = app.world().resource_mut<engine::Events<net::AuthNetworkResponse>>();
  for (auto& a : answers) events.bypass_change_detection().send(std::move(a));
  app.frame();
  app.frame();
}
inline void answer(ui::testing::LoginApp& app, net::AuthNetworkResponse a) {
  std::vector<net::AuthNetworkResponse> v;
  v.push_back(std::move(a));
  answer(app, std::move(v));
}

/// Counts `SessionReady` events from the start (each test reads them through its own cursor).
struct SessionReadyCounter {
  std::uint64_t cursor = 0;
  std::size_t count = 0;
  std::size_t read(ui::testing::LoginApp& app) {
    engine::EventReader<library::SessionReady> reader(
        app.world().resource<engine::Events<library::SessionReady>>(), &cursor);
    while (reader.next() != nullptr) ++count;
    return count;
  }
};

/// A notice line as the notice function prints it: "[LEVEL] title: message".
inline std::string notice(std::string_view level, std::string_view title_key, const std::string& message) {
  return std::string("[") + std::string(level) + "] " + locale::translate(title_key) + ": " + message;
}

}  // namespace orvix::launcher::ui::signin::testing
