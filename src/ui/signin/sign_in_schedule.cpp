/*
 * Registers the sign-in systems with the app: hooks that run on entering a login state, and four
 * sets that run in `Update` while the launcher is shown. The hooks bring up the form or account
 * panel for the new state; the sets then handle input, network answers, button states, dialogs and
 * placeholders. Order is declared only between particular systems, where one follows or precedes
 * another in the same frame. Those constraints reach across sets, and some name systems that this
 * function does not add.
 */
#include "src/ui/signin/sign_in_schedule.hpp"

#include "src/shell/app_state.hpp"
#include "src/ui/signin/account_panel.hpp"
#include "src/ui/signin/auth_responses.hpp"
#include "src/ui/signin/block_dialogs.hpp"
#include "src/ui/signin/code_entry.hpp"
#include "src/ui/screen/dialog_scroll.hpp"
#include "src/ui/signin/form_binding.hpp"
#include "src/ui/signin/form_submit.hpp"
#include "src/ui/signin/form_switch.hpp"
#include "src/ui/screen/background_picture.hpp"
#include "src/ui/signin/submit_button.hpp"
#include "src/ui/signin/terms_dialog.hpp"
#include "src/ui/widgets/input_systems.hpp"

namespace orvix::launcher::ui::signin {

// The screen's systems and the shared resources this schedule orders.
using namespace ui::screen;
using namespace library;

void add_sign_in_systems(engine::App& app) {
  using engine::OnEnter;
  using engine::stage::Update;
  using shell::AppState;
  using shell::LoginState;

  // The cooldown starts on entry to this state and to `ResetPassword`, which gets its form from a
  // separate call below. The other states have no such hook here, so entering them does not
  // restart it.
  app.add_systems(OnEnter(LoginState::AwaitingCode), {ORVIX_SYSTEM(switch_to_code_form), ORVIX_SYSTEM(start_resend_cooldown)});
  app.add_systems(OnEnter(LoginState::ResetPassword), ORVIX_SYSTEM(start_resend_cooldown));
  // An expired saved session comes through here: `expire_saved_session` clears the session data
  // before it asks for this state, so the hook decides on the cleared data.
  app.add_systems(OnEnter(LoginState::EmailInput), ORVIX_SYSTEM(switch_to_email_form));
  app.add_systems(OnEnter(LoginState::CreatePassword), ORVIX_SYSTEM(switch_to_create_password_form));
  app.add_systems(OnEnter(LoginState::ResetPassword), ORVIX_SYSTEM(switch_to_reset_password_form));
  app.add_systems(OnEnter(LoginState::LoggedIn), ORVIX_SYSTEM(switch_to_account_panel));

  // Nothing of the sign-in area runs during `Loading`: the condition gates every group.
  const engine::Condition in_launcher = engine::in_state(AppState::Launcher);
  // The click redirect follows the general focus handling, which therefore cannot overwrite it
  // later in the same frame. The digits are updated after `handle_code_input`, a member of the
  // next set, so a typed digit need not wait for the next frame.
  app.add_systems(Update, engine::SystemSet{
                              ORVIX_SYSTEM(redirect_code_box_click).only_on_change().after(widgets::handle_input_focus),
                              ORVIX_SYSTEM(update_code_digit_display).only_on_change().after(handle_code_input),
                          }
                              .run_if(in_launcher));
  // The tab swap waits for the tab clicks of the same frame. No order is declared among the other
  // systems here, so one that comes to depend on another's result needs its own `after` or
  // `before`. The two loading updates go without `only_on_change`, so they are not tied to a
  // change.
  app.add_systems(Update, engine::SystemSet{
                              ORVIX_SYSTEM(swap_session_on_tab_change).only_on_change().after(handle_background_tab_clicks),
                              ORVIX_SYSTEM(handle_enter_submit).only_on_change(),
                              ORVIX_SYSTEM(handle_login_button_clicks).only_on_change(),
                              ORVIX_SYSTEM(sync_email_to_form_data).only_on_change(),
                              ORVIX_SYSTEM(sync_keep_login_to_form_data).only_on_change(),
                              ORVIX_SYSTEM(update_validation_tooltip).only_on_change(),
                              ORVIX_SYSTEM(hide_tooltip_on_input).only_on_change(),
                              ORVIX_SYSTEM(poll_network_responses).only_on_change(),
                              ORVIX_SYSTEM(handle_code_input).only_on_change(),
                              ORVIX_SYSTEM(update_submit_button_loading),
                              ORVIX_SYSTEM(update_submit_button_disabled).only_on_change(),
                              ORVIX_SYSTEM(restore_submit_button_text).only_on_change(),
                              ORVIX_SYSTEM(update_quick_access_button_loading),
                              ORVIX_SYSTEM(handle_code_timer_expired).only_on_change(),
                              ORVIX_SYSTEM(handle_block_modal_dismiss).only_on_change(),
                              ORVIX_SYSTEM(replace_quick_access_on_token_loss).only_on_change(),
                              ORVIX_SYSTEM(show_pending_ban_modal).only_on_change(),
                          }
                              .run_if(in_launcher));
  // Both placeholder refreshes come before `update_input_display`, so the text they set can be
  // displayed in the same frame instead of one late.
  app.add_systems(
      Update,
      engine::SystemSet{
          ORVIX_SYSTEM(handle_switch_account_hover).only_on_change(),
          ORVIX_SYSTEM(handle_switch_account_click).only_on_change(),
          ORVIX_SYSTEM(handle_terms_checkbox).only_on_change(),
          ORVIX_SYSTEM(handle_terms_buttons).only_on_change(),
          ORVIX_SYSTEM(handle_terms_scroll_wheel).only_on_change(),
          ORVIX_SYSTEM(handle_terms_scrollbar_drag).only_on_change(),
          ORVIX_SYSTEM(update_terms_scrollbar_thumb).only_on_change(),
          ORVIX_SYSTEM(handle_penalty_scroll_wheel).only_on_change(),
          ORVIX_SYSTEM(handle_penalty_scrollbar_drag).only_on_change(),
          ORVIX_SYSTEM(update_penalty_scrollbar_thumb).only_on_change(),
          ORVIX_SYSTEM(handle_auth_mode_link).only_on_change(),
          ORVIX_SYSTEM(sync_auth_mode_texts).only_on_change(),
          ORVIX_SYSTEM(refresh_email_placeholder).only_on_change().before(widgets::update_input_display),
          ORVIX_SYSTEM(refresh_password_placeholders).only_on_change().before(widgets::update_input_display),
      }
          .run_if(in_launcher));
  // `show_legal_texts` runs after `start_terms_fetch` although it is listed first: the constraint
  // counts, not the place in the list. Each set names `in_launcher` for itself; a set added
  // without it would also run during `Loading`.
  app.add_systems(Update, engine::SystemSet{
                              ORVIX_SYSTEM(show_legal_texts).after(start_terms_fetch),
                              ORVIX_SYSTEM(sync_password_fields).only_on_change(),
                              ORVIX_SYSTEM(limit_password_inputs).only_on_change(),
                              ORVIX_SYSTEM(sync_password_group_visibility).only_on_change(),
                              ORVIX_SYSTEM(handle_forgot_password_click).only_on_change(),
                              ORVIX_SYSTEM(handle_resend_click).only_on_change(),
                              ORVIX_SYSTEM(update_resend_link),
                              ORVIX_SYSTEM(detect_terms_scrolled_to_end).only_on_change(),
                              ORVIX_SYSTEM(animate_terms_accept_flash),
                              ORVIX_SYSTEM(start_terms_fetch).only_on_change(),
                          }
                              .run_if(in_launcher));
}

}  // namespace orvix::launcher::ui::signin
