/*
 * Puts the whole sign-in area together: resources first, then the hooks for entering and leaving
 * states, then the per-frame systems, and last the sign-in flow's own registration. Loading
 * restores the session, entering Launcher spawns the screen, and leaving it cleans the screen up.
 * The Update sets registered here share one condition, so they run only in Launcher. Where one
 * system depends on another's result in the same frame, the order is stated with after or chain.
 */
#include "src/ui/login_plugin.hpp"

#include "src/shell/app_state.hpp"
#include "src/ui/screen/background_picture.hpp"
#include "src/ui/screen/close_prompt.hpp"
#include "src/ui/screen/copy_id.hpp"
#include "src/ui/screen/focus_order.hpp"
#include "src/ui/screen/game_panel.hpp"
#include "src/ui/screen/initial_load.hpp"
#include "src/ui/screen/language_picker.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/screen.hpp"
#include "src/ui/screen/sidebar_scroll.hpp"
#include "src/ui/signin/sign_in_schedule.hpp"
#include "src/ui/screen/window_chrome.hpp"

namespace orvix::launcher::ui {

// The resources and systems this plugin puts together live in these folders.
using namespace screen;
using namespace signin;
using namespace library;

using shell::AppState;

void LoginPlugin::build(engine::App& app) const {
  auto& world = app.world();
  // Absent-only insertion lets earlier set-up supply its own values; the hooks and systems
  // registered below can still count on these resources being there.
  world.insert_resource_if_absent(LoginFormData{});
  // poll_background_image returns at once without this resource, so the picture would not reach
  // the screen.
  world.insert_resource_if_absent(BackgroundImageLoader{});
  world.insert_resource_if_absent(SessionData{});
  world.insert_resource_if_absent(GameSessions{});
  world.insert_resource_if_absent(TermsScrollbarDragState{});
  world.insert_resource_if_absent(TermsLoader{});
  world.insert_resource_if_absent(PenaltyScrollbarDragState{});
  world.insert_resource_if_absent(SidebarScrollbarDragState{});
  world.insert_resource_if_absent(ResendCooldown{});
  world.insert_resource_if_absent(GamePanelMemo{});

  using engine::stage::Update;
  // Copied into each Update set below. A set added without it would also run outside Launcher,
  // where the screen's nodes have not been spawned or have been cleaned up.
  const auto in_launcher = engine::in_state(AppState::Launcher);
  app.add_systems(engine::OnEnter(AppState::Loading), ORVIX_SYSTEM(setup_initial_load));
  // The chain makes the screen exist before the first-run picker opens; two separate registrations
  // would not state that order.
  app.add_systems(engine::OnEnter(AppState::Launcher),
                  engine::chain({ORVIX_SYSTEM(spawn_login_screen), ORVIX_SYSTEM(open_first_run_language_picker)}));
  // The panel's texts are made in the language of `CurrentLanguage`, so they come after the
  // picker, its one writer in a frame: a choice shows in them in the frame it is made.
  app.add_systems(Update, engine::SystemSet(ORVIX_SYSTEM(update_bundle_version).only_on_change().after(
                              handle_language_picker))
                              .run_if(in_launcher));
  // Counterpart of the spawn hook above: each entry into Launcher spawns the screen, so each exit
  // has to clear it or a second entry would add another one.
  app.add_systems(engine::OnExit(AppState::Launcher), ORVIX_SYSTEM(cleanup_login_screen));
  // poll_background_image is the one system here without only_on_change: its input is a channel
  // filled by a worker and a decode finishing on another thread, which it has to look at itself
  // each frame. sync_game_panels names handle_language_picker, registered in the next call, so the
  // ordering reaches across the two sets.
  app.add_systems(Update, engine::SystemSet{
                              ORVIX_SYSTEM(poll_background_image),
                              ORVIX_SYSTEM(handle_title_bar_drag).only_on_change(),
                              ORVIX_SYSTEM(handle_minimize_button).only_on_change(),
                              ORVIX_SYSTEM(handle_window_button_hover).only_on_change(),
                              ORVIX_SYSTEM(handle_background_tab_clicks).only_on_change(),
                              ORVIX_SYSTEM(handle_game_action_clicks).only_on_change(),
                              ORVIX_SYSTEM(handle_game_action_hover).only_on_change(),
                              ORVIX_SYSTEM(update_game_action_tooltip).only_on_change(),
                              ORVIX_SYSTEM(sync_game_panels).only_on_change().after(handle_language_picker),
                              ORVIX_SYSTEM(hide_blocked_game_panel).only_on_change(),
                              ORVIX_SYSTEM(handle_close_button).only_on_change(),
                              ORVIX_SYSTEM(handle_close_prompt_buttons).only_on_change(),
                              ORVIX_SYSTEM(handle_close_prompt_hover).only_on_change(),
                          }
                              .run_if(in_launcher));
  // The icon system runs each frame in Launcher and after the click handler, although it is listed
  // first.
  app.add_systems(Update, engine::SystemSet{
                              ORVIX_SYSTEM(update_copy_id_icon).after(handle_copy_id_click),
                              ORVIX_SYSTEM(handle_copy_id_click).only_on_change(),
                              ORVIX_SYSTEM(handle_language_button).only_on_change(),
                              ORVIX_SYSTEM(handle_language_picker).only_on_change(),
                              ORVIX_SYSTEM(handle_language_hover).only_on_change(),
                              ORVIX_SYSTEM(handle_site_logo_click).only_on_change(),
                          }
                              .run_if(in_launcher));
  app.add_systems(Update, engine::SystemSet{
                              ORVIX_SYSTEM(handle_tab_navigation).only_on_change(),
                              ORVIX_SYSTEM(handle_sidebar_scroll_wheel).only_on_change(),
                              ORVIX_SYSTEM(handle_sidebar_scrollbar_drag).only_on_change(),
                              ORVIX_SYSTEM(scroll_focused_input_into_view).only_on_change(),
                              ORVIX_SYSTEM(update_sidebar_scrollbar).only_on_change(),
                          }
                              .run_if(in_launcher));
  // The sign-in flow registers its systems itself, so they are not listed here; a change to their
  // order or conditions belongs there.
  add_sign_in_systems(app);
}

}  // namespace orvix::launcher::ui
