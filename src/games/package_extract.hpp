// Unpacking a package archive into a destination folder so that no entry can write outside
// it, neither through its name nor through a symbolic link (in the archive or already on
// disk), with exactly 0755 or 0644 on every file. Owns the unpacking rules; nothing is undone
// on failure and nothing is logged (the caller reports the text).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/games/zip_archive.hpp"

namespace orvix::launcher::games {

/// The stored name as a relative path that cannot leave its start: nothing when it holds a
/// NUL, starts at the root, or has a ".." that climbs above its start.
std::optional<std::filesystem::path> contained_path(std::string_view stored_name);

/// True when `path`'s parent, with every existing link followed, is `destination` or inside it.
bool location_inside(const std::filesystem::path& path, const std::filesystem::path& destination);

/// True when a link at `link_path` with target `target` stays inside `destination`, by text
/// alone and again on disk.
bool link_target_inside(const std::filesystem::path& link_path, std::string_view target,
                        const std::filesystem::path& destination);

/// Writes one entry (data from `data`) at `output` under `destination`: a symbolic link when
/// `unix_mode` says so, else a regular file with 0755 (any execute bit) or 0644. Gives the
/// translated failure text.
Expected<Ok, std::string> write_package_entry(ZipEntryReader& data, std::optional<std::uint32_t> unix_mode,
                                              const std::filesystem::path& output,
                                              const std::filesystem::path& destination);

/// Unpacks every entry in archive order into `destination`, skipping the top-level release
/// record; the first failure ends it with its translated text.
Expected<Ok, std::string> extract_package(ZipArchive archive, const std::filesystem::path& destination);

}  // namespace orvix::launcher::games
