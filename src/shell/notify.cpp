#include "src/shell/notify.hpp"

#include <cstdio>
#include <iterator>
#include <system_error>
#include <thread>

namespace orvix::launcher::shell {
namespace {

constexpr std::string_view k_tags[] = {"[INFO]", "[WARNING]", "[ERROR]"};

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

void notify_user(std::string title, std::string message, NoticeLevel level) {
  const std::string line = notice_line(title, message, level);
  try {
    // The thread gets a copy, so the line is still here should starting it fail.
    std::thread([line]() noexcept { write_line(line); }).detach();
  } catch (const std::system_error&) {
    // The platform refused a thread; the notice still appears, only not asynchronously.
    write_line(line);
  }
}

}  // namespace orvix::launcher::shell
