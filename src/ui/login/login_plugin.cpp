#include "src/ui/login/login_plugin.hpp"

#include "src/states/app_state.hpp"
#include "src/ui/login/account_panel.hpp"
#include "src/ui/login/background_picture.hpp"
#include "src/ui/login/block_dialogs.hpp"
#include "src/ui/login/code_entry.hpp"
#include "src/ui/login/dialog_scroll.hpp"
#include "src/ui/login/form_binding.hpp"
#include "src/ui/login/form_switch.hpp"
#include "src/ui/login/game_panel.hpp"
#include "src/ui/login/resources.hpp"
#include "src/ui/login/screen.hpp"
#include "src/ui/login/sidebar_scroll.hpp"
#include "src/ui/login/submit_button.hpp"
#include "src/ui/login/terms_dialog.hpp"
#include "src/ui/login/window_chrome.hpp"
#include "src/ui/widgets/input_systems.hpp"

namespace orvix::launcher::ui::login {

using states::AppState;
using states::LoginState;

void request_launcher(engine::SystemContext& ctx) { ctx.set_next_state(AppState::Launcher); }

void LoginPlugin::build(engine::App& app) const {
  auto& world = app.world();
  world.insert_resource_if_absent(LoginFormData{});
  world.insert_resource_if_absent(BackgroundImageLoader{});
  world.insert_resource_if_absent(SessionData{});
  world.insert_resource_if_absent(GameSessions{});
  world.insert_resource_if_absent(TermsScrollbarDragState{});
  world.insert_resource_if_absent(TermsLoader{});
  world.insert_resource_if_absent(PenaltyScrollbarDragState{});
  world.insert_resource_if_absent(SidebarScrollbarDragState{});
  world.insert_resource_if_absent(ResendCooldown{});

  using engine::stage::Update;
  const auto in_launcher = engine::in_state(AppState::Launcher);
  app.add_systems(engine::OnEnter(AppState::Loading), ORVIX_SYSTEM(request_launcher));
  app.add_systems(engine::OnEnter(AppState::Launcher), ORVIX_SYSTEM(spawn_login_screen));
  app.add_systems(Update, engine::SystemSet(ORVIX_SYSTEM(update_bundle_version)).run_if(in_launcher));
  app.add_systems(engine::OnExit(AppState::Launcher), ORVIX_SYSTEM(cleanup_login_screen));
  app.add_systems(Update, engine::SystemSet{
                              ORVIX_SYSTEM(poll_background_image),
                              ORVIX_SYSTEM(handle_title_bar_drag),
                              ORVIX_SYSTEM(handle_minimize_button),
                              ORVIX_SYSTEM(handle_window_button_hover),
                              ORVIX_SYSTEM(handle_background_tab_clicks),
                              ORVIX_SYSTEM(handle_game_action_clicks),
                              ORVIX_SYSTEM(handle_game_action_hover),
                              ORVIX_SYSTEM(update_game_action_tooltip),
                              ORVIX_SYSTEM(sync_game_panels),
                              ORVIX_SYSTEM(hide_blocked_game_panel),
                          }
                              .run_if(in_launcher));
  app.add_systems(Update, engine::SystemSet{
                              ORVIX_SYSTEM(handle_site_logo_click),
                          }
                              .run_if(in_launcher));
  app.add_systems(Update, engine::SystemSet{
                              ORVIX_SYSTEM(handle_sidebar_scroll_wheel),
                              ORVIX_SYSTEM(handle_sidebar_scrollbar_drag),
                              ORVIX_SYSTEM(scroll_focused_input_into_view),
                              ORVIX_SYSTEM(update_sidebar_scrollbar),
                          }
                              .run_if(in_launcher));

  // The sign-in forms' hooks and systems (code entry, countdown and resend, field binding,
  // submit look, account panel, blocking dialogs, terms dialog, dialog scrolling).
  app.add_systems(engine::OnEnter(LoginState::AwaitingCode),
                  {ORVIX_SYSTEM(switch_to_code_form), ORVIX_SYSTEM(start_resend_cooldown)});
  app.add_systems(engine::OnEnter(LoginState::ResetPassword), ORVIX_SYSTEM(start_resend_cooldown));
  app.add_systems(engine::OnEnter(LoginState::EmailInput), ORVIX_SYSTEM(switch_to_email_form));
  app.add_systems(engine::OnEnter(LoginState::CreatePassword), ORVIX_SYSTEM(switch_to_create_password_form));
  app.add_systems(engine::OnEnter(LoginState::ResetPassword), ORVIX_SYSTEM(switch_to_reset_password_form));
  app.add_systems(engine::OnEnter(LoginState::LoggedIn), ORVIX_SYSTEM(switch_to_account_panel));
  app.add_systems(engine::stage::Update,
                  engine::SystemSet{
                      ORVIX_SYSTEM(redirect_code_box_click).after(widgets::handle_input_focus),
                      ORVIX_SYSTEM(update_code_digit_display).after(handle_code_input),
                  }
                      .run_if(in_launcher));
  app.add_systems(engine::stage::Update,
                  engine::SystemSet{
                      ORVIX_SYSTEM(swap_session_on_tab_change),
                      ORVIX_SYSTEM(sync_email_to_form_data),
                      ORVIX_SYSTEM(sync_keep_login_to_form_data),
                      ORVIX_SYSTEM(update_validation_tooltip),
                      ORVIX_SYSTEM(hide_tooltip_on_input),
                      ORVIX_SYSTEM(handle_code_input),
                      ORVIX_SYSTEM(update_submit_button_loading),
                      ORVIX_SYSTEM(update_submit_button_disabled),
                      ORVIX_SYSTEM(restore_submit_button_text),
                      ORVIX_SYSTEM(update_quick_access_button_loading),
                      ORVIX_SYSTEM(handle_code_timer_expired),
                      ORVIX_SYSTEM(handle_block_modal_dismiss),
                      ORVIX_SYSTEM(replace_quick_access_on_token_loss),
                      ORVIX_SYSTEM(show_pending_ban_modal),
                  }
                      .run_if(in_launcher));
  app.add_systems(engine::stage::Update,
                  engine::SystemSet{
                      ORVIX_SYSTEM(handle_switch_account_hover),
                      ORVIX_SYSTEM(handle_switch_account_click),
                      ORVIX_SYSTEM(handle_terms_checkbox),
                      ORVIX_SYSTEM(handle_terms_buttons),
                      ORVIX_SYSTEM(handle_terms_scroll_wheel),
                      ORVIX_SYSTEM(handle_terms_scrollbar_drag),
                      ORVIX_SYSTEM(update_terms_scrollbar_thumb),
                      ORVIX_SYSTEM(handle_penalty_scroll_wheel),
                      ORVIX_SYSTEM(handle_penalty_scrollbar_drag),
                      ORVIX_SYSTEM(update_penalty_scrollbar_thumb),
                      ORVIX_SYSTEM(handle_auth_mode_link),
                      ORVIX_SYSTEM(sync_auth_mode_texts),
                      ORVIX_SYSTEM(refresh_email_placeholder),
                  }
                      .run_if(in_launcher));
  app.add_systems(engine::stage::Update,
                  engine::SystemSet{
                      ORVIX_SYSTEM(show_legal_texts).after(start_terms_fetch),
                      ORVIX_SYSTEM(sync_password_fields),
                      ORVIX_SYSTEM(limit_password_inputs),
                      ORVIX_SYSTEM(sync_password_group_visibility),
                      ORVIX_SYSTEM(handle_resend_click),
                      ORVIX_SYSTEM(update_resend_link),
                      ORVIX_SYSTEM(detect_terms_scrolled_to_end),
                      ORVIX_SYSTEM(animate_terms_accept_flash),
                      ORVIX_SYSTEM(start_terms_fetch),
                  }
                      .run_if(in_launcher));
}

}  // namespace orvix::launcher::ui::login
