// User notices: a titled line on standard output, written from a short-lived thread so the caller
// never waits. Owns the line's format; does not decide when a notice is due.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvix::launcher::shell {

/// How serious a notice is.
enum class NoticeLevel : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

/// The line a notice prints: "[LEVEL] title: message\n", title and message unchanged.
std::string notice_line(std::string_view title, std::string_view message, NoticeLevel level);

/// Prints the notice's line on standard output from a detached thread of its own and returns at
/// once; callable from any thread. Lines of concurrent notices never mix; their order is not
/// fixed. When no thread can be started the line is written on the calling thread.
void notify_user(std::string title, std::string message, NoticeLevel level);

/// Counts one notice as not yet written for as long as it lives (movable, not copyable). A
/// caller that hands a notice to a thread of its own before calling `notify_user` moves one into
/// that thread, so the notice is counted across the hop too.
class PendingNotice {
 public:
  PendingNotice() noexcept;
  PendingNotice(PendingNotice&& other) noexcept;
  PendingNotice& operator=(PendingNotice&&) = delete;
  PendingNotice(const PendingNotice&) = delete;
  PendingNotice& operator=(const PendingNotice&) = delete;
  ~PendingNotice();

 private:
  bool counted_ = true;
};

/// Returns true once every notice posted so far has written its line (no `PendingNotice`
/// alive), false when `limit` passes first. A check that a notice did not come waits for this
/// first: the notice threads are detached, so nothing else says they are done.
[[nodiscard]] bool wait_notices_written(std::chrono::milliseconds limit);

}  // namespace orvix::launcher::shell
