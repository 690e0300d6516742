// The six catalogues compiled into the launcher: clean syntax, one set of keys in one order,
// the same variables everywhere, and every key the code uses present.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orvix/engine/log.hpp"
#include "src/locale/locale.hpp"
#include "build_paths.hpp"

namespace orvix::launcher::locale {
namespace {

// Change this with each key added or removed. Comparing the languages with each other would not
// notice a key dropped from all the catalogues at once.
constexpr std::size_t k_key_count = 232;

// Parsed on first use and shared by the tests that only read it.
const LocaleBundles& bundles() {
  static const LocaleBundles b(embedded_catalogues());
  return b;
}

// A set, because a translation may place its variables in another order than English does.
std::set<std::string> variable_set(const Pattern& p) {
  const auto v = p.variables();
  return {v.begin(), v.end()};
}

// Builds its own bundles after the capture starts; the shared ones may have been parsed earlier,
// with their warnings gone elsewhere.
TEST(Catalogues, ParseWithoutWarnings) {
  orvix::log::Capture capture;
  const LocaleBundles b(embedded_catalogues());
  EXPECT_TRUE(capture.lines().empty()) << capture.text();
  for (const Language l : k_languages) {
    SCOPED_TRACE(code(l));
    EXPECT_TRUE(b.catalogue(l).errors().empty());
    EXPECT_TRUE(b.catalogue(l).duplicates().empty());
    // Indexed by the enum's value, so the embedded texts must stand in the order of Language.
    const std::string_view text = embedded_catalogues()[static_cast<std::size_t>(l)];
    EXPECT_TRUE(base::is_valid_utf8(text));
    // U+2068 and U+2069 are invisible direction marks, easy to paste into a text without seeing
    // them.
    EXPECT_EQ(text.find("\u2068"), std::string_view::npos);
    EXPECT_EQ(text.find("\u2069"), std::string_view::npos);
  }
}

TEST(Catalogues, SameKeysInSameOrderWithSameVariables) {
  const Catalogue& en = bundles().catalogue(Language::English);
  ASSERT_EQ(en.keys().size(), k_key_count);
  for (const Language l : k_languages) {
    SCOPED_TRACE(code(l));
    const Catalogue& c = bundles().catalogue(l);
    // Compares the sequences, so the same keys in another order fail too.
    EXPECT_EQ(c.keys(), en.keys());
    for (const auto& key : en.keys()) {
      const Pattern* p = c.find(key);
      // Stops here when the key is missing, since the next line dereferences the pattern.
      ASSERT_NE(p, nullptr) << key;
      EXPECT_EQ(variable_set(*p), variable_set(*en.find(key))) << key;
    }
  }
}

TEST(Catalogues, EveryMessageFormatsCleanlyWithItsVariables) {
  for (const Language l : k_languages) {
    const Catalogue& c = bundles().catalogue(l);
    for (const auto& key : c.keys()) {
      SCOPED_TRACE(std::string(code(l)) + " " + key);
      base::Args args;
      // Takes the names from the pattern itself, so a complaint in the log points to the message
      // and not to a forgotten argument.
      for (const auto& v : c.find(key)->variables()) args.push_back({v, std::string("x")});
      orvix::log::Capture capture;
      const std::string out = bundles().translate(l, key, args);
      EXPECT_TRUE(capture.lines().empty()) << capture.text();
      EXPECT_FALSE(out.empty());
      EXPECT_EQ(out.find("\u2068"), std::string::npos);
      // A brace left in the output would mean that a placeholder was shown as text.
      EXPECT_EQ(out.find('{'), std::string::npos);
    }
  }
}

// The parts are chosen so that none occurs inside another: "03" and "09" appear neither in 2026
// nor in 14:05, so a position found belongs to that part. English puts the month first, Portuguese
// the day and Japanese the year.
TEST(Catalogues, PenaltyDateOrderFollowsTheLanguage) {
  const base::Args args = {{"year", std::string("2026")},
                           {"month", std::string("03")},
                           {"day", std::string("09")},
                           {"hour", std::string("14")},
                           {"minute", std::string("05")}};
  const std::string en = bundles().translate(Language::English, "penalty-date-format", args);
  const std::string pt = bundles().translate(Language::PortugueseBr, "penalty-date-format", args);
  const std::string ja = bundles().translate(Language::Japanese, "penalty-date-format", args);
  EXPECT_EQ(en, "03/09/2026 (14:05)");
  EXPECT_LT(pt.find("09"), pt.find("03"));
  EXPECT_LT(pt.find("03"), pt.find("2026"));
  EXPECT_LT(ja.find("2026"), ja.find("03"));
  EXPECT_LT(ja.find("03"), ja.find("09"));
  EXPECT_NE(ja.find("年"), std::string::npos);
}

// Every string literal in the launcher's sources shaped like a message key, with the prefix of
// one of the catalogue's areas, must be an English key: a typo would show the raw key on screen.
TEST(Catalogues, EveryKeyTheCodeUsesExists) {
  // Matches a quoted area prefix followed by at least one hyphenated part in lower case or digits:
  // "penalty-date-format" is checked, a bare "game" is not. Group 1 is the key without its quotes.
  // Keys of a new area go unchecked until its prefix is added here. The custom raw-string
  // delimiter is needed because the pattern itself contains a parenthesis followed by a quote.
  static const std::regex literal(
      R"re("((?:common|dialog|language-picker|auth|login|code|register|terms|account|session|review|)re"
      R"re(maintenance|penalty|network|close-prompt|tray-menu|game|install|launcher-update|manifest|password)re"
      R"re()(?:-[a-z0-9]+)+)")re");
  const Catalogue& en = bundles().catalogue(Language::English);
  // Reads the source tree at run time, so it has to be present where the test runs.
  const std::filesystem::path root = orvix::testing::source_dir() / "src";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    std::ifstream in(entry.path());
    std::stringstream buf;
    buf << in.rdbuf();
    // Needs a name of its own: the regex iterators point into this string for the whole loop.
    const std::string text = buf.str();
    ++files;
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
      // Does not stop at the first miss, so one run lists the unknown keys together with their
      // files.
      EXPECT_NE(en.find((*it)[1].str()), nullptr)
          << (*it)[1].str() << " in " << entry.path().lexically_relative(root).string();
    }
  }
  // Without this, a folder with no sources in it would pass with nothing checked.
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace orvix::launcher::locale
