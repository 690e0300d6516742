// The configuration resources: the launcher's version and run environment, the game server's
// address and the maker's service addresses. Reads the environment once, when they are made;
// does not load the configuration file (config_file.hpp) or change them later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::launcher::shell {

/// The launcher's built-in version, written into the installed copy's version file. Defined in
/// launcher_version.cpp alone, so that a build with another version compiles one file again.
extern const std::string_view k_launcher_version;

/// The launcher's version and the environment it runs in.
struct GameConfig {
  std::string version{k_launcher_version};
  /// ORVIX_LAUNCHER_ENV when set to valid UTF-8 (an empty value included), else "production".
  std::string environment = "production";

  /// The values the current environment gives.
  static GameConfig from_environment();
};

/// Where the game and account server is.
struct ServerConfig {
  static constexpr std::uint16_t k_default_port = 5100;
  /// VANTOREL_SERVER_HOST unchanged (it may be empty or hold white space), else loopback.
  std::string host = "127.0.0.1";
  std::uint16_t port = k_default_port;

  /// The values the current environment gives.
  static ServerConfig from_environment();
};

/// Where the maker's HTTPS service is, and the development switches.
struct LauncherConfig {
  /// The update manifest: `api_base_url` followed by "/v1/updates/manifest".
  std::string manifest_url;
  /// The service's base URL without a trailing slash (a build setting).
  std::string api_base_url;
  /// A local development game client to run instead of the installed one; none by default.
  std::optional<std::filesystem::path> dev_client_dir;
  /// Accept plain "http://" addresses where "https://" is required.
  bool allow_http = false;
  /// Development switch: suppresses every manifest fetch.
  bool dev_mode = false;

  /// The values of this build.
  static LauncherConfig from_build();
};

/// A port as VANTOREL_SERVER_PORT may give it: decimal digits with at most one leading "+",
/// 0 to 65535; nothing for anything else (white space and "-" included).
std::optional<std::uint16_t> parse_server_port(std::string_view text);

}  // namespace orvix::launcher::shell
