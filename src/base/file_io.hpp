// Whole-file writes for the installation module, every descriptor close-on-exec and none of
// them through a link at the file's own name. Owns nothing but these calls; errors come back as
// the system's text. Reads are bounded and live in small_files.hpp.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "orvix/expected.hpp"
#include "src/base/folder_beneath.hpp"

namespace orvix::launcher::base {

/// The file at `path` opened for writing and emptied, what stands at its name replaced unless it
/// is a regular file (`open_for_writing_at`); the folders leading there are the caller's own.
/// Fails with the system's error number.
Expected<Fd, int> open_for_writing(const std::filesystem::path& path);

/// A new, empty file at `path` for reading and writing (0666 less the umask): what stood at the
/// name (a file, a link, a folder with its content) is removed first and the file is created
/// exclusively, so neither a link there nor a second name of another file (a hard link) is ever
/// written through. Fails with the system's error number.
Expected<Fd, int> create_fresh_file(const std::filesystem::path& path);

/// Creates or replaces the file at `path` with `content` (0666 less the umask on creation),
/// through `open_for_writing`.
Expected<Ok, std::string> write_whole_file(const std::filesystem::path& path, std::string_view content);

/// Creates the file at `path` afresh (`create_fresh_file`) with `content`.
Expected<Ok, std::string> write_fresh_file(const std::filesystem::path& path, std::string_view content);

}  // namespace orvix::launcher::base
