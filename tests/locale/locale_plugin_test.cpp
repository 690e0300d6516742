// The locale plugin in an application: the first language from the saved file, the first-run
// flag, and the process-wide copy following the current language.
#include "src/locale/locale_plugin.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "orvix/engine/log.hpp"
#include "orvix/engine/ui/text.hpp"
#include "src/locale/locale_cjk.hpp"

#include "src/locale/locale_store.hpp"
#include "tests/locale/locale_test_env.hpp"
#include "build_paths.hpp"
#include "ci_gate.hpp"

namespace orvix::launcher::locale {
namespace {

TEST(LocalePlugin, FirstLanguageComesFromTheSavedFile) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    Language expected;
    bool first_run;
  };
  // A file that names no known language counts as a first run, just as a missing file does, and
  // the language is then English.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, Language::English, true},
      {"code with spaces and a line break", " PT-br\n", Language::PortugueseBr, false},
      {"Japanese", "ja", Language::Japanese, false},
      {"unknown code", "de", Language::English, true},
      {"white space only", " \n", Language::English, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The configuration folder has to be in place before the plugin is added, because the plugin
    // reads the saved language at that moment.
    testing::TempConfigHome home;
    if (c.content) {
      std::filesystem::create_directories(home.folder());
      std::ofstream(home.file()) << *c.content;
    }
    // No case expects Dutch, so the check of the active language below can pass only if the plugin
    // has set it.
    set_active_language(Language::Dutch);
    engine::App app;
    app.add_plugin(LocalePlugin{});
    // No frame has run yet: the resource, the first-run flag and the process-wide copy must be
    // ready as soon as the plugin is added.
    EXPECT_EQ(app.world().resource<CurrentLanguage>()->language, c.expected);
    EXPECT_EQ(app.world().has_resource<LanguageFirstRun>(), c.first_run);
    EXPECT_EQ(active_language(), c.expected);
    EXPECT_NE(installed_bundles(), nullptr);
  }
  // The active language belongs to the whole process, so it is put back for the tests that run
  // after this one.
  set_active_language(Language::English);
}

void switch_to_french(engine::SystemContext& ctx) {
  // The resource is written only while the language differs, so the second frame only reads it.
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
  // The system writes during Update. A second frame gives the pre-update copy a chance to run
  // after that write, so the check does not depend on the copy happening in the same frame.
  app.update();
  app.update();
  EXPECT_EQ(active_language(), Language::French);
  set_active_language(Language::English);
}

// A headless application with the locale plugin, three bound labels in Montserrat and a system
// that switches to the language a test asks for during Update.
struct LabelApp {
  // Declared before the application, so the temporary configuration is set up first and outlives
  // it. The constructor adds the plugin, which reads the saved language from there.
  testing::TempConfigHome home;
  engine::App app;
  engine::ui::FontHandle latin;
  std::vector<engine::Entity> labels;
  // A system here is a plain function without captures, so the request reaches it through a static
  // member. All instances share it.
  static inline std::optional<Language> s_request;

  static void request_language(engine::SystemContext& ctx) {
    if (!s_request) return;
    ctx.resource_mut<CurrentLanguage>()->language = *s_request;
    // A request is used once. Without the reset, later frames in the same update path would write
    // the language again.
    s_request.reset();
  }

  explicit LabelApp(std::optional<CjkFont> cjk = std::nullopt) {
    // A font resource given by the test goes in before the plugin is added, so the plugin works
    // with that one from the start.
    if (cjk) app.insert_resource(std::move(*cjk));
    app.insert_resource(engine::ui::UiAssets{});
    app.add_plugin(LocalePlugin{});
    app.add_systems(engine::stage::Update, request_language);
    auto& assets = app.world().resource_ref<engine::ui::UiAssets>();
    latin = assets.load_font(orvix::testing::source_dir() / "assets/fonts/Montserrat/static/Montserrat-Regular.ttf");
    // The font has to be loaded before the labels use its handle.
    assets.wait_all();
    for (const char* key : {"common-ok", "common-cancel", "login-email-label"}) labels.push_back(spawn_label(key));
  }
  engine::Entity spawn_label(std::string key) {
    // The text starts empty, so whatever a label shows later was put there by the translation of
    // its key.
    return app.world().spawn(Tr{std::move(key)}, engine::ui::Text::plain("", latin, 16, engine::ui::Color::white()));
  }
  void frame(std::optional<Language> language = std::nullopt) {
    // Set before the update so that the system sees it in this very frame. A call without a
    // language also clears an earlier request.
    s_request = language;
    app.update();
  }
  // Reads the first span only; a text without spans makes at() throw.
  std::string text(engine::Entity e) { return std::string(app.world().get<engine::ui::Text>(e)->spans.at(0).text.view()); }
  engine::ui::FontHandle font(engine::Entity e) { return app.world().get<engine::ui::Text>(e)->spans.at(0).font; }
  const LocaleBundles& bundles() { return *installed_bundles(); }
};

TEST(TranslatedLabels, FollowALanguageChangeInTheSameFrame) {
  LabelApp t;
  t.frame();
  EXPECT_EQ(t.text(t.labels[0]), "OK");
  EXPECT_EQ(t.text(t.labels[1]), "Cancel");
  t.frame(Language::French);
  // The expected text comes straight from the bundles with the key each label carries, so the
  // labels are compared with the catalogue and not with each other.
  for (const auto e : t.labels)
    EXPECT_EQ(t.text(e), t.bundles().translate(Language::French, t.app.world().get<Tr>(e)->key, {}));
  EXPECT_EQ(t.text(t.labels[1]), "Annuler");
  EXPECT_EQ(active_language(), Language::French);
  set_active_language(Language::English);
}

TEST(TranslatedLabels, ANewOrChangedKeyRetranslatesOnlyThatLabel) {
  LabelApp t;
  t.frame();
  // The marker replaces every translation. A label that still shows it after the next frame was
  // not translated again, even though the write itself changed its text.
  for (const auto e : t.labels) t.app.world().get_mut<engine::ui::Text>(e)->spans[0].text = "stale";
  // Only the second label gets another key, and one new label is spawned. These two must be
  // translated, while the first and third keep the marker.
  t.app.world().get_mut<Tr>(t.labels[1])->key = "dialog-error";
  const auto late = t.spawn_label("common-ok");
  t.frame();
  EXPECT_EQ(t.text(t.labels[0]), "stale");
  EXPECT_EQ(t.text(t.labels[1]), "Error");
  EXPECT_EQ(t.text(t.labels[2]), "stale");
  EXPECT_EQ(t.text(late), "OK");
}

TEST(CjkFontSwitch, JapaneseSwitchesEveryTextAndBackWithoutASecondSearch) {
  if (!std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"))
    ORVIX_SKIP_FOR_MISSING("fonts-noto-cjk is not installed");
  // A candidate before the real font that is not a font: its warning shows each search.
  testing::TempConfigHome windir;
  std::filesystem::create_directories(windir.root() / "Fonts");
  std::ofstream(windir.root() / "Fonts" / "YuGothM.ttc") << "not a font";
  testing::ScopedEnv env("WINDIR", windir.root().string());

  LabelApp t;
  // KeepFont takes a text out of the font switch: it must still use the Latin face while Japanese
  // is current.
  const auto kept = t.app.world().spawn(KeepFont{}, engine::ui::Text::plain("x", t.latin, 16, engine::ui::Color::white()));
  // A text of two faces, as the close prompt's help: a bound label in bold, then regular text.
  auto& assets = t.app.world().resource_ref<engine::ui::UiAssets>();
  const auto bold = assets.load_font(orvix::testing::source_dir() /
                                     "assets/fonts/Montserrat/static/Montserrat-SemiBold.ttf");
  assets.wait_all();
  auto two_faces = engine::ui::Text::plain("", bold, 16, engine::ui::Color::white());
  two_faces.spans.push_back(engine::ui::TextSpan{" help", t.latin, 16, engine::ui::Color::white()});
  const auto help = t.app.world().spawn(Tr{"common-ok"}, std::move(two_faces));
  const auto span_fonts = [&](engine::Entity e) {
    std::vector<engine::ui::FontHandle> fonts;
    for (const auto& span : t.app.world().get<engine::ui::Text>(e)->spans) fonts.push_back(span.font);
    return fonts;
  };
  t.frame();
  // Capturing starts after the first English frame, so the one warning found below belongs to a
  // search made by the switch to Japanese.
  orvix::log::Capture capture;
  t.frame(Language::Japanese);
  EXPECT_EQ(capture.find("Invalid CJK font").size(), 1u) << capture.text();
  // This is a copy of the handle, kept to compare with the resource after the second switch.
  const auto cjk = t.app.world().resource<CjkFont>()->handle;
  ASSERT_TRUE(cjk.has_value());
  for (const auto e : t.labels) {
    EXPECT_EQ(t.font(e), *cjk);
    ASSERT_NE(t.app.world().get<LatinFont>(e), nullptr);
    // The replaced fonts are stored on the entity, one for each span, and are what the way back
    // relies on.
    EXPECT_EQ(t.app.world().get<LatinFont>(e)->fonts, std::vector{t.latin});
  }
  EXPECT_EQ(span_fonts(help), (std::vector{*cjk, *cjk}));
  ASSERT_NE(t.app.world().get<LatinFont>(help), nullptr);
  // Both spans now show the same CJK font, but the stored list keeps bold first and regular
  // second, in span order.
  EXPECT_EQ(t.app.world().get<LatinFont>(help)->fonts, (std::vector{bold, t.latin}));
  EXPECT_EQ(t.text(t.labels[1]), "キャンセル");
  EXPECT_EQ(t.font(kept), t.latin);

  // A text spawned while Japanese is current gets the font in the same frame.
  const auto late = t.spawn_label("common-ok");
  t.frame();
  EXPECT_EQ(t.font(late), *cjk);

  t.frame(Language::English);
  for (const auto e : t.labels) {
    EXPECT_EQ(t.font(e), t.latin);
    // The stored fonts are removed once they are restored. If they stayed, an entity would look as
    // if it were still switched.
    EXPECT_EQ(t.app.world().get<LatinFont>(e), nullptr);
  }
  // This label was spawned under Japanese, yet it also returns to the Latin font it was created
  // with.
  EXPECT_EQ(t.font(late), t.latin);
  // Each span gets its own face back, not the first span's.
  EXPECT_EQ(span_fonts(help), (std::vector{bold, t.latin}));

  capture.clear();
  t.frame(Language::Japanese);
  // Both the warning for a refused font and the one for no font found contain "CJK", so an empty
  // result means that the second switch searched nothing.
  EXPECT_TRUE(capture.find("CJK").empty()) << capture.text();
  EXPECT_EQ(t.font(t.labels[0]), *cjk);
  EXPECT_EQ(t.app.world().resource<CjkFont>()->handle, cjk);
  set_active_language(Language::English);
}

TEST(CjkFontSwitch, WithoutACjkFontNothingChanges) {
  // The resource holds no font handle, so the switch has none to apply even on a machine where a
  // CJK font is installed.
  LabelApp t(CjkFont{std::nullopt, true});
  t.frame(Language::Japanese);
  for (const auto e : t.labels) {
    EXPECT_EQ(t.font(e), t.latin);
    // Without a replacement nothing may be stored either, since there is no font to give back.
    EXPECT_EQ(t.app.world().get<LatinFont>(e), nullptr);
  }
  set_active_language(Language::English);
}

}  // namespace
}  // namespace orvix::launcher::locale
