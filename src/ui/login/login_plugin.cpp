/*
 * Sets up the sign-in screen in two steps: the default resources, then the state hooks and three
 * Update sets. Entering Loading asks for Launcher straight away, and entering Launcher runs the
 * first-run language picker. The copy icon's system is listed before the click handler yet runs
 * after it: the explicit ordering decides, not the place in the list.
 */
#include "src/ui/login/login_plugin.hpp"

#include "src/states/app_state.hpp"
#include "src/ui/login/close_prompt.hpp"
#include "src/ui/login/copy_id.hpp"
#include "src/ui/login/focus_order.hpp"
#include "src/ui/login/language_picker.hpp"
#include "src/ui/login/resources.hpp"

namespace orvix::launcher::ui::login {

using states::AppState;

void request_launcher(engine::SystemContext& ctx) { ctx.set_next_state(AppState::Launcher); }

void LoginPlugin::build(engine::App& app) const {
  auto& world = app.world();
  // Absent-only insertion means a resource that was set up before this plugin keeps its contents,
  // while the systems below still find one of each.
  world.insert_resource_if_absent(LoginFormData{});
  world.insert_resource_if_absent(BackgroundImageLoader{});
  world.insert_resource_if_absent(SessionData{});
  world.insert_resource_if_absent(GameSessions{});
  world.insert_resource_if_absent(TermsScrollbarDragState{});
  world.insert_resource_if_absent(TermsLoader{});
  world.insert_resource_if_absent(PenaltyScrollbarDragState{});
  world.insert_resource_if_absent(SidebarScrollbarDragState{});
  world.insert_resource_if_absent(ResendCooldown{});

  app.add_systems(engine::OnEnter(AppState::Loading), ORVIX_SYSTEM(request_launcher));
  app.add_systems(engine::OnEnter(AppState::Launcher), ORVIX_SYSTEM(open_first_run_language_picker));

  // One condition shared by the three sets below, so the buttons, the picker and tab navigation
  // are not handled while the app is still in Loading. A new set needs it too.
  const auto in_launcher = engine::in_state(AppState::Launcher);
  // Group B (the screen's part of it).
  app.add_systems(engine::stage::Update, engine::SystemSet{ORVIX_SYSTEM(handle_close_button),
                                                           ORVIX_SYSTEM(handle_close_prompt_buttons),
                                                           ORVIX_SYSTEM(handle_close_prompt_hover)}
                                             .run_if(in_launcher));
  // Group C (the screen's part of it).
  app.add_systems(engine::stage::Update,
                  engine::SystemSet{ORVIX_SYSTEM(update_copy_id_icon).after(handle_copy_id_click),
                                    ORVIX_SYSTEM(handle_copy_id_click), ORVIX_SYSTEM(handle_language_button),
                                    ORVIX_SYSTEM(handle_language_picker), ORVIX_SYSTEM(handle_language_hover)}
                      .run_if(in_launcher));
  // Group D (the screen's part of it).
  app.add_systems(engine::stage::Update, engine::SystemSet{ORVIX_SYSTEM(handle_tab_navigation)}.run_if(in_launcher));
}

}  // namespace orvix::launcher::ui::login
