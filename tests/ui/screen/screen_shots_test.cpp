// The screen's own states in the six languages: no text leaves its parent's box, and, for a
// person to look at, pictures written to the folder named by ORVIX_SCREEN_SHOTS, named
// "<state>-<language>.png".
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "screen_app.hpp"

namespace orvix::launcher::ui::screen {
namespace {

namespace gs = library::game_status;
namespace eui = engine::ui;
using testing::ScreenApp;

// Each pair of state and language gets its own app, so nothing set for one pair carries into the
// next. The box checks run whether or not pictures are asked for.
TEST(ScreenStates, TextsStayInTheirBoxesInEveryLanguage) {
  const char* folder = std::getenv("ORVIX_SCREEN_SHOTS");
  struct State {
    const char* name;
    std::function<void(ScreenApp&)> set;
    // A separate flag because the session has to be in the world before the first frame, while
    // `set` runs only after one.
    bool saved_nickname = false;
  };
  // Returns a setter to be run later on an app; it captures the status by value, since the
  // parameter is gone by then.
  const auto status = [](library::GameStatus st) {
    return
        [st](ScreenApp& s) { library::game_entry_mut(s.library(), packages::GameId::Vantorel).status = st; };
  };
  const std::vector<State> states = {
      {"checking", [](ScreenApp&) {}},
      {"quick-access", [](ScreenApp&) {}, true},
      {"not-installed",
       [&](ScreenApp& s) {
         status(gs::NotInstalled{})(s);
         packages::Release r;
         r.version = "1.4.2";
         // 1.25 GiB: 1.25 * 1073741824 bytes.
         r.size = 1342177280;
         library::game_entry_mut(s.library(), packages::GameId::Vantorel).remote = r;
         s.library().bundle_version = "2024.11";
       }},
      {"downloading", [&](ScreenApp& s) { status(gs::Downloading{0.425F})(s); }},
      {"installed-signed-out-hover",
       [&](ScreenApp& s) {
         status(gs::Installed{})(s);
         s.w->move(1175, 627);
       }},
      {"maintenance-hover",
       [&](ScreenApp& s) {
         status(gs::Installed{})(s);
         library::game_entry_mut(s.library(), packages::GameId::Vantorel).maintenance = true;
         s.w->move(1175, 627);
       }},
      {"failed", [&](ScreenApp& s) { status(gs::Failed{locale::translate("game-action-retry")})(s); }},
      {"launcher-update", [&](ScreenApp& s) { status(gs::LauncherUpdateRequired{})(s); }},
      {"window-button-hover", [](ScreenApp& s) { s.w->move(1257, 16); }},
  };
  for (const State& st : states) {
    for (locale::Language language : locale::k_languages) {
      SCOPED_TRACE(std::string(st.name) + "-" + std::string(locale::code(language)));
      ScreenApp s([&](engine::App& app) {
        if (st.saved_nickname) {
          library::SessionData session;
          session.nickname = "Ada_Lovelace";
          app.insert_resource(std::move(session));
        }
      });
      // The language goes in and one frame runs before `set`, because the "failed" state
      // translates its text inside `set`.
      s.world().resource_mut<locale::CurrentLanguage>()->language = language;
      s.frame();
      st.set(s);
      for (int i = 0; i < 4; ++i) s.frame();
      // Glyphs or images still loading could change the layout, so loading is waited for and two
      // more frames run before any box is measured.
      s.world().resource_ref<engine::ui::UiAssets>().wait_all();
      s.frame();
      s.frame();
      for (auto [e, text, computed] : engine::Query<const eui::Text, const eui::ComputedNode>(s.world(), 0)) {
        const auto parent = s.world().parent(e);
        // Hidden texts, texts without a parent and those whose first span is empty are skipped;
        // later spans are not looked at.
        if (!computed.visible || text.spans.empty() || text.spans[0].text.view().empty() || !parent) continue;
        const testing::Box inner = s.box(e);
        const testing::Box outer = s.box(*parent);
        // Half a pixel of slack on each side absorbs rounding: with the parent's left edge at 100,
        // a text starting at 99.6 passes and one at 99.4 fails.
        EXPECT_TRUE(inner.left >= outer.left - 0.5F && inner.right <= outer.right + 0.5F &&
                    inner.top >= outer.top - 0.5F && inner.bottom <= outer.bottom + 0.5F)
            << '"' << text.spans[0].text.view() << "\" leaves its box";
      }
      if (!folder) continue;
      const std::string path =
          std::string(folder) + "/" + st.name + "-" + std::string(locale::code(language)) + ".png";
      // A picture that can't be written ends the whole test, whereas a text outside its box is
      // recorded and the loop goes on.
      ASSERT_TRUE(s.w->backend->save_png(path)) << path;
      locale::set_active_language(locale::Language::English);
    }
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
