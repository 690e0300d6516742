// Version texts of the launcher and the game: parsing major.minor.patch with an optional
// pre-release, and ordering two of them. Does not decide what any caller does with the order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::launcher::base {

/// A parsed version; build metadata is dropped while parsing.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  /// The text after the first "-" of the core, present (possibly empty) whenever there is one.
  std::optional<std::string> pre_release;
  friend bool operator==(const Version&, const Version&) = default;
};

/// Parses "[v]MAJOR.MINOR.PATCH[-PRE][+BUILD]" with white space around; nothing when it does not
/// parse. Each number may carry one leading "+" and must fit in 64 bits. Logs nothing.
std::optional<Version> parse_version(std::string_view text);

/// How the first version orders against the second; `NotComparable` when either does not parse.
enum class VersionOrder { Older, Equal, Newer, NotComparable };

/// Orders two version texts: numbers numerically, then a version without pre-release above one
/// with, then pre-release texts byte by byte (deliberately not the SemVer identifier rules:
/// published versions were ordered this way). Pure.
VersionOrder compare_versions(std::string_view first, std::string_view second);

}  // namespace orvix::launcher::base
