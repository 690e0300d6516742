// Whole-file reads and writes of small files (version file, configuration file, launcher-path
// record, installed-game record). Owns the descriptor handling; not meant for large or secret data.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvix/expected.hpp"

namespace orvix::launcher::base {

/// How a file is opened for writing: in a folder that other users could reach, a planted
/// symbolic link must not redirect the write.
struct WriteMode {
  bool no_follow = false;
};

/// Why a bounded read gave no content.
enum class ReadFailure {
  /// Nothing stands at the name.
  Missing,
  /// The file could not be opened or read.
  Unreadable,
  /// Something other than a regular file stands at the name (with `read_regular_file`, a
  /// symbolic link too).
  NotRegular,
  /// The file holds more than the limit.
  TooLarge,
};

/// A failed bounded read: what kind of failure, and the system's error number where there is one.
struct ReadError {
  ReadFailure failure = ReadFailure::Unreadable;
  int error = 0;
  /// The failure as text for a log line, such as "Permission denied" or "not a regular file".
  [[nodiscard]] std::string text() const;
};

/// A descriptor (O_CLOEXEC, O_NONBLOCK) for reading the regular file at `path`, or why there is
/// none: the open is never waited for (a FIFO planted at the name has no writer), and anything
/// but a regular file is refused before it is read, a symbolic link too unless `follow_links`.
/// The caller closes the descriptor.
orvix::Expected<int, ReadError> open_regular_file(const std::filesystem::path& path, bool follow_links = false);

/// The whole content of the regular file at `path` (links followed), or why there is none; stops
/// reading once past `limit` bytes. A FIFO or device is refused without being waited for.
orvix::Expected<std::string, ReadError> read_bounded_file(const std::filesystem::path& path,
                                                          std::size_t limit);

/// `read_bounded_file` for a file that others may have planted: a symbolic link at `path` is
/// refused, not followed.
orvix::Expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                          std::size_t limit);

/// The whole content of `path`; nothing when it cannot be read or is longer than `limit` bytes.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit);

/// Creates or truncates `path` (mode 0644 when created) and writes `data` to it; the error is
/// "<path>: <reason>".
orvix::Expected<orvix::Ok, std::string> write_whole_file(const std::filesystem::path& path, std::string_view data,
                                                         WriteMode mode = {});

/// Writes all of `data` to `fd`, retrying short and interrupted writes; false with errno set.
bool write_all(int fd, std::string_view data);

}  // namespace orvix::launcher::base
