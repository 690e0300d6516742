// The record of an installed game. Owns the record's shape only; reading and writing
// "installed.json" is installed_record.hpp.
#pragma once

#include <cstdint>
#include <string>

namespace orvix::launcher::packages {

/// What is installed in the game folder.
struct InstalledInfo {
  /// Version of the installed build, as the manifest's release gave it.
  std::string version;
  /// File name of the game executable, relative to the game folder.
  std::string exe;
  /// Seconds since 1970-01-01 UTC when the installation finished (0 when unknown).
  std::int64_t installed_at = 0;
  /// "x64" or "arm64".
  std::string arch = "x64";
  friend bool operator==(const InstalledInfo&, const InstalledInfo&) = default;
};

}  // namespace orvix::launcher::packages
