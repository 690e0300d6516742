// The small start-up steps: the uninstall flag, the single-instance lock and user notices.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "orvix/engine/log.hpp"
#include "src/shell/game_uninstall.hpp"
#include "src/shell/instance_lock.hpp"
#include "src/shell/notify.hpp"
#include "tests/shell/shell_test_support.hpp"
#include "thread_refusal.hpp"

namespace orvix::launcher::shell {
namespace {

using testing_support::read_text;
using testing_support::TempDir;
using namespace std::chrono_literals;

TEST(UninstallFlag, LogsWhyNothingIsRemoved) {
  struct Case {
    std::vector<std::string> args;
    bool handled;
    std::string target;
    std::string message;
  };
  const Case cases[] = {
      {{"--uninstall-game", "  VanTorel "}, true, "orvix_launcher::core::game_uninstall::imp",
       "vantorel: uninstall from the command line is Windows only"},
      {{"x", "--uninstall-game", "vantorel", "more"}, true, "orvix_launcher::core::game_uninstall::imp",
       "vantorel: uninstall from the command line is Windows only"},
      {{"--uninstall-game"}, true, "orvix_launcher::core::game_uninstall", "Unknown game to uninstall: "},
      {{"--uninstall-game", " other "}, true, "orvix_launcher::core::game_uninstall", "Unknown game to uninstall:  other "},
      {{"--uninstall-game=vantorel"}, false, "", ""},
      {{}, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    orvix::log::Capture capture;
    EXPECT_EQ(handle_uninstall_flag(c.args), c.handled);
    const auto lines = capture.lines();
    if (!c.handled) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, spdlog::level::warn);
    EXPECT_EQ(lines[0].target, c.target);
    EXPECT_EQ(lines[0].message, c.message);
  }
}

TEST(InstanceLock, SecondHolderIsRefused) {
  TempDir dir;
  const auto path = dir / "locks/orvix-launcher.lock";
  ASSERT_TRUE(acquire_instance_lock(path, false));
  // flock belongs to the open file description, so a second open in this process conflicts too.
  EXPECT_FALSE(acquire_instance_lock(path, false));
  std::filesystem::create_symlink(path, dir / "link.lock");
  EXPECT_FALSE(acquire_instance_lock(dir / "link.lock", true));
}

TEST(InstanceLock, OpenFailureRefuses) {
  TempDir dir;
  std::filesystem::create_directories(dir / "locks/orvix-launcher.lock");
  EXPECT_FALSE(acquire_instance_lock(dir / "locks/orvix-launcher.lock", false));
}

TEST(Notice, LineFormat) {
  EXPECT_EQ(notice_line("T", "M", NoticeLevel::Warning), "[WARNING] T: M\n");
  EXPECT_EQ(notice_line("Title", "two\nlines", NoticeLevel::Info), "[INFO] Title: two\nlines\n");
  EXPECT_EQ(notice_line("", "", NoticeLevel::Error), "[ERROR] : \n");
}

TEST(Notice, WrittenOnTheCallingThreadWhenNoThreadCanStart) {
  TempDir dir;
  const auto file = dir / "stdout";
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FILE* sink = std::fopen(file.c_str(), "we");
    if (!sink) ::_exit(2);
    ::dup2(::fileno(sink), STDOUT_FILENO);
    // An address-space limit just above what the process uses leaves no room for a new thread's
    // stack. The stacks of threads that ended before the fork stay cached in this copy of the
    // process, though, and a thread started on one of them needs no new address space: the
    // default stack asked for is larger than any of them.
    const orvix::testing::ThreadsRefused refused;
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (2u << 20);
    const struct rlimit rl{limit, limit};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(3);
    notify_user("Title", "no thread", NoticeLevel::Error);
    // Written synchronously: it is there before the process ends at once.
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_text(file), "[ERROR] Title: no thread\n");
}

// Standard output sent to `file` while it lives (the notices' lines land there).
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::filesystem::path& file) {
    std::fflush(stdout);
    sink_ = std::fopen(file.c_str(), "we");
    if (!sink_) return;
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(sink_), STDOUT_FILENO);
  }
  ~StdoutToFile() {
    if (!sink_) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    std::fclose(sink_);
  }
  StdoutToFile(const StdoutToFile&) = delete;
  StdoutToFile& operator=(const StdoutToFile&) = delete;
  bool ok() const { return sink_ != nullptr; }

 private:
  FILE* sink_ = nullptr;
  int saved_ = -1;
};

TEST(Notice, ConcurrentNoticesNeverInterleave) {
  TempDir dir;
  const auto file = dir / "stdout";
  std::optional<StdoutToFile> to_file(std::in_place, file);
  ASSERT_TRUE(to_file->ok());

  constexpr int k_threads = 8, k_each = 50;
  const std::string message(300, 'm');
  std::vector<std::thread> posters;
  for (int t = 0; t < k_threads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < k_each; ++i) notify_user("thread " + std::to_string(t), message, NoticeLevel::Info);
    });
  for (auto& p : posters) p.join();
  // The notices are written by detached threads; wait (bounded) until every line is there.
  const std::size_t line_size = notice_line("thread 0", message, NoticeLevel::Info).size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    text = read_text(file);
    if (text.size() >= line_size * k_threads * k_each) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  to_file.reset();

  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto eol = text.find('\n', pos);
    ASSERT_NE(eol, std::string::npos);
    const std::string line = text.substr(pos, eol + 1 - pos);
    ASSERT_TRUE(line.starts_with("[INFO] thread ") && line.ends_with(": " + message + "\n")) << line;
    ASSERT_EQ(line.size(), line_size);
    ++lines;
    pos = eol + 1;
  }
  EXPECT_EQ(lines, std::size_t{k_threads * k_each});
}

TEST(Notice, TheWaitForNoticesEndsOnlyOnceALateNoticeIsWritten) {
  TempDir dir;
  const auto file = dir / "stdout";
  std::optional<StdoutToFile> to_file(std::in_place, file);
  ASSERT_TRUE(to_file->ok());

  // A notice handed to a thread of its own that posts it only when let go, as the sign-in
  // guard hands its notice to a thread before `notify_user` starts another.
  std::promise<void> go;
  std::thread poster([held = PendingNotice(), let_go = go.get_future()]() mutable {
    let_go.wait();
    notify_user("Late", "posted from a slow thread", NoticeLevel::Info);
  });
  const bool before = wait_notices_written(50ms);
  go.set_value();
  const bool after = wait_notices_written(10s);
  // Read at once: the wait's end is the sign that the line is there.
  const std::string text = read_text(file);
  poster.join();
  to_file.reset();

  EXPECT_FALSE(before) << "the wait ended while a notice was still on its way";
  EXPECT_TRUE(after);
  EXPECT_EQ(text, "[INFO] Late: posted from a slow thread\n");
}

}  // namespace
}  // namespace orvix::launcher::shell
