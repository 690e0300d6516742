// A language chosen while the screen is open reaches every text: each state of the screen is
// shown in one language, switched to another (through the first-run picker, the title bar's
// picker, or by a system writing the language after the frame's synchronisation, as any later
// writer would), and its pixels must then equal those of the same state started in the target
// language. Only what a clock changes (the code's countdown, a caret) is masked.
//
// The game panel is compared in the frame of the change too: its texts follow in that frame.
//
// ORVIX_SWITCH_SHOTS=DIR writes "<row>-switched.png", "<row>-change.png" (the frame of the
// change) and "<row>-started.png" for a person to look at.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "https_service.hpp"
#include "login_app.hpp"
#include "src/base/result.hpp"
#include "src/library/pending_ban_modal.hpp"
#include "src/locale/locale_store.hpp"
#include "src/net/answers.hpp"
#include "src/net/network_types.hpp"
#include "src/packages/game_task.hpp"
#include "src/ui/screen/close_prompt.hpp"
#include "src/ui/screen/dialogs.hpp"
#include "src/ui/screen/language_picker.hpp"
#include "src/ui/signin/terms_dialog.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::signin::testing {

using namespace ui::testing;
namespace {

using locale::Language;
using shell::LoginState;
namespace eui = engine::ui;

/// A language for the test's own writer to put into `CurrentLanguage`.
struct PendingSwitch {
  std::optional<Language> to;
};

/// PreUpdate, after the synchronisation: writes the pending language, as a system of the frame
/// does, so that everything after it in the frame meets the process-wide copy of the language
/// before.
void write_pending_language(engine::SystemContext& ctx) {
  auto pending = ctx.resource_mut<PendingSwitch>();
  if (!pending || !pending.get().to) return;
  const Language to = *pending.get().to;
  pending.bypass_change_detection().to.reset();
  ctx.resource_mut<locale::CurrentLanguage>()->language = to;
}

void add_writer(engine::App& app) {
  app.insert_resource(PendingSwitch{});
  app.add_systems(engine::stage::PreUpdate,
                  ORVIX_SYSTEM(write_pending_language).after(locale::sync_active_language));
}

/// Legal documents whose title names the language they were asked in, so that texts of the
/// wrong language show.
std::string one_section_terms(const std::string& title) {
  return R"({"version":1,"title":")" + title +
         R"(","sections":[{"heading":"Scope","paragraphs":["These terms govern the use of the launcher."]}]})";
}

void serve_legal(orvix::testing::HttpsService& service) {
  for (Language l : locale::k_languages) {
    const std::string code = legal_language_code(l);
    service.put("/v1/legal/vantorel/terms." + code, one_section_terms("Terms " + code));
    service.put("/v1/legal/vantorel/privacy." + code, one_section_terms("Privacy " + code));
  }
}

/// Runs frames (with a short real pause each, for worker threads) until `done`, at most 2000.
void frames_until(LoginApp& app, const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    app.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

/// The library once the manifest fetch has answered: its failure text is made on a worker
/// thread, in the language of the moment. Unless `keep_failure`, the game is then offered for
/// download.
void settle_library(LoginApp& app, bool keep_failure) {
  frames_until(app, [&] {
    const auto& entry =
        library::game_entry(*app.world().resource<library::GameLibrary>(), packages::GameId::Vantorel);
    return entry.status.has_value() && !std::holds_alternative<library::game_status::Checking>(*entry.status);
  });
  if (keep_failure) return;
  auto& library = app.world().resource_mut<library::GameLibrary>().write();
  library.manifest_error.reset();
  auto& entry = library::game_entry_mut(library, packages::GameId::Vantorel);
  packages::Release release;
  release.version = "1.4.2";
  release.size = 1342177280;
  entry.remote = release;
  entry.status = library::game_status::NotInstalled{};
}

/// The e-mail field's text as typing leaves it.
void type_email(LoginApp& app, const char* email) {
  app.world().get_mut<widgets::TextInput>(app.one<ui::screen::EmailInput>())->text.assign(email);
}

void sign_in(LoginApp& app) {
  auto& session = app.world().resource_ref<library::SessionData>();
  session.nickname = "Ayla";
  session.public_id = 4217;
  session.refresh_token = SecretString("t");
  app.go(LoginState::LoggedIn);
}

std::vector<net::PenaltyRow> penalty_rows() {
  return {net::format_penalty_dates("H", std::string("Speed hack in ranked games"),
                                    std::string("Replay 4411"), 1700000000, std::nullopt),
          net::format_penalty_dates("S", std::nullopt, std::nullopt, 1690000000, 1800000000),
          net::format_penalty_dates("Q", std::nullopt, std::nullopt, 1680000000, 1690000000)};
}

enum class Via { FirstRunPicker, TitleBar, Writer };

struct State {
  const char* name;
  /// Builds the state in the running screen; `service` serves the legal texts.
  std::function<void(LoginApp&, orvix::testing::HttpsService&)> enter;
  /// Present from the start (a saved session, a ban notice): put in place before the first frame.
  std::function<void(engine::World&)> at_start;
  /// The manifest fetch's failure stays on the panel.
  bool manifest_failure = false;
};

/// A worker's report, as a worker sends it: a failure is a message, translated where it is shown.
void report(LoginApp& app, packages::GameTask task) {
  ASSERT_TRUE(app.world().resource_ref<packages::GameTasks>().sender.send(std::move(task)));
  app.frames(2);
}

struct Row {
  State state;
  Language from;
  Language to;
  Via via;
};

/// The rectangles a clock changes: the code's countdown and any caret.
std::vector<SDL_Rect> clock_rects(LoginApp& app) {
  std::vector<SDL_Rect> out;
  auto add = [&](engine::Entity e) {
    const auto* c = app.world().get<eui::ComputedNode>(e);
    if (!c) return;
    out.push_back(SDL_Rect{static_cast<int>(c->centre_x - c->width / 2) - 1,
                           static_cast<int>(c->centre_y - c->height / 2) - 1, static_cast<int>(c->width) + 3,
                           static_cast<int>(c->height) + 3});
  };
  for (engine::Entity e : app.all<ui::screen::CodeTimerMarker>()) add(e);
  for (engine::Entity e : app.all<widgets::InputCursorBar>()) add(e);
  for (engine::Entity e : app.all<ui::screen::CodeDigitCursor>()) add(e);
  return out;
}

/// The rectangles of the game panel: its action button, status chip and version chip.
std::vector<SDL_Rect> panel_rects(LoginApp& app) {
  std::vector<SDL_Rect> out;
  auto add = [&](engine::Entity e) {
    const auto* c = app.world().get<eui::ComputedNode>(e);
    if (!c) return;
    out.push_back(SDL_Rect{static_cast<int>(c->centre_x - c->width / 2),
                           static_cast<int>(c->centre_y - c->height / 2), static_cast<int>(c->width),
                           static_cast<int>(c->height)});
  };
  for (engine::Entity e : app.all<ui::screen::GameActionButton>()) add(e);
  for (engine::Entity e : app.all<ui::screen::GameStatusChip>()) add(e);
  for (engine::Entity e : app.all<ui::screen::BundleVersionChip>()) add(e);
  return out;
}

/// Pixels that differ outside the masks, with the box around them.
struct Difference {
  long pixels = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

/// Pixels that differ within `within` (everywhere when empty) and outside the masks.
Difference compare(SDL_Surface* a, SDL_Surface* b, const std::vector<SDL_Rect>& masks,
                   const std::vector<SDL_Rect>& within = {}) {
  const auto inside = [](const std::vector<SDL_Rect>& rects, int x, int y) {
    for (const SDL_Rect& m : rects)
      if (x >= m.x && x < m.x + m.w && y >= m.y && y < m.y + m.h) return true;
    return false;
  };
  Difference d;
  if (a->w != b->w || a->h != b->h) {
    d.pixels = -1;
    return d;
  }
  for (int y = 0; y < a->h; ++y) {
    const auto* ra =
        static_cast<const std::uint32_t*>(a->pixels) + static_cast<std::ptrdiff_t>(y) * (a->pitch / 4);
    const auto* rb =
        static_cast<const std::uint32_t*>(b->pixels) + static_cast<std::ptrdiff_t>(y) * (b->pitch / 4);
    for (int x = 0; x < a->w; ++x) {
      if (ra[x] == rb[x]) continue;
      if (inside(masks, x, y) || (!within.empty() && !inside(within, x, y))) continue;
      ++d.pixels;
      d.left = std::min(d.left, x);
      d.top = std::min(d.top, y);
      d.right = std::max(d.right, x);
      d.bottom = std::max(d.bottom, y);
    }
  }
  return d;
}

/// Frames the state runs from its entry to the picture, in both apps, so that the countdown,
/// the resend wait and any pulse stand at the same time.
constexpr int k_frames_after_entry = 40;

/// One app in `start`, settled, with the state entered; the frames run since entry counted.
/// With `watch` set, the picture of the frame in which `CurrentLanguage` first holds it is kept.
struct Scene {
  orvix::testing::HttpsService service;
  std::optional<LoginApp> app;
  int frames_since_entry = 0;
  std::optional<Language> watch;
  SDL_Surface* change_frame = nullptr;

  Scene(const Row& row, Language start, bool first_run) {
    serve_legal(service);
    const auto& at_start = row.state.at_start;
    app.emplace(
        start,
        [first_run] {
          if (first_run) std::filesystem::remove(*locale::language_file_path());
        },
        shell::ServerConfig{},
        [&](engine::App& a) {
          add_writer(a);
          if (at_start) at_start(a.world());
        });
    app->world().resource_ref<shell::LauncherConfig>().api_base_url = service.base_url();
    settle_library(*app, row.state.manifest_failure);
    app->frames(2);
    if (row.state.enter) row.state.enter(*app, service);
  }
  ~Scene() {
    if (change_frame) SDL_FreeSurface(change_frame);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  void frame() {
    app->frame();
    ++frames_since_entry;
    if (watch && !change_frame && app->world().resource<locale::CurrentLanguage>()->language == *watch)
      change_frame = SDL_DuplicateSurface(app->ui->backend->surface());
  }
  void click(engine::Entity e) {
    auto [x, y] = app->centre(e);
    app->ui->move(x, y);
    app->ui->button(true);
    frame();
    app->ui->button(false);
    frame();
  }
  /// Runs the remaining frames with the pointer resting where nothing reacts.
  void finish() {
    app->ui->move(900, 100);
    while (frames_since_entry < k_frames_after_entry) frame();
    app->world().resource_ref<eui::UiAssets>().wait_all();
    frame();
  }
};

/// Both dialogs end with the texts of the target language, whatever came first; a few frames
/// more give the consent box's look to the "Sign up" button.
void settle_terms(LoginApp& app) {
  frames_until(app, [&] { return !app.all<ui::screen::TermsBodyFilled>().empty(); });
  app.frames(3);
}

engine::Entity option_for(LoginApp& app, Language language) {
  for (auto [e, option] : engine::Query<const ui::screen::LanguageOption>(app.world(), 0))
    if (option.language == language) return e;
  return engine::Entity::null();
}

std::string row_name(const Row& row) {
  static constexpr const char* k_via[] = {"first-run-picker", "title-bar", "writer"};
  return std::string(row.state.name) + "-" + std::string(locale::code(row.from)) + "-to-" +
         std::string(locale::code(row.to)) + "-" + k_via[static_cast<int>(row.via)];
}

TEST(LanguageSwitch, EveryStateShowsWhatAStartInTheTargetLanguageShows) {
  const State email_form{"email-form", {}, {}};
  const State register_form{
      "registration-form", [](LoginApp& app, auto&) { app.form().register_mode = true; }, {}};
  const State code_form{"code-form", [](LoginApp& app, auto&) { app.go(LoginState::AwaitingCode); }, {}};
  const State create_password{
      "create-password", [](LoginApp& app, auto&) { app.go(LoginState::CreatePassword); }, {}};
  const State reset_password{
      "reset-password", [](LoginApp& app, auto&) { app.go(LoginState::ResetPassword); }, {}};
  // The texts are asked for in the language the dialog opens in; that answer is held back, so
  // the switch meets a fetch still running (the service holds what is asked while the request
  // arrives, and answers the requests after it at once).
  const State terms{"terms-loading",
                    [](LoginApp& app, orvix::testing::HttpsService& service) {
                      const auto language = app.world().resource<locale::CurrentLanguage>()->language;
                      const bool hold = language != Language::French;
                      const std::string path = "/v1/legal/vantorel/terms";
                      if (hold) {
                        orvix::testing::PathBehaviour held;
                        held.stall_after = 0;
                        held.stall_for = std::chrono::seconds(20);
                        service.behave(path, held);
                      }
                      // As a registration opens it: an e-mail typed, the form in registration
                      // mode, its submit pressed.
                      type_email(app, "ayla@gmail.com");
                      app.form().register_mode = true;
                      app.frames(2);
                      for (auto [e, action] : engine::Query<const ui::screen::LoginAction>(app.world(), 0))
                        if (action == ui::screen::LoginAction::SubmitForm) app.click(e);
                      if (!hold) return;
                      frames_until(app, [&] { return service.request_count(path) >= 1; });
                      ASSERT_EQ(service.request_count(path), 1U);
                      service.behave(path, orvix::testing::PathBehaviour{});
                    },
                    {}};
  const State signed_in{"signed-in-panel", [](LoginApp& app, auto&) { sign_in(app); }, {}};
  const State quick_access{"quick-access", {}, [](engine::World& world) {
                             library::SessionData session;
                             session.nickname = "Ada_Lovelace";
                             session.refresh_token = SecretString("saved");
                             world.insert_resource(std::move(session));
                           }};
  const State close_prompt{"close-prompt",
                           [](LoginApp& app, auto&) {
                             app.world().resource_ref<library::SessionData>().refresh_token =
                                 SecretString("t");
                             app.click(app.one<ui::screen::CloseButton>());
                           },
                           {}};
  const State ban{"ban-notice", {}, [](engine::World& world) {
                    session::BanNotice notice{"B", {}};
                    notice.penalties.push_back({"H", "Speed hack", "Replay 4411", 1700000000, 1800000000});
                    notice.penalties.push_back({"X", std::nullopt, std::nullopt, 1690000000, std::nullopt});
                    world.insert_resource(library::PendingBanModal{notice});
                  }};
  const State penalty{"penalty-dialog",
                      [](LoginApp& app, auto&) {
                        engine::Commands commands(app.world());
                        ui::screen::spawn_penalty_dialog(commands, app.ui->theme(), penalty_rows(),
                                                         std::string("Bp"));
                        commands.apply();
                      },
                      {}};
  const State review{"review-dialog", {}, [](engine::World& world) {
                       world.insert_resource(library::PendingBanModal{session::BanNotice{"A", {}}});
                     }};
  const State maintenance{
      "maintenance-dialog",
      [](LoginApp& app, auto&) {
        net::response::LoginResponse refused;
        refused.status = 6;
        app.world().resource_ref<engine::Events<net::AuthNetworkResponse>>().send(refused);
      },
      {}};
  const State retrying{"retrying-notice",
                       [](LoginApp& app, auto&) {
                         app.world().resource_ref<engine::Events<net::AuthNetworkResponse>>().send(
                             net::response::Retrying{"refused"});
                       },
                       {}};

  // The panel's failures that workers report, each reported before the switch.
  const State unavailable{"unavailable-panel", {}, {}, true};
  const State download_failed{
      "download-failed",
      [](LoginApp& app, auto&) {
        report(app,
               packages::DownloadFinished{packages::GameId::Vantorel,
                                          unexpected(base::Error("install-error-download",
                                                                 {base::arg("error", "HTTP status 404")}))});
      },
      {}};
  const State install_failed{
      "install-failed",
      [](LoginApp& app, auto&) {
        report(app,
               packages::InstallFinished{packages::GameId::Vantorel,
                                         unexpected(base::Error("install-error-missing-exe",
                                                                {base::arg("exe", "vantorel-client")}))});
      },
      {}};
  // Two installation failures whose English texts are equal ("Failed to create /g/a: b: c"),
  // each reported after the other was made: each must still read as itself after the switch.
  const auto create_failed = [](const char* path, const char* error) {
    return base::Error("install-error-create", {base::arg("path", path), base::arg("error", error)});
  };
  const auto install_failure = [](base::Error error) -> packages::GameTask {
    return packages::InstallFinished{packages::GameId::Vantorel, unexpected(std::move(error))};
  };
  const State colliding_first{"colliding-create-first",
                              [=](LoginApp& app, auto&) {
                                report(app, install_failure(create_failed("/g/a", "b: c")));
                                report(app, install_failure(create_failed("/g/a: b", "c")));
                              },
                              {}};
  const State colliding_second{"colliding-create-second",
                               [=](LoginApp& app, auto&) {
                                 report(app, install_failure(create_failed("/g/a: b", "c")));
                                 report(app, install_failure(create_failed("/g/a", "b: c")));
                               },
                               {}};
  // A failure that reaches the panel after 65 other worker messages were made and received.
  const State old_failure{"failure-older-than-65-messages",
                          [=](LoginApp& app, auto&) {
                            auto& sender = app.world().resource_ref<packages::GameTasks>().sender;
                            ASSERT_TRUE(sender.send(install_failure(base::Error(
                                "install-error-missing-exe", {base::arg("exe", "vantorel-client")}))));
                            for (int i = 0; i < 65; ++i) {
                              ASSERT_TRUE(sender.send(packages::LauncherUpdateFinished{unexpected(base::Error(
                                  "install-error-incomplete", {base::Arg{"received", std::int64_t{i}},
                                                               base::Arg{"total", std::int64_t{99}}}))}));
                            }
                            app.frames(2);
                          },
                          {}};
  // A message inside a message: the connection failure inside "Download failed: …".
  const State nested_failure{
      "nested-download-failure",
      [](LoginApp& app, auto&) {
        report(app,
               packages::DownloadFinished{
                   packages::GameId::Vantorel,
                   unexpected(base::Error(
                       "install-error-download",
                       {base::Arg{"error", base::nested(base::Error("install-error-connection-lost",
                                                                    {base::arg("error", "reset")}))}}))});
      },
      {}};
  const State launcher_update_failed{
      "launcher-update-failed",
      [](LoginApp& app, auto&) {
        {
          auto& library = app.world().resource_mut<library::GameLibrary>().write();
          packages::Release launcher;
          launcher.version = "9.9.9";
          library.launcher_release = launcher;
          library::game_entry_mut(library, packages::GameId::Vantorel).status =
              library::game_status::LauncherUpdateRequired{};
        }
        report(app,
               packages::LauncherUpdateFinished{unexpected(base::Error("launcher-update-error-readonly"))});
      },
      {}};

  const std::vector<Row> rows = {
      {email_form, Language::English, Language::French, Via::FirstRunPicker},
      {email_form, Language::French, Language::Dutch, Via::TitleBar},
      {register_form, Language::Dutch, Language::Japanese, Via::TitleBar},
      {code_form, Language::Japanese, Language::Spanish, Via::TitleBar},
      {create_password, Language::Spanish, Language::PortugueseBr, Via::TitleBar},
      {reset_password, Language::PortugueseBr, Language::English, Via::TitleBar},
      {terms, Language::English, Language::French, Via::Writer},
      {signed_in, Language::English, Language::Japanese, Via::TitleBar},
      {quick_access, Language::English, Language::Spanish, Via::FirstRunPicker},
      {close_prompt, Language::French, Language::English, Via::Writer},
      {ban, Language::English, Language::PortugueseBr, Via::FirstRunPicker},
      {penalty, Language::Spanish, Language::French, Via::Writer},
      {review, Language::English, Language::Dutch, Via::FirstRunPicker},
      {maintenance, Language::Dutch, Language::Japanese, Via::Writer},
      {retrying, Language::Japanese, Language::English, Via::TitleBar},
      {unavailable, Language::English, Language::French, Via::FirstRunPicker},
      {unavailable, Language::Japanese, Language::Spanish, Via::TitleBar},
      {download_failed, Language::French, Language::Dutch, Via::Writer},
      {install_failed, Language::Spanish, Language::Japanese, Via::TitleBar},
      {colliding_first, Language::English, Language::French, Via::TitleBar},
      {colliding_second, Language::English, Language::Japanese, Via::Writer},
      {old_failure, Language::English, Language::Spanish, Via::TitleBar},
      {nested_failure, Language::English, Language::Japanese, Via::FirstRunPicker},
      {nested_failure, Language::Dutch, Language::French, Via::Writer},
      {launcher_update_failed, Language::Japanese, Language::PortugueseBr, Via::FirstRunPicker},
      {launcher_update_failed, Language::Dutch, Language::English, Via::Writer},
  };
  const char* shots = std::getenv("ORVIX_SWITCH_SHOTS");
  if (shots) std::filesystem::create_directories(shots);
  for (const Row& row : rows) {
    const std::string name = row_name(row);
    SCOPED_TRACE(name);
    Scene switched(row, row.from, row.via == Via::FirstRunPicker);
    switched.watch = row.to;
    LoginApp& app = *switched.app;
    switch (row.via) {
      case Via::FirstRunPicker: {
        ASSERT_FALSE(app.all<ui::screen::LanguagePickerModal>().empty()) << "no first-run picker";
        switched.click(option_for(app, row.to));
        break;
      }
      case Via::TitleBar:
        switched.click(app.one<ui::screen::LanguageButton>());
        switched.frame();
        switched.click(option_for(app, row.to));
        break;
      case Via::Writer:
        app.world().resource_ref<PendingSwitch>().to = row.to;
        break;
    }
    switched.finish();
    ASSERT_EQ(app.world().resource<locale::CurrentLanguage>()->language, row.to);
    ASSERT_TRUE(app.all<ui::screen::LanguagePickerModal>().empty());
    if (row.state.name == std::string("terms-loading")) settle_terms(app);

    Scene started(row, row.to, false);
    started.finish();
    if (row.state.name == std::string("terms-loading")) settle_terms(*started.app);
    if (shots) {
      (void)app.ui->backend->save_png((std::filesystem::path(shots) / (name + "-switched.png")).string());
      (void)started.app->ui->backend->save_png(
          (std::filesystem::path(shots) / (name + "-started.png")).string());
    }
    std::vector<SDL_Rect> masks = clock_rects(app);
    for (const SDL_Rect& r : clock_rects(*started.app)) masks.push_back(r);
    const Difference d = compare(app.ui->backend->surface(), started.app->ui->backend->surface(), masks);
    EXPECT_EQ(d.pixels, 0) << "differing pixels within [" << d.left << ", " << d.top << "] - [" << d.right
                           << ", " << d.bottom << "]";
    // The game panel already shows the new language in the frame of the change.
    ASSERT_NE(switched.change_frame, nullptr);
    if (shots)
      (void)IMG_SavePNG(switched.change_frame,
                        (std::filesystem::path(shots) / (name + "-change.png")).c_str());
    const Difference at_change =
        compare(switched.change_frame, started.app->ui->backend->surface(), masks, panel_rects(*started.app));
    EXPECT_EQ(at_change.pixels, 0) << "the panel differs in the frame of the change within ["
                                   << at_change.left << ", " << at_change.top << "] - [" << at_change.right
                                   << ", " << at_change.bottom << "]";
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::signin::testing
