// Where an entry of a package is installed: the one reading of an entry's name (its raw bytes,
// the Unicode Path name applied to it and its UTF-8 flag) as the parts of a path below the
// destination, the other places common readers give the same name, and the walk of a name's
// parts that link targets share. Does not read archives and writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/expected.hpp"

namespace orvix::launcher::packages {

/// The general-purpose flag (bit 11) saying that an entry's raw name is UTF-8.
inline constexpr std::uint16_t k_flag_utf8_name = 0x0800;

/// A name walked part by part from a start: empty and "." parts dropped, each ".." taking back
/// the part before it.
struct WalkedName {
  std::vector<std::string> parts;
  /// A ".." climbed above the start; it is kept as a part.
  bool above = false;
};

/// `text` split at each "/" and walked from the parts `start`.
WalkedName walk_name(std::string_view text, std::vector<std::string> start = {});

/// The parts joined by "/".
std::string joined_parts(const std::vector<std::string>& parts);

/// True when the name `name` would leave the folder it is unpacked into: it holds a NUL, starts
/// at the root, or has a ".." that climbs above its start.
bool name_leaves(std::string_view name);

/// Where one entry is installed.
struct EntryPath {
  /// The name installed: the Unicode Path field's where one applies, else the raw bytes.
  std::string name;
  /// Its place below the destination, part by part (a ".." above the start kept).
  std::vector<std::string> parts;
  /// It names a folder (a trailing "/").
  bool folder = false;
  /// It would leave the destination (see `name_leaves`): refused when it is unpacked.
  bool leaves = false;
};

/// The path the entry is installed at, from its raw name, the Unicode Path name applied to it
/// (none where no field applies) and its general-purpose flags. Gives the reason, to follow the
/// entry's name in a refusal, when some common reader places the name elsewhere: a backslash in
/// either name (taken for a separator), a first part with a drive prefix (a letter and a colon,
/// stripped), a control character (dropped), a ".." part in a name that stays inside (dropped or
/// applied), a raw name flagged UTF-8 that is not UTF-8 (refused, or read as the raw bytes) and
/// a raw name that is not UTF-8 with no Unicode Path field to name it (read in a code page each),
/// and a name beyond ASCII from a DOS host (0) without the UTF-8 flag (unzip reads it in a code page).
Expected<EntryPath, std::string> entry_path(std::string_view raw, const std::optional<std::string>& unicode,
                                            std::uint16_t flags, std::uint8_t host);

/// Every place common readers install the entry at, `path.parts` first, joined: also the raw
/// name where a Unicode Path field renames the entry (readers that ignore the field), the code
/// page 437 reading of a raw name that is neither ASCII nor flagged UTF-8 (Python's), and each of
/// these in normalization form C (bsdtar composes names).
std::vector<std::string> entry_places(std::string_view raw, const EntryPath& path, std::uint16_t flags);

}  // namespace orvix::launcher::packages
