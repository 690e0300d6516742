// The translation of message keys: languages and codes, fallbacks, warnings, arguments, the
// process-wide bundles and calls from several threads.
#include "src/locale/locale.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "orvix/engine/log.hpp"

namespace orvix::launcher::locale {
namespace {

// The log target that warnings about translations and catalogues must carry.
constexpr const char* k_target = "orvix_launcher::core::locale";

TEST(Language, CodesAndParsing) {
  const std::vector<std::pair<Language, std::string_view>> codes = {
      {Language::English, "en"}, {Language::PortugueseBr, "pt-BR"}, {Language::Spanish, "es"},
      {Language::French, "fr"},  {Language::Dutch, "nl"},           {Language::Japanese, "ja"}};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The numeric values run from 0 in this order. The catalogue sources are indexed in the same
    // order, so moving a language in the enum would pair it with another one's texts.
    EXPECT_EQ(static_cast<std::size_t>(codes[i].first), i);
    EXPECT_EQ(code(codes[i].first), codes[i].second);
    EXPECT_EQ(parse_language(codes[i].second), codes[i].first);
  }
  struct Case {
    std::string text;
    std::optional<Language> expected;
  };
  // Letter case is ignored and Unicode spaces are trimmed at both ends, so a tab, line ends and
  // U+3000 around "JA" do no harm. Spaces inside a code, an underscore in place of the hyphen and
  // invalid UTF-8 are refused.
  const std::vector<Case> cases = {
      {" PT-br\n", Language::PortugueseBr},
      {"pt-br", Language::PortugueseBr},
      {"\t\r\nJA \u3000", Language::Japanese},
      {"\u00a0fr\u2003", Language::French},
      {"de", std::nullopt},
      {"", std::nullopt},
      {" \n\u3000", std::nullopt},
      {"pt_BR", std::nullopt},
      {"e n", std::nullopt},
      {"en\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_language(c.text), c.expected);
  }
}

// A small set of catalogues where Japanese and French lack some keys.
CatalogueSources fixture_sources() {
  // The position decides the language: English, Brazilian Portuguese, Spanish, French, Dutch,
  // Japanese. An empty source is a valid catalogue without keys, so each lookup in it falls back
  // to English.
  return {"only-en = English only\nboth = Both\nwith-arg = Wait { $seconds } s\nen-arg = Hi { $name }\n",
          "",
          "",
          "with-arg = Attendez { $seconds } s\n",
          "",
          "both = 両方\nwith-arg = { $seconds } 秒\n"};
}

TEST(LocaleBundles, FallbacksWarningsAndArguments) {
  // These bundles are local to the test and do not touch the process-wide ones.
  const LocaleBundles bundles(fixture_sources());
  struct Case {
    const char* name;
    Language language;
    std::string key;
    base::Args args;
    std::string expected;
    std::string warning;  // empty: nothing logged
  };
  // A key is looked up in the language asked for, then in English, and is returned itself if
  // neither has it. Only that last step logs a missing translation. A formatting warning names the
  // catalogue that supplied the pattern: "en-arg" asked for in French is found in English, so the
  // warning says "(en)".
  const std::vector<Case> cases = {
      {"key of the current language", Language::Japanese, "both", {}, "両方", ""},
      {"silent fallback to English", Language::Japanese, "only-en", {}, "English only", ""},
      {"unknown key",
       Language::Japanese,
       "no-such-key",
       {},
       "no-such-key",
       "Missing translation: no-such-key"},
      {"argument inserted without isolation marks",
       Language::French,
       "with-arg",
       {{"seconds", std::int64_t{30}}},
       "Attendez 30 s",
       ""},
      {"missing argument",
       Language::English,
       "with-arg",
       {},
       "Wait {$seconds} s",
       "Translation errors in with-arg (en): Unknown variable: $seconds"},
      {"missing argument in the current language",
       Language::Japanese,
       "with-arg",
       {},
       "{$seconds} 秒",
       "Translation errors in with-arg (ja): Unknown variable: $seconds"},
      {"missing argument after a fallback names English",
       Language::French,
       "en-arg",
       {},
       "Hi {$name}",
       "Translation errors in en-arg (en): Unknown variable: $name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so that a line logged by an earlier one is not counted.
    orvix::log::Capture capture;
    const std::string out = bundles.translate(c.language, c.key, c.args);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(out.find("\u2068"), std::string::npos);
    EXPECT_EQ(out.find("\u2069"), std::string::npos);
    const auto lines = capture.lines();
    if (c.warning.empty()) {
      EXPECT_TRUE(lines.empty()) << capture.text();
    } else {
      ASSERT_EQ(lines.size(), 1u) << capture.text();
      EXPECT_EQ(lines[0].level, spdlog::level::warn);
      EXPECT_EQ(lines[0].target, k_target);
      EXPECT_EQ(lines[0].message, c.warning);
    }
  }
}

TEST(LocaleBundles, BrokenCatalogueIsReportedAndStillUsed) {
  CatalogueSources sources = fixture_sources();
  sources[4] = "a = een\nb = { -merk }\na = twee\nc = drie\n";
  // The reports are made while the bundles are built, so capturing has to start before that.
  orvix::log::Capture capture;
  const LocaleBundles bundles(sources);
  const auto warns = capture.at(spdlog::level::warn, k_target);
  ASSERT_EQ(warns.size(), 2u) << capture.text();
  // Syntax errors are reported before duplicated keys, and the two checks by index rely on that
  // order.
  EXPECT_TRUE(warns[0].message.starts_with("Invalid nl.ftl: line 2: ")) << warns[0].message;
  EXPECT_EQ(warns[1].message, "Duplicated keys in nl.ftl: a");
  EXPECT_EQ(bundles.translate(Language::Dutch, "a", {}), "een");
  EXPECT_EQ(bundles.translate(Language::Dutch, "c", {}), "drie");
}

TEST(Translate, BeforeTheCataloguesExistGivesTheKeySilently) {
  // In this style the death test runs the program again for its statement instead of only forking,
  // so the child does not inherit bundles that are already installed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: the bundles of this one may already be installed by another test.
  EXPECT_EXIT(
      {
        orvix::log::Capture capture;
        const bool ok = installed_bundles() == nullptr && translate("common-ok") == "common-ok" &&
                        translate("network-retrying", {{"seconds", std::int64_t{1}}}) == "network-retrying" &&
                        capture.lines().empty();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Translate, ProcessWideBundlesAreSetOnce) {
  // The result is not checked, because another test in the same process may have installed the
  // catalogues first.
  install_catalogues(embedded_catalogues());
  const LocaleBundles* first = installed_bundles();
  ASSERT_NE(first, nullptr);
  // A second installation is refused and the earlier bundles stay. Pointers to them that are
  // already in use therefore remain valid.
  EXPECT_FALSE(install_catalogues(fixture_sources()));
  EXPECT_EQ(installed_bundles(), first);

  // Set explicitly, since the English texts expected below depend on the process-wide language.
  set_active_language(Language::English);
  {
    orvix::log::Capture capture;
    EXPECT_EQ(translate("network-retrying", {{"seconds", std::int64_t{5}}}),
              "No connection to the server. Retrying in 5 s.");
    EXPECT_EQ(translate(base::Error("install-error-create",
                                    {{"path", std::string("/x")}, {"error", std::string("e")}})),
              "Failed to create /x: e");
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
  }
  {
    orvix::log::Capture capture;
    // Without arguments the text is still returned with its placeholder, and exactly one warning
    // names the variable.
    EXPECT_EQ(translate("network-retrying"), "No connection to the server. Retrying in {$seconds} s.");
    const auto warns = capture.at(spdlog::level::warn, k_target);
    ASSERT_EQ(warns.size(), 1u);
    EXPECT_EQ(warns[0].message, "Translation errors in network-retrying (en): Unknown variable: $seconds");
  }
  set_active_language(Language::French);
  EXPECT_EQ(active_language(), Language::French);
  // The short form must agree with a direct lookup in the current language.
  EXPECT_EQ(translate("common-ok"), installed_bundles()->translate(Language::French, "common-ok", {}));
  set_active_language(Language::English);
}

// A message among a message's arguments is translated in the language asked for, at any depth;
// a plain text is the same in every language; messages whose English texts are equal stay
// apart wherever their catalogues word them apart.
TEST(Translate, NestedMessagesAndPlainTextsFollowTheLanguageAskedFor) {
  install_catalogues(embedded_catalogues());
  // Three levels: the lost connection is the error of the failed download, which in turn is the
  // error of the failed extraction.
  const base::Error lost("install-error-connection-lost", {base::arg("error", "reset")});
  const base::Error download("install-error-download", {base::Arg{"error", base::nested(lost)}});
  const base::Error twice("install-error-extract",
                          {base::arg("path", "/g"), base::Arg{"error", base::nested(download)}});
  // In English both give "Failed to create /g/a: b: c": one has the path "/g/a: b" and the error
  // "c", the other the path "/g/a" and the error "b: c". The split between path and error cannot
  // be seen in that text.
  const base::Error a("install-error-create", {base::arg("path", "/g/a: b"), base::arg("error", "c")});
  const base::Error b("install-error-create", {base::arg("path", "/g/a"), base::arg("error", "b: c")});
  EXPECT_EQ(translate_in(Language::English, a), translate_in(Language::English, b));
  EXPECT_EQ(translate_in(Language::English, download),
            "Download failed: Connection lost during the download: reset");
  for (const Language l : k_languages) {
    SCOPED_TRACE(code(l));
    orvix::log::Capture capture;
    const std::string inner = translate_in(l, lost);
    // The expected text is built by hand from the inside out: the inner message is translated
    // first and then passed on as ordinary text. A nested message has to give the same result in
    // each language.
    const std::string outer = translate_in(l, "install-error-download", {base::arg("error", inner)});
    EXPECT_EQ(translate_in(l, download), outer);
    EXPECT_EQ(translate_in(l, twice),
              translate_in(l, "install-error-extract", {base::arg("path", "/g"), base::arg("error", outer)}));
    EXPECT_EQ(translate_in(l, base::Error::plain("Connection reset by peer")), "Connection reset by peer");
    EXPECT_EQ(translate_in(l, a), translate_in(l, "install-error-create",
                                               {base::arg("path", "/g/a: b"), base::arg("error", "c")}));
    // These two catalogues word the message so that the path and the error can be told apart, so
    // the two errors must differ here. A comparison by English text alone would have merged them.
    if (l == Language::French || l == Language::Japanese) {
      EXPECT_NE(translate_in(l, a), translate_in(l, b));
    }
    // Translating nested messages must not report them as missing or unknown arguments.
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
  }
  set_active_language(Language::Spanish);
  // The form without a language uses the active one, for nested messages as well.
  EXPECT_EQ(translate(download), translate_in(Language::Spanish, download));
  set_active_language(Language::English);
}

TEST(Translate, WorkerThreadsDuringLanguageSwitches) {
  install_catalogues(embedded_catalogues());
  // Holds the text of each language with the same argument. It is filled before the threads start
  // and only read afterwards, so they can share it without a lock. A text outside the set would be
  // a mixture or a failed lookup.
  std::set<std::string> allowed;
  for (const Language l : k_languages)
    allowed.insert(installed_bundles()->translate(l, "network-retrying", {{"seconds", std::int64_t{3}}}));

  std::atomic<bool> stop{false};
  // Workers count wrong texts in an atomic, and the main thread checks the total once they are
  // done.
  std::atomic<int> bad{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      // Each worker ends after 2000 translations or as soon as the main thread has finished
      // switching, whichever comes first.
      for (int i = 0; i < 2000 && !stop.load(); ++i) {
        const std::string s = translate_with_args("network-retrying", {{"seconds", std::int64_t{3}}});
        if (!allowed.contains(s)) bad.fetch_add(1);
      }
    });
  }
  // The index wraps around the language list, so the language changes at each step while the
  // workers translate.
  for (int i = 0; i < 3000; ++i)
    set_active_language(k_languages[static_cast<std::size_t>(i) % k_language_count]);
  stop = true;
  // The workers hold references to locals of this test, so they have to end before those go away
  // and before the count is read.
  for (auto& w : workers) w.join();
  set_active_language(Language::English);
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace orvix::launcher::locale
