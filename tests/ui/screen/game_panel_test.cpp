// The game panel against the library, the session and the sign-in state: label, colours,
// tooltip and what a press sends; the progress bar, the version chip and idle frames.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "orvix/engine/ui/plugin.hpp"
#include "screen_app.hpp"
#include "src/packages/game_task.hpp"
#include "src/ui/screen/game_panel.hpp"

namespace orvix::launcher::ui::screen {
namespace {

using engine::Entity;
namespace eui = engine::ui;
namespace gs = library::game_status;
using shell::LoginState;
using testing::ScreenApp;

// The screen app with shortcuts that read the panel as it stands after a frame. The readers look
// their entity up by marker at the time of the call, so they hold no entity between frames.
struct PanelApp : ScreenApp {
  // How far the request events have been read. It outlives the readers made in requests(), so a
  // request is counted in one call and not again in the next.
  std::uint64_t cursor = 0;

  // The state is only asked for here; the frame that follows carries out the change, so the new
  // state is in force on return.
  void set_login_state(LoginState state) {
    world().resource_mut<engine::NextState<LoginState>>()->set(state);
    frame();
  }
  /// Requests sent since the last call.
  std::size_t requests() {
    // A new reader is made for the call and continues from the kept cursor. Draining it to the end
    // both counts the requests and moves the cursor past them.
    engine::EventReader<library::GameActionRequest> reader(
        world().resource<engine::Events<library::GameActionRequest>>(), &cursor);
    std::size_t n = 0;
    while (reader.next()) ++n;
    return n;
  }
  Entity button() { return one<GameActionButton>(); }
  std::string label() { return text(one<GameActionText>()); }
  ui::widgets::Color label_colour() { return world().get<eui::Text>(one<GameActionText>())->spans[0].color; }
  ui::widgets::Color background() { return world().get<eui::BackgroundColor>(button())->color; }
  // Anything but Hidden counts as shown, an inherited visibility included.
  bool tooltip_shown() { return world().get<eui::Node>(one<GameActionTooltip>())->visibility != eui::Visibility::Hidden; }
  // The key is compared rather than the text, and it can be read while the tooltip is hidden.
  std::string tooltip_key() { return world().get<locale::Tr>(one<GameActionTooltipText>())->key; }
};

TEST(GamePanel, LabelColoursTooltipAndPressByState) {
  struct Case {
    const char* name;
    library::GameStatus status;
    LoginState login;
    bool maintenance;
    std::optional<std::string> penalty;
    bool blocked;
    bool pending;
    const char* label;
    // A refused press has three signs, checked together: the muted background, the label at 0.6
    // opacity and the visible tooltip. It is separate from "sends", since a blocked account sends
    // nothing and is not shown as refused.
    bool refused;
    const char* tooltip_key;
    bool sends;
  };
  // Maintenance stops an installed game and comes before the sign-in check: signed out, the
  // tooltip speaks of maintenance. It does not stop a download. Of the penalty statuses tried,
  // just the exact "Zk" lifts it; "Z", "ZK" and "Zkk" do not. Where nothing is refused the tooltip
  // keeps the sign-in key but stays hidden.
  const std::vector<Case> cases = {
      {"signed out, installed", gs::Installed{}, LoginState::EmailInput, false, {}, false, false, "Play", true,
       "game-login-required", false},
      {"signed in, installed", gs::Installed{}, LoginState::LoggedIn, false, {}, false, false, "Play", false,
       "game-login-required", true},
      {"maintenance, no status", gs::Installed{}, LoginState::LoggedIn, true, {}, false, false, "In maintenance..",
       true, "game-action-maintenance-tooltip", false},
      {"maintenance, Z", gs::Installed{}, LoginState::LoggedIn, true, "Z", false, false, "In maintenance..", true,
       "game-action-maintenance-tooltip", false},
      {"maintenance, Zkk", gs::Installed{}, LoginState::LoggedIn, true, "Zkk", false, false, "In maintenance..", true,
       "game-action-maintenance-tooltip", false},
      {"maintenance, ZK", gs::Installed{}, LoginState::LoggedIn, true, "ZK", false, false, "In maintenance..", true,
       "game-action-maintenance-tooltip", false},
      {"maintenance, Zk", gs::Installed{}, LoginState::LoggedIn, true, "Zk", false, false, "Play", false,
       "game-login-required", true},
      {"maintenance signed out", gs::Installed{}, LoginState::EmailInput, true, {}, false, false, "In maintenance..",
       true, "game-action-maintenance-tooltip", false},
      {"maintenance, not installed", gs::NotInstalled{}, LoginState::EmailInput, true, {}, false, false, "Download",
       false, "game-login-required", true},
      {"pending launch", gs::Installed{}, LoginState::LoggedIn, false, {}, false, true, "Opening…", false,
       "game-login-required", true},
      {"blocked", gs::NotInstalled{}, LoginState::LoggedIn, false, {}, true, false, "Download", false,
       "game-login-required", false},
      {"checking", gs::Checking{}, LoginState::EmailInput, false, {}, false, false, "Checking…", false,
       "game-login-required", true},
      {"failed", gs::Failed{"broken"}, LoginState::EmailInput, false, {}, false, false, "Try again", false,
       "game-login-required", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app per case, so that a pending launch or a login state from one case cannot reach the
    // next.
    PanelApp s;
    // The e-mail step is where the app starts, so a change of state is requested just for the
    // other cases.
    if (c.login != LoginState::EmailInput) s.set_login_state(c.login);
    auto& entry = library::game_entry_mut(s.library(), packages::GameId::Vantorel);
    entry.status = c.status;
    entry.maintenance = c.maintenance;
    s.session().penalty_status = c.penalty;
    s.session().blocked = c.blocked;
    if (c.pending) s.world().insert_resource(library::PendingLaunch{});
    // The pointer is placed over the button before the frames run. The checks rely on it: an
    // allowed button must show the hover colour, a refused one its tooltip, and the later press
    // lands here without another move.
    s.w->move(1175, 627);
    s.frame();
    s.frame();
    const ui::widgets::UiTheme& t = s.theme();
    EXPECT_EQ(s.label(), c.label);
    EXPECT_EQ(s.tooltip_key(), c.tooltip_key);
    EXPECT_EQ(s.tooltip_shown(), c.refused);
    // A blocked account's button is hidden, so its colours are not compared.
    if (!c.blocked) {
      EXPECT_EQ(s.background(), c.refused ? t.accent_muted : t.accent_hover);
      EXPECT_FLOAT_EQ(s.label_colour().a, c.refused ? 0.6F : t.text_on_accent.a);
    }
    EXPECT_EQ(s.world().get<eui::Node>(s.button())->visibility,
              c.blocked ? eui::Visibility::Hidden : eui::Visibility::Inherited);
    // Empties the count, so that the number read after the press covers the press alone.
    s.requests();
    if (c.blocked) {
      // A press that reaches a hidden button (set by a system) is ignored too.
      s.world().get_mut<eui::Interaction>(s.button())->state = eui::Interaction::Pressed;
      s.frame();
    } else {
      // Press and release fall in separate frames, and one request must result from the pair, not
      // one per frame the button is held.
      s.w->button(true);
      s.frame();
      s.w->button(false);
      s.frame();
    }
    EXPECT_EQ(s.requests(), c.sends ? 1U : 0U);
  }
}

// The cases share one app. That works because the loop sets all four inputs for each case, so no
// value is left over from the case before.
TEST(GamePanel, ActionLabelForEveryStatus) {
  namespace lu = library::launcher_update;
  struct Case {
    const char* name;
    library::GameStatus status;
    // Tells an update from a first installation. While downloading, ready to install or
    // installing, it turns the label into the updating one.
    bool updating;
    std::optional<std::string> manifest_error;
    library::LauncherUpdateState launcher_update;
    const char* label;
  };
  // Two statuses need more than themselves for a label. Unavailable offers another try when the
  // manifest fetch left an error and otherwise announces the game as coming. A required launcher
  // update takes its label from the state of that update: idle offers it, downloading and
  // restarting show progress, failed offers another try.
  const std::vector<Case> cases = {
      {"unavailable after a failed fetch", gs::Unavailable{}, false, "offline", lu::Idle{}, "Try again"},
      {"unavailable, nothing published", gs::Unavailable{}, false, std::nullopt, lu::Idle{}, "Coming soon"},
      {"not installed", gs::NotInstalled{}, false, std::nullopt, lu::Idle{}, "Download"},
      {"downloading", gs::Downloading{0.5F}, false, std::nullopt, lu::Idle{}, "Downloading…"},
      {"downloading an update", gs::Downloading{0.5F}, true, std::nullopt, lu::Idle{}, "Updating…"},
      {"ready to install", gs::ReadyToInstall{}, false, std::nullopt, lu::Idle{}, "Install"},
      {"update ready to install", gs::ReadyToInstall{}, true, std::nullopt, lu::Idle{}, "Updating…"},
      {"installing", gs::Installing{}, false, std::nullopt, lu::Idle{}, "Installing…"},
      {"installing an update", gs::Installing{}, true, std::nullopt, lu::Idle{}, "Updating…"},
      {"update available", gs::UpdateAvailable{}, false, std::nullopt, lu::Idle{}, "Update"},
      {"running", gs::Running{}, false, std::nullopt, lu::Idle{}, "Running"},
      {"launcher update required", gs::LauncherUpdateRequired{}, false, std::nullopt, lu::Idle{},
       "Update launcher"},
      {"launcher update downloading", gs::LauncherUpdateRequired{}, false, std::nullopt,
       lu::Downloading{0.2F}, "Updating…"},
      {"launcher update restarting", gs::LauncherUpdateRequired{}, false, std::nullopt, lu::Restarting{},
       "Updating…"},
      {"launcher update failed", gs::LauncherUpdateRequired{}, false, std::nullopt, lu::Failed{"no space"},
       "Try again"},
  };
  PanelApp s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& entry = library::game_entry_mut(s.library(), packages::GameId::Vantorel);
    entry.status = c.status;
    entry.updating = c.updating;
    s.library().manifest_error = c.manifest_error;
    s.library().launcher_update = c.launcher_update;
    s.frame();
    EXPECT_EQ(s.label(), c.label);
  }
}

TEST(GamePanel, ProgressBarStatusChipAndVersionChip) {
  PanelApp s;
  auto& world = s.world();
  // Returns a copy of the node, so the values compared belong to the moment of the call.
  const auto node = [&](Entity e) { return *world.get<eui::Node>(e); };
  auto& entry = library::game_entry_mut(s.library(), packages::GameId::Vantorel);
  // Progress is kept as a fraction and drawn as a percentage: 0.425 gives a fill 42.5 % wide.
  entry.status = gs::Downloading{0.425F};
  s.frame();
  EXPECT_EQ(node(s.one<GameProgressTrack>()).visibility, eui::Visibility::Inherited);
  EXPECT_EQ(node(s.one<GameProgressFill>()).width, eui::Val::percent(42.5F));
  EXPECT_EQ(s.label(), "Downloading…");

  // The same bar serves the launcher's own download. With this game status the fraction comes from
  // the launcher update, so 0.5 gives 50 %.
  library::game_entry_mut(s.library(), packages::GameId::Vantorel).status = gs::LauncherUpdateRequired{};
  s.library().launcher_update = library::launcher_update::Downloading{0.5F};
  s.frame();
  EXPECT_EQ(node(s.one<GameProgressFill>()).width, eui::Val::percent(50.0F));
  EXPECT_EQ(s.label(), "Updating…");

  // The launcher update is still marked as downloading at 0.5, yet the bar goes away: its progress
  // counts just while the game waits for the launcher. The fill returns to zero as well, so that
  // no old width is left behind the hidden track.
  library::game_entry_mut(s.library(), packages::GameId::Vantorel).status = gs::NotInstalled{};
  s.frame();
  EXPECT_EQ(node(s.one<GameProgressTrack>()).visibility, eui::Visibility::Hidden);
  EXPECT_EQ(node(s.one<GameProgressFill>()).width, eui::Val::percent(0.0F));
  EXPECT_EQ(node(s.one<GameStatusChip>()).display, eui::Display::None) << "not installed, nothing published";

  // Without a bundle version the chip takes no room in the layout, as opposed to being merely
  // invisible.
  EXPECT_EQ(node(s.one<BundleVersionChip>()).display, eui::Display::None);
  s.library().bundle_version = "2.4";
  s.frame();
  EXPECT_EQ(s.text(s.one<BundleVersionLabel>()), "v2.4");
  EXPECT_EQ(node(s.one<BundleVersionChip>()).display, eui::Display::Flex);
  // A development build takes the place of the version text, although the bundle version is still
  // set to 2.4.
  library::game_entry_mut(s.library(), packages::GameId::Vantorel).dev_build = library::DevBuild{};
  s.frame();
  EXPECT_EQ(s.text(s.one<BundleVersionLabel>()), locale::translate("game-status-dev-build"));
}

// The self-update's progress messages reach the panel through the library's queue: only a
// running download moves; otherwise the message changes nothing, not even the change tick.
TEST(GamePanel, TheLauncherUpdatesProgressMovesTheBarOnlyWhileItDownloads) {
  namespace lu = library::launcher_update;
  struct Case {
    const char* name;
    library::LauncherUpdateState before;
    library::LauncherUpdateState after;
    // The bar's percentage after the messages. No value means that the track is hidden and the
    // library must not count as changed.
    std::optional<float> bar;
    const char* label;
    const char* status;
  };
  // The first case moves from 0 to 0.75; in the others the state after equals the state before. In
  // the failed case the error doubles as the status text, so a stray progress message would also
  // wipe out what the user reads.
  const Case cases[] = {
      {"downloading", lu::Downloading{0.0F}, lu::Downloading{0.75F}, 75.0F, "Updating…", "Downloading… 75%"},
      {"idle", lu::Idle{}, lu::Idle{}, std::nullopt, "Update launcher",
       "New launcher version (99.0.0) — update to play"},
      {"restarting", lu::Restarting{}, lu::Restarting{}, std::nullopt, "Updating…",
       "Restarting the launcher…"},
      {"failed", lu::Failed{"Download failed: HTTP status 404"},
       lu::Failed{"Download failed: HTTP status 404"}, std::nullopt, "Try again",
       "Download failed: HTTP status 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelApp s;
    packages::Release launcher;
    // The version of the offered launcher appears in the status text of the idle case.
    launcher.version = "99.0.0";
    launcher.arch = "x64";
    s.library().launcher_release = launcher;
    s.library().launcher_update = c.before;
    library::game_entry_mut(s.library(), packages::GameId::Vantorel).status = gs::LauncherUpdateRequired{};
    s.frame();
    // Taken after a frame has dealt with the setup and before the messages are sent, so a later
    // change tick can come only from handling them.
    const engine::Tick tick = s.world().change_tick();
    // Two in one frame: the later one is shown.
    const auto& sender = s.world().resource<packages::GameTasks>()->sender;
    sender.send(packages::LauncherUpdateProgress{0.25F});
    sender.send(packages::LauncherUpdateProgress{0.75F});
    s.frame();
    // Read through the shared accessor: mutable access could mark the library as changed and spoil
    // the tick check that follows.
    EXPECT_EQ(s.world().resource<library::GameLibrary>()->launcher_update, c.after);
    // The two sides must agree in both directions: the running download has to mark the library as
    // changed, and an ignored message must not.
    EXPECT_EQ(s.world().resource_ticks<library::GameLibrary>()->second > tick, c.bar.has_value());
    const auto& track = *s.world().get<eui::Node>(s.one<GameProgressTrack>());
    EXPECT_EQ(track.visibility, c.bar ? eui::Visibility::Inherited : eui::Visibility::Hidden);
    EXPECT_EQ(s.world().get<eui::Node>(s.one<GameProgressFill>())->width,
              eui::Val::percent(c.bar.value_or(0.0F)));
    EXPECT_EQ(s.label(), c.label);
    EXPECT_EQ(s.text(s.one<GameStatusText>()), c.status);
  }
}

// Covers a switch to French and back, then the cost of doing nothing.
TEST(GamePanel, LanguageChangeReachesTheLabelWithinAFrameAndIdleFramesLayOutNothing) {
  PanelApp s;
  library::game_entry_mut(s.library(), packages::GameId::Vantorel).status = gs::NotInstalled{};
  s.library().bundle_version = "2.4";
  s.frame();
  ASSERT_EQ(s.label(), "Download");
  s.world().resource_mut<locale::CurrentLanguage>()->language = locale::Language::French;
  s.frame();
  s.frame();
  // The expected text is fetched for French by name, so the check does not depend on which
  // language is active in the process.
  EXPECT_EQ(s.label(),
            locale::installed_bundles()->translate(locale::Language::French, "game-action-download", {}));
  // The active language is process-wide and outlives this app; left in French, it would reach
  // tests that run later.
  locale::set_active_language(locale::Language::English);

  s.world().resource_mut<locale::CurrentLanguage>()->language = locale::Language::English;
  // These frames let the work caused by switching back finish before the counters are read.
  for (int i = 0; i < 3; ++i) s.frame();
  // A copy of the counters, not a reference, which would follow them and make the comparison below
  // always hold.
  const eui::UiStats before = *s.world().resource<eui::UiStats>();
  for (int i = 0; i < 10; ++i) s.frame();
  EXPECT_EQ(s.world().resource<eui::UiStats>()->layouts, before.layouts);
  EXPECT_EQ(s.world().resource<eui::UiStats>()->redraws, before.redraws);
}

/// A language for `write_language_after_sync` to put into `CurrentLanguage`.
struct LanguageToWrite {
  // Empty means that there is nothing to write.
  std::optional<locale::Language> language;
};

/// PreUpdate, after the synchronisation: a change the process-wide copy meets only next frame.
void write_language_after_sync(engine::SystemContext& ctx) {
  auto pending = ctx.resource_mut<LanguageToWrite>();
  // Runs in every frame but acts just when a language is waiting; a missing resource is tolerated
  // too.
  if (!pending || !pending.get().language) return;
  ctx.resource_mut<locale::CurrentLanguage>()->language = *pending.get().language;
  // Clearing the request makes the write happen once. It bypasses change detection so that this
  // bookkeeping does not itself count as a change of the resource.
  pending.bypass_change_detection().language.reset();
}

TEST(GamePanel, ALanguageWrittenAfterTheSynchronisationIsOnThePanelInThatFrame) {
  // Uses the plain screen app, whose constructor takes a setup function, because the extra system
  // has to be registered with the app. The panel's texts are therefore read by marker.
  ScreenApp s([](engine::App& app) {
    app.insert_resource(LanguageToWrite{});
    // The ordering is the point of the test: the write has to come after the synchronisation in
    // the same stage, or the process-wide copy would already be up to date when the panel is made.
    app.add_systems(engine::stage::PreUpdate,
                    ORVIX_SYSTEM(write_language_after_sync).after(locale::sync_active_language));
  });
  auto& entry = library::game_entry_mut(s.library(), packages::GameId::Vantorel);
  entry.status = gs::NotInstalled{};
  packages::Release release;
  release.version = "1.4.2";
  // The remote release gives the status line a version to show, so a text with an argument is
  // checked as well as a plain one.
  entry.remote = release;
  s.frame();
  ASSERT_EQ(s.text(s.one<GameActionText>()), "Download");
  const auto dutch = locale::Language::Dutch;
  const auto& bundles = *locale::installed_bundles();
  // Stored now, written to the current language during the next frame. That one frame must be
  // enough for both texts.
  s.world().resource_ref<LanguageToWrite>().language = dutch;
  s.frame();
  EXPECT_EQ(s.text(s.one<GameActionText>()), bundles.translate(dutch, "game-action-download", {}));
  EXPECT_EQ(s.text(s.one<GameStatusText>()),
            bundles.translate(dutch, "game-status-version", {{"version", std::string("1.4.2")}}));
  // The memo keys on the language shown: the frames after make nothing again.
  const auto builds = s.world().resource<GamePanelMemo>()->builds;
  for (int i = 0; i < 3; ++i) s.frame();
  EXPECT_EQ(s.world().resource<GamePanelMemo>()->builds, builds);
  // Puts the process-wide language back for the tests that follow.
  locale::set_active_language(locale::Language::English);
}

TEST(GamePanel, TextsAreMadeAgainOnlyWhenWhatTheyFollowChanged) {
  PanelApp s;
  library::game_entry_mut(s.library(), packages::GameId::Vantorel).status = gs::NotInstalled{};
  s.frame();
  ASSERT_EQ(s.label(), "Download");
  const auto builds = [&] { return s.world().resource<GamePanelMemo>()->builds; };
  struct Step {
    const char* what;
    std::function<void()> change;
    // How many builds the step may add over the frames that follow it, not the running total.
    std::uint64_t builds;
  };
  // The steps run in order on one app and their effects stay. The pending launch is still there at
  // the end, but with the game not installed the label remains the download one, now in French.
  const Step steps[] = {
      {"idle frames", [] {}, 0},
      {"the library changed", [&] { s.library().bundle_version = "2.5"; }, 1},
      {"the session changed", [&] { s.world().resource_mut<library::SessionData>()->nickname = "Ayla"; }, 1},
      {"a launch became pending", [&] { s.world().insert_resource(library::PendingLaunch{}); }, 1},
      {"the language changed",
       [&] { s.world().resource_mut<locale::CurrentLanguage>()->language = locale::Language::French; }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto before = builds();
    step.change();
    // Five frames for one change: a build count of 1 shows both that the change was noticed and
    // that the later frames reused the result.
    for (int i = 0; i < 5; ++i) s.frame();
    EXPECT_EQ(builds() - before, step.builds);
  }
  EXPECT_EQ(s.label(),
            locale::installed_bundles()->translate(locale::Language::French, "game-action-download", {}));
  locale::set_active_language(locale::Language::English);
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
