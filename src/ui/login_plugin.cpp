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

using shell::AppState;

void LoginPlugin::build(engine::App& app) const {
  auto& world = app.world();
  world.insert_resource_if_absent(library::LoginFormData{});
  world.insert_resource_if_absent(library::BackgroundImageLoader{});
  world.insert_resource_if_absent(library::SessionData{});
  world.insert_resource_if_absent(library::GameSessions{});
  world.insert_resource_if_absent(library::TermsScrollbarDragState{});
  world.insert_resource_if_absent(library::TermsLoader{});
  world.insert_resource_if_absent(library::PenaltyScrollbarDragState{});
  world.insert_resource_if_absent(library::SidebarScrollbarDragState{});
  world.insert_resource_if_absent(library::ResendCooldown{});
  world.insert_resource_if_absent(ui::screen::GamePanelMemo{});

  using engine::stage::Update;
  const auto in_launcher = engine::in_state(AppState::Launcher);
  app.add_systems(engine::OnEnter(AppState::Loading), ORVIX_SYSTEM(ui::screen::setup_initial_load));
  app.add_systems(engine::OnEnter(AppState::Launcher),
                  engine::chain({ORVIX_SYSTEM(ui::screen::spawn_login_screen),
                                 ORVIX_SYSTEM(ui::screen::open_first_run_language_picker)}));
  app.add_systems(Update,
                  engine::SystemSet(ORVIX_SYSTEM(ui::screen::update_bundle_version)).run_if(in_launcher));
  app.add_systems(engine::OnExit(AppState::Launcher), ORVIX_SYSTEM(ui::screen::cleanup_login_screen));
  app.add_systems(Update,
                  engine::SystemSet{
                      ORVIX_SYSTEM(ui::screen::poll_background_image),
                      ORVIX_SYSTEM(ui::screen::handle_title_bar_drag),
                      ORVIX_SYSTEM(ui::screen::handle_minimize_button),
                      ORVIX_SYSTEM(ui::screen::handle_window_button_hover),
                      ORVIX_SYSTEM(ui::screen::handle_background_tab_clicks),
                      ORVIX_SYSTEM(ui::screen::handle_game_action_clicks),
                      ORVIX_SYSTEM(ui::screen::handle_game_action_hover),
                      ORVIX_SYSTEM(ui::screen::update_game_action_tooltip),
                      ORVIX_SYSTEM(ui::screen::sync_game_panels),
                      ORVIX_SYSTEM(ui::screen::hide_blocked_game_panel),
                      ORVIX_SYSTEM(ui::screen::handle_close_button),
                      ORVIX_SYSTEM(ui::screen::handle_close_prompt_buttons),
                      ORVIX_SYSTEM(ui::screen::handle_close_prompt_hover),
                  }
                      .run_if(in_launcher));
  app.add_systems(Update,
                  engine::SystemSet{
                      ORVIX_SYSTEM(ui::screen::update_copy_id_icon).after(ui::screen::handle_copy_id_click),
                      ORVIX_SYSTEM(ui::screen::handle_copy_id_click),
                      ORVIX_SYSTEM(ui::screen::handle_language_button),
                      ORVIX_SYSTEM(ui::screen::handle_language_picker),
                      ORVIX_SYSTEM(ui::screen::handle_language_hover),
                      ORVIX_SYSTEM(ui::screen::handle_site_logo_click),
                  }
                      .run_if(in_launcher));
  app.add_systems(Update,
                  engine::SystemSet{
                      ORVIX_SYSTEM(ui::screen::handle_tab_navigation),
                      ORVIX_SYSTEM(ui::screen::handle_sidebar_scroll_wheel),
                      ORVIX_SYSTEM(ui::screen::handle_sidebar_scrollbar_drag),
                      ORVIX_SYSTEM(ui::screen::scroll_focused_input_into_view),
                      ORVIX_SYSTEM(ui::screen::update_sidebar_scrollbar),
                  }
                      .run_if(in_launcher));
  ui::signin::add_sign_in_systems(app);
}

}  // namespace orvix::launcher::ui
