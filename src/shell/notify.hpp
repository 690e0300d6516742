// User notices: a titled line on standard output, written from a short-lived thread so the caller
// never waits. Owns the line's format; does not decide when a notice is due.
#pragma once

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

}  // namespace orvix::launcher::shell
