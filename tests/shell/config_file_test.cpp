/*
 * Three stages are tested one by one and together: parse_dotenv turns text into an ordered list of
 * variables plus the number of a malformed line, apply_to_environment puts that list into the
 * process environment, and load_config_file picks a file in a folder, runs both steps on it and
 * logs the result. The tests share the process environment, so each variable is first given a
 * known state through ScopedEnv. A log Capture has to exist before the load whose messages it is
 * asked for.
 */
#include "src/shell/config_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvix/engine/log.hpp"
#include "child_output.hpp"
#include "tests/shell/shell_test_support.hpp"

namespace orvix::launcher::shell {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_text;
using Vars = std::vector<std::pair<std::string, std::string>>;

TEST(Dotenv, ReadsEachSyntax) {
  struct Case {
    std::string_view text;
    Vars expected;
  };
  const Case cases[] = {
      {"A=1\nB = two words \n", {{"A", "1"}, {"B", "two words"}}},
      {"\xEF\xBB\xBF" "A=1", {{"A", "1"}}},
      {"\n   \n# comment\n  # indented comment\nA=1\r\n", {{"A", "1"}}},
      {"export A=1\nexportB=2", {{"A", "1"}, {"exportB", "2"}}},
      {"A='$HOME \\n \"x\" # kept'", {{"A", "$HOME \\n \"x\" # kept"}}},
      {"A=\"l1\\nl2\\t\\\\ \\\"q\\\" #kept\" # gone", {{"A", "l1\nl2\t\\ \"q\" #kept"}}},
      {"A=value # comment\nB=a#b\nC=#c", {{"A", "value"}, {"B", "a#b"}, {"C", "#c"}}},
      {"A=\nB=''\nC=\"\"", {{"A", ""}, {"B", ""}, {"C", ""}}},
      {"A=${B}", {{"A", "${B}"}}},  // no expansion
      {"my.var_1=x", {{"my.var_1", "x"}}},
      {"A=caf\xC3\xA9", {{"A", "caf\xC3\xA9"}}},
  };
  for (const auto& c : cases) {
    // PrintToString escapes bytes such as the byte order mark and the carriage return, so a
    // failing case stays readable.
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    const auto content = parse_dotenv(c.text);
    EXPECT_EQ(content.variables, c.expected);
    EXPECT_EQ(content.malformed_line, std::nullopt);
  }
}

TEST(Dotenv, StopsAtTheFirstMalformedLine) {
  struct Case {
    std::string_view bad_line;
  };
  // Among these are unknown escapes (\q and \0), text after a closing quote, a byte that is not
  // UTF-8, and names that start with a digit or a dash.
  const Case cases[] = {
      {"no equals sign"}, {"=value"},         {"1A=x"},      {"A B=x"},         {"A='open"},
      {"A=\"open"},       {"A=\"bad \\q\""}, {"A='x'y"},    {"A=\"x\"y"},      {"A=x\xFFy"},
      {"export =x"},      {"A=\"a\\0\""},    {"A=\"nul\\"}, {"-A=x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bad_line)));
    const auto content = parse_dotenv("A1=one\nA2=two\n" + std::string(c.bad_line) + "\nA4=four\n");
    EXPECT_EQ(content.variables, (Vars{{"A1", "one"}, {"A2", "two"}}));
    EXPECT_EQ(content.malformed_line, 3u);
  }
}

TEST(Dotenv, EnvironmentAndFirstDefinitionWin) {
  // Three starting states: set, unset, and set to bytes that are not UTF-8. Only the first keeps
  // its value against the file. ORVIX_TEST_FRESH is defined twice in the text, and the later
  // "second" must not replace "first".
  ScopedEnv kept("ORVIX_TEST_KEPT", "from environment");
  ScopedEnv fresh("ORVIX_TEST_FRESH", std::nullopt);
  ScopedEnv invalid("ORVIX_TEST_INVALID", "bad\xFF");
  apply_to_environment(parse_dotenv(
      "ORVIX_TEST_KEPT=file\nORVIX_TEST_FRESH=first\nORVIX_TEST_FRESH=second\nORVIX_TEST_INVALID=fixed\n"));
  EXPECT_STREQ(getenv("ORVIX_TEST_KEPT"), "from environment");
  EXPECT_STREQ(getenv("ORVIX_TEST_FRESH"), "first");
  // A value that is not UTF-8 does not count as set.
  EXPECT_STREQ(getenv("ORVIX_TEST_INVALID"), "fixed");
}

TEST(ConfigFile, ChoosesTheFirstRegularCandidate) {
  struct Case {
    const char* what;
    // Matters only when has_settings is true; the entry is then created as a folder, which must be
    // passed over.
    bool settings_is_folder;
    bool has_settings;
    bool has_env_production;
    // Doubles as the value each file assigns to ORVIX_TEST_SOURCE, so the environment shows which
    // file was really read, apart from the returned path.
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"both present: settings.cfg", false, true, true, "settings.cfg"},
      {"settings.cfg a folder: .env.production", true, true, true, ".env.production"},
      {"only .env.production", false, false, true, ".env.production"},
      {"neither", false, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Has to start unset, because a value already in the environment would win over the file and
    // hide which one was read.
    ScopedEnv var("ORVIX_TEST_SOURCE", std::nullopt);
    if (c.has_settings) {
      if (c.settings_is_folder)
        std::filesystem::create_directory(dir / "settings.cfg");
      else
        write_text(dir / "settings.cfg", "ORVIX_TEST_SOURCE=settings.cfg\n");
    }
    if (c.has_env_production) write_text(dir / ".env.production", "ORVIX_TEST_SOURCE=.env.production\n");
    orvix::log::Capture capture;
    const auto chosen = load_config_file(dir.path());
    const auto lines = capture.at(spdlog::level::info, "orvix_launcher::core::config");
    if (c.chosen) {
      ASSERT_EQ(chosen, dir / *c.chosen);
      EXPECT_STREQ(getenv("ORVIX_TEST_SOURCE"), c.chosen->c_str());
      // Fatal on purpose: lines[0] below must not be reached with an empty list.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].message, "Loaded config from " + (dir / *c.chosen).string());
    } else {
      EXPECT_EQ(chosen, std::nullopt);
      EXPECT_EQ(getenv("ORVIX_TEST_SOURCE"), nullptr);
      const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::core::config");
      ASSERT_EQ(warns.size(), 1u);
      EXPECT_EQ(warns[0].message, "config file not found, using default values");
    }
  }
}

TEST(ConfigFile, MalformedThirdLineKeepsTheFirstTwoAndStillLogsTheLoad) {
  TempDir dir;
  ScopedEnv a("ORVIX_TEST_A", std::nullopt), b("ORVIX_TEST_B", std::nullopt), c("ORVIX_TEST_C", std::nullopt);
  write_text(dir / "settings.cfg", "ORVIX_TEST_A=1\nORVIX_TEST_B=2\nthis is not a definition\nORVIX_TEST_C=3\n");
  orvix::log::Capture capture;
  ASSERT_TRUE(load_config_file(dir.path()));
  EXPECT_STREQ(getenv("ORVIX_TEST_A"), "1");
  EXPECT_STREQ(getenv("ORVIX_TEST_B"), "2");
  EXPECT_EQ(getenv("ORVIX_TEST_C"), nullptr);
  EXPECT_EQ(capture.find("Loaded config from").size(), 1u);
}

TEST(ConfigFile, AFileOverOneMebibyteIsIgnoredAndSaysSo) {
  TempDir dir;
  ScopedEnv var("ORVIX_TEST_BIG", std::nullopt);
  // A valid first line, then comments past the limit: the size alone decides.
  write_text(dir / "settings.cfg", "ORVIX_TEST_BIG=applied\n" + std::string((1 << 20), '#'));
  orvix::log::Capture capture;
  // A file that is too large gives the same empty result as no file, so the single warning checked
  // below is what tells the two apart.
  EXPECT_EQ(load_config_file(dir.path()), std::nullopt);
  EXPECT_EQ(getenv("ORVIX_TEST_BIG"), nullptr);
  EXPECT_TRUE(capture.find("Loaded config from").empty());
  const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::core::config");
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_EQ(warns[0].message, "config file " + (dir / "settings.cfg").string() +
                                  " is larger than 1 MiB and was ignored, using default values");

  // Exactly 1 MiB is still a configuration file.
  std::string line = "ORVIX_TEST_BIG=applied\n";
  // The first line has 23 bytes, so 1048553 hashes bring the file to exactly 1048576. The file
  // above had 1048599.
  write_text(dir / "settings.cfg", line + std::string((1 << 20) - line.size(), '#'));
  // Drops the messages of the first load, so the count below belongs to the second one.
  capture.clear();
  ASSERT_TRUE(load_config_file(dir.path()));
  EXPECT_STREQ(getenv("ORVIX_TEST_BIG"), "applied");
  EXPECT_EQ(capture.find("Loaded config from").size(), 1u);
}

// A settings.cfg that cannot be read applies nothing and says so; ".env.production" is not
// tried instead, and nothing claims the file was loaded. Root reads any file, so the load runs in
// a child under another user id.
TEST(ConfigFile, AnUnreadableFileIsLoggedAndTheDefaultsApply) {
  // Mode 0711 on the folder lets the other user id reach names in it without listing it, so the
  // refusal comes from the file's own mode 0.
  TempDir dir;
  ::chmod(dir.path().c_str(), 0711);
  write_text(dir / "settings.cfg", "ORVIX_TEST_UNREADABLE=applied\n");
  // Assigns a different value to the same variable, so falling back to this file would show up in
  // the outcome text.
  write_text(dir / ".env.production", "ORVIX_TEST_UNREADABLE=from the other file\n");
  ::chmod((dir / "settings.cfg").c_str(), 0);
  ScopedEnv var("ORVIX_TEST_UNREADABLE", std::nullopt);
  // Environment changes and log lines made in the child do not reach this process, so the child
  // sends back everything it saw as one string.
  const std::string outcome = orvix::testing::output_of_child([&]() -> std::string {
    // Without root the switch is not needed, since mode 0 already denies the owner. If the switch
    // fails, the returned text cannot match the expected outcome.
    if (::getuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) return "setresuid failed";
    orvix::log::Capture capture;
    const auto loaded = load_config_file(dir.path());
    std::string out = loaded ? "loaded " + loaded->string() : "nothing loaded";
    if (const char* v = getenv("ORVIX_TEST_UNREADABLE")) out += "; set to " + std::string(v);
    // Lines are added whatever their level, so one extra message breaks the exact comparison
    // below.
    for (const auto& line : capture.lines()) out += "; " + line.message;
    return out;
  });
  EXPECT_EQ(outcome, "nothing loaded; config file " + (dir / "settings.cfg").string() +
                         " could not be read (Permission denied), using default values");
}

// Having no folder at all ends in the same warning as a folder without either candidate.
TEST(ConfigFile, MissingFolderUsesDefaults) {
  orvix::log::Capture capture;
  EXPECT_EQ(load_config_file(std::nullopt), std::nullopt);
  EXPECT_EQ(capture.find("config file not found, using default values").size(), 1u);
}

}  // namespace
}  // namespace orvix::launcher::shell
