/*
 * Builds the configuration structs from environment variables and build settings. Each factory
 * starts from the member defaults and overwrites a field only when it finds a usable value.
 * Variables set after a factory has run do not reach the struct it returned.
 */
#include "src/shell/config.hpp"

#include <cstdlib>

#include "orvix/build_settings.hpp"
#include "src/base/text.hpp"

namespace orvix::launcher::shell {

namespace {

// A variable's value when it is set and valid UTF-8, as the resources accept it.
std::optional<std::string> text_variable(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !base::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

}  // namespace

GameConfig GameConfig::from_environment() {
  GameConfig config;
  if (auto env = text_variable("ORVIX_LAUNCHER_ENV")) config.environment = std::move(*env);
  return config;
}

ServerConfig ServerConfig::from_environment() {
  ServerConfig config;
  if (auto host = text_variable("VANTOREL_SERVER_HOST")) config.host = std::move(*host);
  if (const auto port = text_variable("VANTOREL_SERVER_PORT"))
    config.port = parse_server_port(*port).value_or(k_default_port);
  return config;
}

LauncherConfig LauncherConfig::from_build() {
  LauncherConfig config;
  std::string_view base = orvix::build::k_api_base_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  // With every trailing slash gone, a base that ended in "//" still gets exactly one slash before
  // "v1".
  config.api_base_url = std::string(base);
  config.manifest_url = config.api_base_url + "/v1/updates/manifest";
  return config;
}

std::optional<std::uint16_t> parse_server_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the multiplication starts from at most 65535 and cannot
    // overflow: "65536" is refused at its last digit, while "00080" gives 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace orvix::launcher::shell
