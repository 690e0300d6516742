#include "src/ui/login/login_plugin.hpp"

#include "src/states/app_state.hpp"
#include "src/ui/login/resources.hpp"

namespace orvix::launcher::ui::login {

using states::AppState;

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

  app.add_systems(engine::OnEnter(AppState::Loading), ORVIX_SYSTEM(request_launcher));
}

}  // namespace orvix::launcher::ui::login
