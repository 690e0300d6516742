// Pictures of the screen's own states in the six languages, for a person to look at: written
// to the folder named by ORVIX_SCREEN_SHOTS (skipped without it), "<state>-<language>.png".
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "screen_app.hpp"

namespace orvix::launcher::ui::login {
namespace {

namespace gs = games::game_status;
using testing::ScreenApp;

// Builds a new app for each pair of state and language, puts the state into its world, lets it
// settle over several frames and saves the result as a PNG. No picture is compared with a
// reference; the assertion is that the file was written. Most states are set through the library
// entry of one game, others through the pointer position or a session present from the start.
TEST(ScreenShots, EveryStateInEveryLanguage) {
  const char* folder = std::getenv("ORVIX_SCREEN_SHOTS");
  if (!folder) GTEST_SKIP() << "set ORVIX_SCREEN_SHOTS to a folder";
  struct State {
    const char* name;
    std::function<void(ScreenApp&)> set;
    // Handled apart from `set`, because the session has to be inserted while the app is being
    // built and `set` runs after the first frame.
    bool saved_nickname = false;
  };
  // Returns a setter that holds its own copy of the status; the table entries call it at once with
  // their app.
  const auto status = [](games::GameStatus st) {
    return [st](ScreenApp& s) { games::game_entry_mut(s.library(), games::GameId::Vantorel).status = st; };
  };
  const std::vector<State> states = {
      {"checking", [](ScreenApp&) {}},
      {"quick-access", [](ScreenApp&) {}, true},
      {"not-installed",
       [&](ScreenApp& s) {
         status(gs::NotInstalled{})(s);
         games::Release r;
         r.version = "1.4.2";
         // 1342177280 bytes is exactly 1.25 GiB.
         r.size = 1342177280;
         games::game_entry_mut(s.library(), games::GameId::Vantorel).remote = r;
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
         games::game_entry_mut(s.library(), games::GameId::Vantorel).maintenance = true;
         s.w->move(1175, 627);
       }},
      {"failed", [&](ScreenApp& s) { status(gs::Failed{core::translate("game-action-retry")})(s); }},
      {"launcher-update", [&](ScreenApp& s) { status(gs::LauncherUpdateRequired{})(s); }},
      {"window-button-hover", [](ScreenApp& s) { s.w->move(1257, 16); }},
  };
  for (const State& st : states) {
    for (core::Language language : core::k_languages) {
      SCOPED_TRACE(std::string(st.name) + "-" + std::string(core::code(language)));
      ScreenApp s([&](engine::App& app) {
        if (st.saved_nickname) {
          SessionData session;
          session.nickname = "Ada_Lovelace";
          app.insert_resource(std::move(session));
        }
      });
      s.world().resource_mut<core::CurrentLanguage>()->language = language;
      // The language gets a frame of its own before the state is set: the "failed" state
      // translates its text inside `set`, which needs the language in place by then.
      s.frame();
      st.set(s);
      for (int i = 0; i < 4; ++i) s.frame();
      // Assets may still be loading after the four frames. Waiting for them and then running two
      // more lets the saved picture include them.
      s.world().resource_ref<engine::ui::UiAssets>().wait_all();
      s.frame();
      s.frame();
      const std::string path = std::string(folder) + "/" + st.name + "-" + std::string(core::code(language)) + ".png";
      ASSERT_TRUE(s.w->backend->save_png(path)) << path;
      // The active language is set outside the app's world, so it would otherwise outlast this
      // app.
      core::set_active_language(core::Language::English);
    }
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::login
