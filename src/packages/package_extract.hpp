// Unpacking a package archive into a destination folder so that no entry can write outside
// it, neither through its name nor through a symbolic link (in the archive or already on
// disk), with exactly 0755 or 0644 on every file, replacing what an earlier package left in
// the way. Owns the unpacking rules; nothing is undone
// on failure and nothing is logged (the caller reports the text).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/base/result.hpp"
#include "src/packages/zip_archive.hpp"

namespace orvix::launcher::packages {

/// The stored name as a relative path that cannot leave its start: nothing when it holds a
/// NUL, starts at the root, or has a ".." that climbs above its start.
std::optional<std::filesystem::path> contained_path(std::string_view stored_name);

/// True when a link stored as `link_relative` (a contained path) with target `target` names a
/// place inside its start by the text alone: not empty, not absolute, no ".." above the start.
bool link_text_inside(const std::filesystem::path& link_relative, std::string_view target);

/// Writes one non-folder entry (data from `data`) as `relative` (a contained path, plain names)
/// in the folder `folder` that leads there; `output` is where that is, for the texts. A regular
/// file gets 0755 (any execute bit) or 0644, replacing whatever stands at its name unless that
/// is a regular file (emptied in place). A link is not created here: its target, read and
/// checked by its text, comes back for the caller to create once every other entry stands.
/// Gives the translated failure text.
Expected<std::optional<std::string>, base::Error> write_package_entry(ZipEntryReader& data,
                                                                      std::optional<std::uint32_t> unix_mode,
                                                                      int folder,
                                                                      const std::filesystem::path& relative,
                                                                      const std::filesystem::path& output);

/// How failures of the archive reader and of folder creation are worded: as the install job's
/// translated messages, or as the system's and reader's own texts (the self-update's).
enum class ExtractTexts { Install, Raw };

/// Whether link entries are made or refuse the package: the launcher's own folder holds none, so
/// that the folder its swap assembles from the package and the installed one holds no link.
enum class LinkEntries { Made, Refused };

/// Unpacks every entry in archive order into `destination`, skipping the top-level release
/// record; the first failure ends it. Every path is walked from the destination's descriptor
/// without following a link, and links are made after every other entry. Then, after a failure
/// too, every link of the destination (an earlier package's as well) is judged by where it leads
/// on disk; one that leads out is removed and refuses the package, so nothing is written outside
/// and nothing left leads there. An entry whose first name is one of
/// `reserved` is refused like a name that leaves; so is any link entry with `LinkEntries::Refused`. Names and
/// links that would leave the destination and files that cannot be written are always translated messages.
Expected<Ok, base::Error> unpack_archive(const ZipArchive& archive, const std::filesystem::path& destination,
                                         ExtractTexts texts, std::span<const std::string_view> reserved = {},
                                         LinkEntries links = LinkEntries::Made);

/// `unpack_archive` with the install job's messages; the game folder's own records
/// ("installed.json", "install.pending") are reserved.
Expected<Ok, base::Error> extract_package(ZipArchive archive, const std::filesystem::path& destination);

}  // namespace orvix::launcher::packages
