/*
 * Reads regular files into a string up to a byte limit, and writes a whole buffer to a path, on
 * plain POSIX descriptors. The bounded readers share one loop, which gets its descriptor from
 * `open_regular_file`, so the kind of file is settled on the open descriptor before a byte is
 * read. They differ in whether a link is followed and in how much of the failure they pass on.
 * Errno is copied before `close`, which could overwrite it.
 */
#include "src/base/small_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orvix::launcher::base {

namespace {

orvix::Unexpected<ReadError> read_failure(ReadFailure failure, int error = 0) {
  return {ReadError{failure, error}};
}

// Reading stops as soon as the content is past the limit, however large the file.
orvix::Expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t limit,
                                                  bool follow_links) {
  const auto opened = open_regular_file(path, follow_links);
  if (!opened) return orvix::Unexpected<ReadError>{opened.error()};
  const int fd = *opened;
  const auto fail = [fd](ReadFailure failure, int error = 0) {
    ::close(fd);
    return read_failure(failure, error);
  };
  std::string data;
  char buf[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    // `errno` is evaluated as an argument, so it is taken before the lambda closes the descriptor.
    if (got < 0) return fail(ReadFailure::Unreadable, errno);
    if (got == 0) break;
    // Appended before the check, so up to one buffer past the limit is held for a moment; content
    // of exactly `limit` bytes still passes.
    data.append(buf, static_cast<std::size_t>(got));
    // The file may grow while it is read.
    if (data.size() > limit) return fail(ReadFailure::TooLarge);
  }
  ::close(fd);
  return data;
}

}  // namespace

orvix::Expected<int, ReadError> open_regular_file(const std::filesystem::path& path, bool follow_links) {
  // O_NOFOLLOW concerns the last name of the path only; links among the folders before it are
  // still followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return read_failure(ReadFailure::Missing, errno);
    // With O_NOFOLLOW a link at the last name fails with ELOOP, hence not regular; when links are
    // followed, ELOOP means too many of them and counts as unreadable.
    return read_failure(errno == ELOOP && !follow_links ? ReadFailure::NotRegular : ReadFailure::Unreadable,
                        errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return read_failure(ReadFailure::Unreadable, error);
  }
  // Asked of the descriptor, not of the path, so the file checked is the one read even if the name
  // is replaced in between.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return read_failure(ReadFailure::NotRegular);
  }
  return fd;
}

std::string ReadError::text() const {
  switch (failure) {
    case ReadFailure::NotRegular:
      return "not a regular file";
    case ReadFailure::TooLarge:
      return "larger than the limit";
    case ReadFailure::Missing:
    case ReadFailure::Unreadable:
      break;
  }
  return std::strerror(error);
}

orvix::Expected<std::string, ReadError> read_bounded_file(const std::filesystem::path& path,
                                                          std::size_t limit) {
  return read_file(path, limit, true);
}

orvix::Expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                          std::size_t limit) {
  return read_file(path, limit, false);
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
  // Kept because `close` may change errno; an error of `close` is reported only when the writing
  // itself succeeded, so the first cause wins.
  const int error = errno;
  if (::close(fd) != 0 && ok) return failure(errno);
  if (!ok) return failure(error);
  return orvix::Ok{};
}

}  // namespace orvix::launcher::base
