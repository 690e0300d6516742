// The sign-in plugin's resources and the start of the launcher state.
#include "src/ui/login_plugin.hpp"

#include <gtest/gtest.h>

#include "src/library/games_plugin.hpp"
#include "src/shell/app_state.hpp"
#include "src/shell/states_plugin.hpp"
#include "src/library/resources.hpp"
#include "src/ui/widgets/input_systems.hpp"

namespace orvix::launcher::ui {
namespace {

// Builds an app from the states, games and sign-in plugins without a window, then checks which
// resources exist and which state it reaches after two updates. The second test covers clearing a
// session, both filled and untouched.
TEST(LoginPlugin, KeepsResourcesThatExistAndEntersTheLauncher) {
  engine::App app;
  app.use_virtual_clock();
  library::SessionData saved;
  saved.nickname = "Ada";
  // Inserted ahead of the plugins, so the nickname check below fails if one of them replaces an
  // existing session with a default one.
  app.insert_resource(std::move(saved));
  app.add_plugin(shell::StatesPlugin{});
  app.add_plugin(library::GamesPlugin{});
  // The widget kit comes first in the launcher; sign-in systems are ordered after its focus system
  // and before it draws the fields.
  app.add_systems(engine::stage::Update,
                  {ORVIX_SYSTEM(widgets::handle_input_focus), ORVIX_SYSTEM(widgets::update_input_display)});
  app.add_plugin(LoginPlugin{});
  auto& world = app.world();
  EXPECT_EQ(world.resource<library::SessionData>()->nickname, "Ada");
  // `resource` gives a null pointer for a missing resource, so these lines check presence and say
  // nothing about contents.
  EXPECT_NE(world.resource<library::LoginFormData>(), nullptr);
  EXPECT_NE(world.resource<library::BackgroundImageLoader>(), nullptr);
  EXPECT_NE(world.resource<library::GameSessions>(), nullptr);
  EXPECT_NE(world.resource<library::TermsScrollbarDragState>(), nullptr);
  EXPECT_NE(world.resource<library::TermsLoader>(), nullptr);
  EXPECT_NE(world.resource<library::PenaltyScrollbarDragState>(), nullptr);
  EXPECT_NE(world.resource<library::SidebarScrollbarDragState>(), nullptr);
  EXPECT_NE(world.resource<library::ResendCooldown>(), nullptr);

  // Nothing in the test requests the Launcher state: the plugins must bring it about by themselves
  // within these two updates.
  app.update();
  app.update();
  EXPECT_EQ(world.resource<engine::State<shell::AppState>>()->current, shell::AppState::Launcher);
}

TEST(SessionData, ClearResetsEveryField) {
  library::SessionData session;
  session.refresh_token = orvix::SecretString("token");
  session.nickname = "Ada";
  session.penalty_status = "Zk";
  session.player_id = 7;
  session.public_id = 8;
  session.logging_in = session.persistent = session.blocked = true;
  library::clear_session_data(session);
  // One expression covers the five values, so a single one left behind fails the check.
  EXPECT_FALSE(session.refresh_token || session.nickname || session.penalty_status || session.player_id ||
               session.public_id);
  EXPECT_FALSE(session.logging_in || session.persistent || session.blocked);
  // Clearing a session that was never filled must leave it just as empty.
  library::SessionData fresh;
  library::clear_session_data(fresh);
  EXPECT_FALSE(fresh.refresh_token || fresh.nickname);
}

}  // namespace
}  // namespace orvix::launcher::ui
