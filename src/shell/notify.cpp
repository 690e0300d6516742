#include "src/shell/notify.hpp"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <system_error>
#include <thread>

namespace orvix::launcher::shell {
namespace {

constexpr std::string_view k_tags[] = {"[INFO]", "[WARNING]", "[ERROR]"};

// Notices counted and not yet written. Trivially destructible, so a detached notice thread that
// outlives `main` never meets a destroyed counter.
std::atomic<std::size_t> g_pending{0};

void write_line(const std::string& line) noexcept {
  // One locked write and flush per line: stdio's stream lock keeps concurrent lines whole.
  ::flockfile(stdout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  ::funlockfile(stdout);
}

}  // namespace

std::string notice_line(std::string_view title, std::string_view message, NoticeLevel level) {
  std::string line(k_tags[static_cast<std::size_t>(level) % std::size(k_tags)]);
  line += ' ';
  line += title;
  line += ": ";
  line += message;
  line += '\n';
  return line;
}

PendingNotice::PendingNotice() noexcept { g_pending.fetch_add(1, std::memory_order_relaxed); }

PendingNotice::PendingNotice(PendingNotice&& other) noexcept : counted_(other.counted_) {
  other.counted_ = false;
}

PendingNotice::~PendingNotice() {
  // Release: the line written before it is seen by whoever sees the count drop.
  if (counted_) g_pending.fetch_sub(1, std::memory_order_release);
}

bool wait_notices_written(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (g_pending.load(std::memory_order_acquire) != 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void notify_user(std::string title, std::string message, NoticeLevel level) {
  const std::string line = notice_line(title, message, level);
  // Counted from here; the thread lets go of it once the line is out.
  PendingNotice pending;
  try {
    // The thread gets a copy, so the line is still here should starting it fail.
    std::thread([line, held = std::move(pending)]() noexcept { write_line(line); }).detach();
  } catch (const std::system_error&) {
    // The platform refused a thread; the notice still appears, only not asynchronously.
    write_line(line);
  }
}

}  // namespace orvix::launcher::shell
