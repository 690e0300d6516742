// Pictures of every sign-in form and dialog state in the six languages, written as PNG files
// into the folder that ORVIX_SCREENSHOT_DIR names (skipped without it): artefacts to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "https_service.hpp"
#include "login_app.hpp"
#include "src/ui/signin/code_entry.hpp"
#include "src/library/pending_ban_modal.hpp"
#include "src/ui/signin/terms_dialog.hpp"

namespace orvix::launcher::ui::signin::testing {

// The whole-plugin app and its helpers.
using namespace ui::testing;
namespace {

using shell::LoginState;

// Puts the title between quotes without escaping, so it must hold no quote or backslash. Both
// documents get the same three sections and differ only in the title.
std::string legal(const std::string& title) {
  return R"({"version":1,"title":")" + title +
         R"(","sections":[{"heading":"Scope","paragraphs":["These terms govern the use of the launcher and the game.","Read them before you create an account."]},{"heading":"Accounts","paragraphs":["One account per person. Keep your password to yourself."]},{"heading":"Conduct","paragraphs":["Be kind to other players. Cheating, spam and hateful names lead to penalties."]}]})";
}

// The name ends the file name after the language code. The step runs on a started app and also
// gets the service, so it can change an answer before the app asks for it.
struct Shot {
  const char* name;
  std::function<void(ui::testing::LoginApp&, orvix::testing::HttpsService&)> prepare;
};

void open_terms(ui::testing::LoginApp& app) {
  engine::Commands commands(app.world());
  spawn_terms_dialog(commands, app.ui->theme());
  commands.apply();
  // The legal texts arrive while frames run, so this polls for up to 1000 rounds of 5 ms, about
  // five seconds plus the frames. Running out of rounds is no failure: the picture then shows the
  // dialog still unfilled.
  for (int i = 0; i < 1000 && app.all<ui::screen::TermsBodyFilled>().empty(); ++i) {
    app.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  app.frames(3);
}

TEST(LoginFormsScreenshots, EveryStateInEveryLanguage) {
  const char* dir = std::getenv("ORVIX_SCREENSHOT_DIR");
  // The skip macro returns from the test, so below this line the pointer is not null.
  if (!dir) GTEST_SKIP() << "ORVIX_SCREENSHOT_DIR not set";
  std::filesystem::create_directories(dir);
  const std::vector<Shot> shots = {
      {"email-form", [](ui::testing::LoginApp&, auto&) {}},
      {"email-register-mode", [](ui::testing::LoginApp& app, auto&) { app.form().register_mode = true; }},
      {"email-tooltip",
       [](ui::testing::LoginApp& app, auto&) {
         app.form().validation_message = locale::translate("login-email-invalid");
       }},
      {"code-form",
       [](ui::testing::LoginApp& app, auto&) {
         app.go(LoginState::AwaitingCode);
         app.click(code_cells(app.world()).front().entity);
         app.ui->type("4k7");
         app.frame(5.0);
       }},
      {"code-form-loading",
       [](ui::testing::LoginApp& app, auto&) {
         app.go(LoginState::AwaitingCode);
         app.form().loading = true;
         // 61 seconds take the clock past the resend cooldown, so the picture has the loading look
         // without the cooldown's countdown.
         app.frame(61.0);
       }},
      {"create-password", [](ui::testing::LoginApp& app, auto&) { app.go(LoginState::CreatePassword); }},
      {"reset-password", [](ui::testing::LoginApp& app, auto&) { app.go(LoginState::ResetPassword); }},
      {"account-panel",
       [](ui::testing::LoginApp& app, auto&) {
         auto& session = app.world().resource_ref<library::SessionData>();
         session.nickname = "Ayla";
         session.public_id = 4217;
         // The token has to be there before the state changes, because a session that is not
         // blocked falls back to the e-mail form without one.
         session.refresh_token = SecretString("t");
         app.go(LoginState::LoggedIn);
       }},
      {"terms-filled", [](ui::testing::LoginApp& app, auto&) { open_terms(app); }},
      {"terms-failed",
       [](ui::testing::LoginApp& app, orvix::testing::HttpsService& service) {
         // Set before the dialog opens, since opening it is what leads to the fetch.
         service.behave("/v1/legal/vantorel/terms", orvix::testing::PathBehaviour{500});
         open_terms(app);
       }},
      {"penalty-dialog",
       [](ui::testing::LoginApp& app, auto&) {
         session::BanNotice notice{"Bp", {}};
         // The first penalty has both texts and no last value, the second no texts but a last
         // value, so each optional field is drawn filled as well as absent.
         notice.penalties.push_back({"H", "Speed hack in ranked games", "Replay 4411", 1700000000, std::nullopt});
         notice.penalties.push_back({"S", std::nullopt, std::nullopt, 1690000000, 1800000000});
         app.world().insert_resource(library::PendingBanModal{notice});
       }},
      {"review-dialog",
       [](ui::testing::LoginApp& app, auto&) {
         app.world().insert_resource(library::PendingBanModal{session::BanNotice{"A", {}}});
       }},
  };
  for (locale::Language language : locale::k_languages) {
    for (const auto& shot : shots) {
      SCOPED_TRACE(std::string(locale::code(language)) + " " + shot.name);
      // Every picture gets its own service and app, so a failing answer, a session or an open
      // dialog does not reach the next one. The service is declared first and is therefore
      // destroyed after the app that calls it.
      orvix::testing::HttpsService service;
      service.put("/v1/legal/vantorel/terms", legal("Terms of Use"));
      service.put("/v1/legal/vantorel/privacy", legal("Privacy Policy"));
      ui::testing::LoginApp app(language);
      app.world().resource_ref<shell::LauncherConfig>().api_base_url = service.base_url();
      app.frames(2);
      shot.prepare(app, service);
      app.frames(3);
      const auto path =
          std::filesystem::path(dir) / (std::string(locale::code(language)) + "-" + shot.name + ".png");
      // A failed save is recorded with the language and shot from the trace, and the remaining
      // pictures are still made.
      EXPECT_TRUE(app.ui->backend->save_png(path.string()).has_value());
    }
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::signin::testing
