#include "src/base/small_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvix::launcher::base {

orvix::Expected<std::string, ReadFailure> read_bounded_file(const std::filesystem::path& path,
                                                            std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return orvix::unexpected(ReadFailure::Unreadable);
  std::string data;
  char buf[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) break;
    if (got > 0) data.append(buf, static_cast<std::size_t>(got));
    if (got < 0 || data.size() > limit) {
      ::close(fd);
      return orvix::unexpected(got < 0 ? ReadFailure::Unreadable : ReadFailure::TooLarge);
    }
  }
  ::close(fd);
  return data;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
  auto data = read_bounded_file(path, limit);
  if (!data) return std::nullopt;
  return std::move(*data);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

orvix::Expected<orvix::Ok, std::string> write_whole_file(const std::filesystem::path& path, std::string_view data,
                                                         WriteMode mode) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (mode.no_follow ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags, 0644);
  const auto failure = [&](int error) { return orvix::Unexpected<std::string>{path.string() + ": " + std::strerror(error)}; };
  if (fd < 0) return failure(errno);
  const bool ok = write_all(fd, data);
  const int error = errno;
  if (::close(fd) != 0 && ok) return failure(errno);
  if (!ok) return failure(error);
  return orvix::Ok{};
}

}  // namespace orvix::launcher::base
