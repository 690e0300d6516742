// The launcher-path record: "launcher.path" in the launcher data folder holds the running
// executable's path, so that other programs can find the launcher. Does not read it back.
#pragma once

#include <filesystem>

#include "src/shell/paths.hpp"

namespace orvix::launcher::shell {

/// Rewrites the record with `executable` as UTF-8 text (invalid bytes as U+FFFD), no line end.
/// Nothing is written when the folder cannot be created or, in the temporary-folder fallback, is
/// not private to this user; a failed write is logged.
void write_launcher_path_record(const Folders& folders, const std::filesystem::path& executable);

}  // namespace orvix::launcher::shell
