#include "src/base/version.hpp"

#include <gtest/gtest.h>

namespace orvix::launcher::base {
namespace {

using std::nullopt;

TEST(ParseVersion, AcceptsAndRefusesTexts) {
  struct Case {
    std::string_view text;
    std::optional<Version> expected;
  };
  const Case cases[] = {
      {"0.1.11", Version{0, 1, 11, nullopt}},
      {"  v1.2.3\n", Version{1, 2, 3, nullopt}},
      {"V1.2.3", Version{1, 2, 3, nullopt}},
      {"1.2.3+build.7", Version{1, 2, 3, nullopt}},
      {"1.2.3-rc.1+build+more", Version{1, 2, 3, "rc.1"}},
      {"1.2.3-", Version{1, 2, 3, ""}},
      {"1.2.3-beta-2.x", Version{1, 2, 3, "beta-2.x"}},
      {"1.+2.3", nullopt},  // build metadata is cut before numbers are read
      {"18446744073709551615.0.0", Version{18446744073709551615ULL, 0, 0, nullopt}},
      {"18446744073709551616.0.0", nullopt},
      {"1.2", nullopt},
      {"1.2.3.4", nullopt},
      {"", nullopt},
      {"vv1.2.3", nullopt},
      {"1..3", nullopt},
      {"1.2.+", nullopt},
      {"1.-2.3", nullopt},  // the first "-" starts the pre-release, leaving the core "1."
      {"1.2.3a", nullopt},
      {"1.2. 3", nullopt},
      {"+1.2.3", nullopt},  // build metadata from the start leaves an empty core
      {"1.2.3 -beta", nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(parse_version(c.text), c.expected);
  }
}

TEST(CompareVersions, OrdersNumbersThenPreReleaseBytes) {
  using enum VersionOrder;
  struct Case {
    std::string_view first, second;
    VersionOrder expected;
  };
  const Case cases[] = {
      {"0.1.11", "0.1.11", Equal},
      {"0.1.11", "0.1.9", Newer},
      {"0.2.0", "0.10.0", Older},
      {"2.0.0", "1.99.99", Newer},
      {"1.0.0-beta", "1.0.0", Older},
      {"1.0.0", "1.0.0-beta", Newer},
      {"1.0.0-alpha", "1.0.0-beta", Older},
      {"1.0.0-beta.2", "1.0.0-beta.10", Newer},  // byte order, not numeric
      {"1.0.0-beta", "1.0.0-beta.1", Older},       // shorter first on a common prefix
      {"1.0.0-", "1.0.0", Older},                  // an empty pre-release still counts
      {"1.0.0-\xC3\xA9", "1.0.0-z", Newer},        // bytes compare unsigned
      {"v1.2.3", "1.2.3+build7", Equal},
      {"1.2", "1.2.3", NotComparable},
      {"1.2.3", "1.2.3.4", NotComparable},
      {"", "0.1.11", NotComparable},
      {"0.1.11", "", NotComparable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " vs " + std::string(c.second));
    EXPECT_EQ(compare_versions(c.first, c.second), c.expected);
  }
}

}  // namespace
}  // namespace orvix::launcher::base
