// The validated releases of the update manifest, as the download, installation and self-update
// use them. Owns the record shapes only; reading and validating the manifest is manifest.hpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvix::launcher::packages {

/// One release that passed validation and can be used on this computer.
struct Release {
  /// The manifest's "version", exactly as given (not trimmed).
  std::string version;
  /// HTTPS address of the package.
  std::string url;
  /// SHA-256 of the package file: 64 hexadecimal digits of either case.
  std::string sha256;
  /// Bare file name of the executable inside the package.
  std::string exe;
  /// Carried from the manifest; nothing reads it.
  std::optional<std::string> min_supported_version;
  /// Base64 Ed25519 signature over the package digest.
  std::optional<std::string> signature;
  /// Package size in bytes; 0 when the manifest gives none.
  std::uint64_t size = 0;
  /// The package is a sealed container that must be decrypted first.
  bool encrypted = false;
  /// "x64" or "arm64", from the component's platform suffix.
  std::string arch;
  friend bool operator==(const Release&, const Release&) = default;
};

/// What a manifest offers this computer.
struct ManifestData {
  /// The launcher's own release, if the manifest has one for this computer.
  std::optional<Release> launcher;
  /// The trimmed content version when it is 1 to 16 digits and dots.
  std::optional<std::string> bundle_version;
  /// Game releases by component name (platform suffix removed).
  std::map<std::string, Release> releases;
  friend bool operator==(const ManifestData&, const ManifestData&) = default;
};

}  // namespace orvix::launcher::packages
