// Whole-file reads and writes for the installation module, every descriptor close-on-exec.
// Owns nothing but these calls; errors come back as the system's text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "orvix/expected.hpp"

namespace orvix::launcher::games {

/// The whole content of the file at `path`.
Expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

/// Creates or replaces the file at `path` with `content` (0666 less the umask on creation).
Expected<Ok, std::string> write_whole_file(const std::filesystem::path& path, std::string_view content);

}  // namespace orvix::launcher::games
