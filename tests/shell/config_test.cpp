/*
 * The configuration structs are checked field by field: server and game settings come from
 * environment variables with fallbacks, launcher settings from build constants. Each loop sets a
 * variable first and then calls from_environment again, so the values must be read afresh on every
 * call and not cached.
 */
#include "src/shell/config.hpp"

#include <gtest/gtest.h>

#include "orvix/build_settings.hpp"
#include "tests/shell/shell_test_support.hpp"

namespace orvix::launcher::shell {
namespace {

using testing_support::ScopedEnv;

TEST(ServerConfig, PortFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    std::uint16_t expected;
  };
  // The whole text must be digits after at most one plus sign, and the number must fit 16 bits. So
  // "+443" gives 443 and "00080" gives 80, while "443 " and "65536" fall back to 5100 and are
  // neither trimmed nor clamped. Zero is accepted.
  const Case cases[] = {
      {"+443", 443},   {"443 ", 5100}, {" 443", 5100}, {"-1", 5100}, {"65535", 65535},
      {"65536", 5100}, {"", 5100},     {"+", 5100},    {"0", 0},     {"00080", 80},
      {"++1", 5100},   {"1e3", 5100},  {"99999999999999999999", 5100},
      {std::nullopt, 5100},           {"\xFF", 5100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    ScopedEnv env("VANTOREL_SERVER_PORT", c.value);
    EXPECT_EQ(ServerConfig::from_environment().port, c.expected);
  }
}

TEST(ServerConfig, HostIsTakenUnchanged) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  // An empty host counts as set and spaces are kept; only an unset variable or bytes that are not
  // UTF-8 give the loopback default.
  const Case cases[] = {
      {std::nullopt, "127.0.0.1"}, {"", ""}, {" game.example ", " game.example "}, {"h\xFF", "127.0.0.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    ScopedEnv env("VANTOREL_SERVER_HOST", c.value);
    EXPECT_EQ(ServerConfig::from_environment().host, c.expected);
  }
}

TEST(GameConfig, EnvironmentDefaultsToProduction) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  const Case cases[] = {{std::nullopt, "production"}, {"staging", "staging"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    ScopedEnv env("ORVIX_LAUNCHER_ENV", c.value);
    const auto config = GameConfig::from_environment();
    EXPECT_EQ(config.environment, c.expected);
    // The version is the same in every case, as it does not depend on the variable.
    EXPECT_EQ(config.version, "0.1.11");
  }
}

TEST(LauncherConfig, ManifestUrlFollowsTheBaseUrl) {
  const auto config = LauncherConfig::from_build();
  // The manifest path is appended with its own leading slash, so a base ending in one would give
  // "//v1".
  EXPECT_FALSE(config.api_base_url.ends_with('/'));
  EXPECT_EQ(config.manifest_url, config.api_base_url + "/v1/updates/manifest");
  EXPECT_FALSE(config.allow_http);
  EXPECT_FALSE(config.dev_mode);
  EXPECT_EQ(config.dev_client_dir, std::nullopt);
  // The dev build talks to the loopback test service; tests that serve it use a namespace of their own.
  if (orvix::build::k_config == "dev") {
    EXPECT_EQ(config.manifest_url, "https://127.0.0.1:5101/v1/updates/manifest");
    EXPECT_EQ(orvix::build::k_site_url, "https://127.0.0.1:5101/");
  }
}

}  // namespace
}  // namespace orvix::launcher::shell
