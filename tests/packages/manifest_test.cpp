/*
 * Checks how manifest JSON becomes the set of releases offered to a host, and how a fetch over
 * HTTPS reports its failures. Most tests build their input with entry(), which yields a valid
 * release to be spoiled by overrides, and manifest(), which wraps releases in a document, then
 * pass the text to manifest_from_text with a flag for plain-http URLs and an architecture. Faults
 * are handled at two levels: a malformed document fails as a whole with an error, while a
 * well-formed entry that breaks a rule is left out and the document still succeeds.
 */
#include "src/packages/manifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "games_test_support.hpp"
#include "https_service.hpp"
#include "orvix/engine/log.hpp"
#include "src/base/result.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::packages {
namespace {

using test::is_message;

using nlohmann::json;

// 64 hexadecimal digits, the length of a SHA-256 digest in text form. The entry tests shorten it
// or spoil one digit to reach the edge of the rule.
const std::string k_sha(64, 'a');

// The overrides are written over the defaults key by key, so they can replace or add a field but
// not remove one. That is why the "missing exe" case spells out its object by hand.
json entry(std::string component, json overrides = json::object()) {
  json e = {{"component", component},
            {"version", "1.0.0"},
            {"url", "https://cdn.example/p.zip"},
            {"sha256", k_sha},
            {"exe", "vantorel-client"}};
  for (auto& [k, v] : overrides.items()) e[k] = v;
  return e;
}

// The extra keys go in last at the top level, so {"schema", 2} replaces the default schema of 1
// instead of adding a second key.
std::string manifest(json releases, json extra = json::object()) {
  json m = {{"schema", 1}, {"releases", releases}};
  for (auto& [k, v] : extra.items()) m[k] = v;
  return m.dump();
}

// The argument stays empty because the real error carries the parser's detail text. Compare it
// through is_message, not with ==, which would compare the arguments as well.
base::Error invalid_text_prefix() { return base::Error("manifest-error-invalid", {base::arg("error", "")}); }

// The releases list may be absent but the schema may not. Shape is judged before the schema
// number: schema 2 with a well-formed entry gives the schema error, with a broken entry the
// general one. A field of the wrong type inside a single release, such as a size of -1 or
// "encrypted" as text, fails the whole document, unlike a bad value in the entry rules below.
TEST(Manifest, DocumentLevelOutcomes) {
  struct Case {
    std::string name;
    std::string body;
    std::string expected_key;  // empty: valid
  } cases[] = {
      {"no releases", R"({"schema":1})", ""},
      {"no schema", R"({"releases":[]})", "manifest-error-invalid"},
      {"schema 2", manifest(json::array({entry("vantorel-linux")}), {{"schema", 2}}),
       "manifest-error-schema"},
      {"schema 2 but malformed", R"({"schema":2,"releases":[{"component":"x"}]})", "manifest-error-invalid"},
      {"schema negative", R"({"schema":-1})", "manifest-error-invalid"},
      {"schema as text", R"({"schema":"1"})", "manifest-error-invalid"},
      {"duplicate top key", R"({"schema":1,"schema":1})", "manifest-error-invalid"},
      {"duplicate release key", R"({"schema":1,"releases":[{"component":"vantorel-linux","component":"a"}]})",
       "manifest-error-invalid"},
      {"missing exe",
       manifest(json::array({json{
           {"component", "vantorel-linux"}, {"version", "1"}, {"url", "https://a"}, {"sha256", k_sha}}})),
       "manifest-error-invalid"},
      {"size negative", manifest(json::array({entry("vantorel-linux", {{"size", -1}})})),
       "manifest-error-invalid"},
      {"encrypted as text", manifest(json::array({entry("vantorel-linux", {{"encrypted", "yes"}})})),
       "manifest-error-invalid"},
      {"signature null", manifest(json::array({entry("vantorel-linux", {{"signature", nullptr}})})), ""},
      {"unknown keys", manifest(json::array({entry("vantorel-linux", {{"extra", 5}})}), {{"note", "x"}}), ""},
      {"trailing text", R"({"schema":1} [])", "manifest-error-invalid"},
      {"not an object", "[]", "manifest-error-invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = manifest_from_text(c.body, false, HostArch::X64);
    if (c.expected_key.empty()) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      if (c.expected_key == "manifest-error-schema") {
        // Only the row with schema 2 expects this key, so the number is fixed here. It must be an
        // integer argument, not text, for the errors to compare equal.
        EXPECT_EQ(r.error(), base::Error("manifest-error-schema", {base::Arg{"schema", std::int64_t(2)}}));
      } else {
        EXPECT_TRUE(is_message(r.error(), invalid_text_prefix())) << r.error();
      }
    }
  }
}

// Each document holds one entry, so an empty release map means that this entry was dropped. Letter
// case matters in the component name but not in the URL scheme, the digest or the ".exe" ending
// that is refused. The last row breaks two rules and expects only the exe warning, which fixes the
// order: exe is checked before sha256, and the first broken rule ends the check.
TEST(Manifest, EntryRulesAndTheirWarnings) {
  struct Case {
    json entry;
    std::string reason;  // empty: kept; "-": dropped silently
  } cases[] = {
      {entry("vantorel-windows"), "-"},
      {entry("vantorel-macos-arm64"), "-"},
      {entry("Vantorel-Linux"), "-"},
      {entry("linux"), "-"},
      {entry("vantorel-linux", {{"exe", "game.EXE"}}), "invalid exe: game.EXE"},
      {entry("vantorel-linux", {{"exe", "../game"}}), "invalid exe: ../game"},
      {entry("vantorel-linux", {{"exe", "-game"}}), "invalid exe: -game"},
      {entry("vantorel-linux", {{"exe", "bin/game"}}), "invalid exe: bin/game"},
      {entry("vantorel-linux", {{"exe", "."}}), "invalid exe: ."},
      {entry("vantorel-linux", {{"exe", ""}}), "invalid exe: "},
      {entry("vantorel-linux", {{"exe", "a\\b"}}), "invalid exe: a\\b"},
      {entry("vantorel-linux", {{"exe", "c:game"}}), "invalid exe: c:game"},
      {entry("vantorel-linux", {{"exe", "vantorel_client-1.2"}}), ""},
      {entry("vantorel-linux", {{"sha256", std::string(63, 'a')}}), "invalid sha256"},
      {entry("vantorel-linux", {{"sha256", std::string(63, 'a') + "g"}}), "invalid sha256"},
      {entry("vantorel-linux", {{"sha256", std::string(64, 'F')}}), ""},
      {entry("vantorel-linux", {{"url", "http://cdn/p.zip"}}),
       locale::translate(base::Error("install-error-insecure-url", {base::arg("url", "http://cdn/p.zip")}))},
      {entry("vantorel-linux", {{"url", "HTTPS://cdn/p.zip"}}), ""},
      {entry("vantorel-linux", {{"version", " \t "}}), "empty version"},
      {entry("vantorel-linux", {{"exe", "x.exe"}, {"sha256", "bad"}}), "invalid exe: x.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.dump());
    orvix::log::Capture capture;
    auto r = manifest_from_text(manifest(json::array({c.entry})), false, HostArch::X64);
    ASSERT_TRUE(r) << r.error();
    auto warnings = capture.at(spdlog::level::warn, "orvix_launcher::games::manifest");
    if (c.reason.empty()) {
      EXPECT_EQ(r->releases.size(), 1u);
      EXPECT_TRUE(warnings.empty());
    } else {
      EXPECT_TRUE(r->releases.empty());
      if (c.reason == "-") {
        // Looks at the whole capture and not just the filtered warnings: a component name that
        // does not match must leave no line at any level, as one manifest may serve several
        // platforms.
        EXPECT_TRUE(capture.lines().empty());
      } else {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].message,
                  "Manifest release " + c.entry["component"].get<std::string>() + " ignored: " + c.reason);
      }
    }
  }
}

// The same URL is refused in the table above; only the flag, true here, makes the difference.
TEST(Manifest, HttpReleaseUrlsPassWhenAllowed) {
  auto r = manifest_from_text(manifest(json::array({entry("vantorel-linux", {{"url", "http://cdn/p.zip"}})})),
                              true, HostArch::X64);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->releases.count("vantorel"), 1u);
}

TEST(Manifest, ChoosesReleasesForTheHostArchitecture) {
  // The list covers the choices to be made: a game with both builds, a game with only the x64
  // build, the launcher with both, and a component that is nothing but the suffix.
  json releases = json::array({entry("vantorel-linux", {{"version", "1.0.0"}}),
                               entry("vantorel-linux-arm64", {{"version", "1.0.0-arm"}}),
                               entry("solo-linux", {{"version", "2.0.0"}}),
                               entry("launcher-linux", {{"version", "0.2.0"}}),
                               entry("launcher-linux-arm64", {{"version", "0.2.0-arm"}}), entry("-linux")});
  struct Case {
    HostArch host;
    std::string vantorel_version, vantorel_arch, launcher_version;
  } cases[] = {
      {HostArch::X64, "1.0.0", "x64", "0.2.0"},
      {HostArch::Arm64, "1.0.0-arm", "arm64", "0.2.0-arm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vantorel_arch);
    auto r = manifest_from_text(manifest(releases), false, c.host);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->releases.at("vantorel").version, c.vantorel_version);
    EXPECT_EQ(r->releases.at("vantorel").arch, c.vantorel_arch);
    EXPECT_EQ(r->releases.at("solo").arch, "x64") << "an x64-only game is still offered";
    // Removing "-linux" from "-linux" leaves an empty name, and such an entry is kept under that
    // empty key.
    EXPECT_EQ(r->releases.count(""), 1u);
    // The launcher's own release goes to a separate field and must not appear among the games.
    EXPECT_EQ(r->releases.count("launcher"), 0u);
    ASSERT_TRUE(r->launcher);
    EXPECT_EQ(r->launcher->version, c.launcher_version);
  }
  // Both names of 64-bit ARM are recognised. Any other name tested falls back to X64, even the
  // 32-bit ARM name armv7l.
  EXPECT_EQ(host_arch_from_machine("aarch64"), HostArch::Arm64);
  EXPECT_EQ(host_arch_from_machine("arm64"), HostArch::Arm64);
  EXPECT_EQ(host_arch_from_machine("armv7l"), HostArch::X64);
  EXPECT_EQ(host_arch_from_machine("x86_64"), HostArch::X64);
}

// Two entries for one component are no error: the later one replaces the earlier. Its version
// keeps the surrounding spaces, although a version of nothing but white space is refused as empty.
TEST(Manifest, LaterEntryWinsAndFieldsAreCarried) {
  json releases = json::array({entry("vantorel-linux", {{"version", "1"}}),
                               entry("vantorel-linux", {{"version", " 2 "},
                                                        {"size", 77},
                                                        {"signature", "sig"},
                                                        {"encrypted", true},
                                                        {"min_supported_version", "0.9"}})});
  auto r = manifest_from_text(manifest(releases), false, HostArch::X64);
  ASSERT_TRUE(r);
  // The values follow the member order of Release: after exe come the minimum supported version,
  // the signature, the size, the encrypted flag and the architecture. Reordering the struct means
  // reordering this line.
  Release expected{" 2 ", "https://cdn.example/p.zip", k_sha, "vantorel-client", "0.9", "sig", 77, true,
                   "x64"};
  EXPECT_EQ(r->releases.at("vantorel"), expected);
}

// The value is trimmed, and at most 16 characters are accepted: 16 digits pass and 17 do not. An
// unusable value leaves the field empty without failing the document, since a missing bundle
// version is a normal state.
TEST(Manifest, BundleVersion) {
  struct Case {
    json value;
    std::optional<std::string> expected;
  } cases[] = {
      {" 2024.10.3 ", "2024.10.3"},
      {"1.2-beta", std::nullopt},
      {std::string(17, '1'), std::nullopt},
      {std::string(16, '1'), std::string(16, '1')},
      {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto r = manifest_from_text(manifest(json::array(), {{"bundle_version", c.value}}), false, HostArch::X64);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bundle_version, c.expected);
  }
}

TEST(Manifest, FetchOutcomes) {
  orvix::testing::HttpsService service;
  service.put("/v1/updates/manifest", manifest(json::array({entry("vantorel-linux")})));
  service.put("/cut", manifest(json::array({entry("vantorel-linux")})));
  // The first 10 bytes of the document are {"releases because nlohmann's json writes its keys in
  // sorted order. The text breaks off inside a string, which is reported as an invalid manifest
  // and not as a failed fetch.
  service.behave("/cut", {.truncate_to = 10});
  service.behave("/gone", {.status = 404});
  auto ok = fetch_manifest(service.base_url() + "/v1/updates/manifest", false);
  ASSERT_TRUE(ok) << ok.error();
  // No architecture is passed to the fetch. The x64 entry is expected on an arm64 host as well,
  // where an x64-only game is still offered.
  EXPECT_EQ(ok->releases.count("vantorel"), 1u);

  auto gone = fetch_manifest(service.base_url() + "/gone", false);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(is_message(gone.error(), base::Error("manifest-error-fetch", {base::arg("error", "")})))
      << gone.error();

  auto cut = fetch_manifest(service.base_url() + "/cut", false);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(is_message(cut.error(), invalid_text_prefix())) << cut.error();

  // Points at the same port and path as the successful fetch, so the scheme is the reason for the
  // refusal.
  std::string plain = "http://127.0.0.1:" + std::to_string(service.port()) + "/v1/updates/manifest";
  auto insecure = fetch_manifest(plain, false);
  ASSERT_FALSE(insecure);
  EXPECT_EQ(insecure.error(), base::Error("install-error-insecure-url", {base::arg("url", plain)}));
  // Counts the good, the missing and the cut fetch. The plain-http URL must be turned down before
  // a request goes out.
  EXPECT_EQ(service.total_requests(), 3u);
}

}  // namespace
}  // namespace orvix::launcher::packages
