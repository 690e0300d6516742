// Whole-file reads and writes of the shell's small files (version file, configuration file,
// launcher-path record). Owns the descriptor handling; not meant for large or secret data.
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

/// Why `read_bounded_file` gave no content.
enum class ReadFailure {
  /// The file could not be opened or read.
  Unreadable,
  /// The file holds more than the limit.
  TooLarge,
};

/// The whole content of `path`, or why there is none; stops reading once past `limit` bytes.
orvix::Expected<std::string, ReadFailure> read_bounded_file(const std::filesystem::path& path,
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
