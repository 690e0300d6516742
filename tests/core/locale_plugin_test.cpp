// The locale plugin in an application: the first language from the saved file, the first-run
// flag, and the process-wide copy following the current language.
#include "src/core/locale_plugin.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "src/core/locale_store.hpp"
#include "tests/core/locale_test_env.hpp"

namespace orvix::launcher::core {
namespace {

// A saved code is matched without regard to case or surrounding white space. A missing, blank or
// unknown one falls back to English and leaves the first-run resource in place.
TEST(LocalePlugin, FirstLanguageComesFromTheSavedFile) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    Language expected;
    bool first_run;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, Language::English, true},
      {"code with spaces and a line break", " PT-br\n", Language::PortugueseBr, false},
      {"Japanese", "ja", Language::Japanese, false},
      {"unknown code", "de", Language::English, true},
      {"white space only", " \n", Language::English, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempConfigHome home;
    if (c.content) {
      std::filesystem::create_directories(home.folder());
      std::ofstream(home.file()) << *c.content;
    }
    // No case expects Dutch, so a plugin that failed to set the process-wide language would be
    // noticed.
    set_active_language(Language::Dutch);
    engine::App app;
    app.add_plugin(LocalePlugin{});
    // No frame has run yet: adding the plugin must be enough to set both the resource and the
    // process-wide copy.
    EXPECT_EQ(app.world().resource<CurrentLanguage>()->language, c.expected);
    EXPECT_EQ(app.world().has_resource<LanguageFirstRun>(), c.first_run);
    EXPECT_EQ(active_language(), c.expected);
    EXPECT_NE(installed_bundles(), nullptr);
  }
  // The active language outlives the application, so it is put back for the tests that follow in
  // this process.
  set_active_language(Language::English);
}

void switch_to_french(engine::SystemContext& ctx) {
  // The comparison keeps later frames from taking mutable access again once the language is
  // French.
  if (ctx.resource<CurrentLanguage>()->language != Language::French) ctx.resource_mut<CurrentLanguage>()->language = Language::French;
}

TEST(LocalePlugin, ProcessWideLanguageFollowsTheResource) {
  testing::TempConfigHome home;
  engine::App app;
  app.add_plugin(LocalePlugin{});
  app.update();
  EXPECT_EQ(active_language(), Language::English);
  // Written outside any system: the next frame's pre-update copies it.
  app.world().resource_mut<CurrentLanguage>()->language = Language::Japanese;
  app.update();
  EXPECT_EQ(active_language(), Language::Japanese);
  EXPECT_EQ(translate("common-cancel"), "キャンセル");
  app.add_systems(engine::stage::Update, switch_to_french);
  // Two frames are needed. The system writes during Update, after that frame's pre-update copy has
  // run, so the new language reaches the process-wide copy only in the second frame.
  app.update();
  app.update();
  EXPECT_EQ(active_language(), Language::French);
  set_active_language(Language::English);
}

}  // namespace
}  // namespace orvix::launcher::core
