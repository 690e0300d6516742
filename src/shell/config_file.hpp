// The launcher's optional configuration file: a dotenv reader and the loading of "settings.cfg" or
// ".env.production" beside the executable into the environment. Does not interpret any variable;
// the configuration resources read them afterwards.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvix::launcher::shell {

/// The variables of a dotenv text, in file order, and where reading stopped.
struct DotenvContent {
  /// NAME and value of each well-formed definition before the first malformed line.
  std::vector<std::pair<std::string, std::string>> variables;
  /// The 1-based number of the first malformed line; absent when the whole text parsed.
  std::optional<std::size_t> malformed_line;
};

/// Reads dotenv text: NAME=value lines with an optional "export " prefix; blank lines and "#"
/// lines skipped; single quotes literal; double quotes with \n, \t, \\ and \" escapes; a
/// " #" comment after an unquoted value. No expansion, no multi-line values. A leading UTF-8
/// byte-order mark is skipped. Stops at the first line that does not parse (invalid UTF-8
/// included).
DotenvContent parse_dotenv(std::string_view text);

/// Sets each variable that the environment does not already hold with a valid UTF-8 value, in
/// order, so the first definition of a name wins. Must run before any other thread exists.
void apply_to_environment(const DotenvContent& content);

/// The configuration file candidates, in the order they are tried.
inline constexpr std::string_view k_config_file_names[] = {"settings.cfg", ".env.production"};

/// Loads the first candidate in `folder` that is a regular file (following links) into the
/// environment, and logs which one it chose; returns its path. Logs that defaults apply and
/// returns nothing when there is none. A malformed file applies what parsed. A file that cannot
/// be read, or is over 1 MiB, applies nothing: a WARN says so, and nothing is returned. With
/// `quiet`, the same without a log line.
std::optional<std::filesystem::path> load_config_file(const std::optional<std::filesystem::path>& folder,
                                                      bool quiet = false);

}  // namespace orvix::launcher::shell
