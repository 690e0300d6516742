/*
 * Runs the launcher's plugins in a bare App and inspects the resources they leave in its world.
 * The state tests step the app with update and cover the printed names of states. The resource
 * test places a config before adding CorePlugin, so order matters there.
 */
#include <gtest/gtest.h>

#include "src/shell/config.hpp"
#include "src/shell/core_plugin.hpp"
#include "src/shell/app_state.hpp"
#include "src/shell/states_plugin.hpp"
#include "tests/shell/shell_test_support.hpp"

namespace orvix::launcher::shell {
namespace {

using orvix::engine::App;
using orvix::engine::State;

TEST(StatesPlugin, LoginStateExistsOnlyInsideLauncher) {
  App app;
  app.add_plugin(StatesPlugin{});
  app.update();
  auto& world = app.world();
  ASSERT_NE(world.resource<State<AppState>>(), nullptr);
  EXPECT_EQ(world.resource<State<AppState>>()->current, AppState::Loading);
  EXPECT_EQ(world.resource<State<LoginState>>(), nullptr);

  // set only requests the change; the next update applies it and, in the same pass, creates
  // LoginState at EmailInput.
  world.resource_ref<orvix::engine::NextState<AppState>>().set(AppState::Launcher);
  app.update();
  EXPECT_EQ(world.resource<State<AppState>>()->current, AppState::Launcher);
  ASSERT_NE(world.resource<State<LoginState>>(), nullptr);
  EXPECT_EQ(world.resource<State<LoginState>>()->current, LoginState::EmailInput);
}

TEST(StatesPlugin, StatesPrintAsTheirVariantNames) {
  EXPECT_EQ(to_string(AppState::Launcher), "Launcher");
  EXPECT_EQ(to_string(LoginState::AwaitingCode), "AwaitingCode");
  EXPECT_EQ(on_exit_name(AppState::Loading), "OnExit(Loading)");
  EXPECT_EQ(on_exit_name(LoginState::LoggedIn), "OnExit(LoggedIn)");
}

TEST(ResourcesPlugin, KeepsResourcesPlacedBeforeIt) {
  // The port differs from the placed 9, so a ServerConfig rebuilt from the environment would show
  // up as 443.
  shell::testing_support::ScopedEnv port("VANTOREL_SERVER_PORT", "443");
  shell::testing_support::ScopedEnv env("ORVIX_LAUNCHER_ENV", "staging");
  App app;
  app.insert_resource(shell::ServerConfig{"placed.example", 9});
  app.add_plugin(shell::CorePlugin{});
  const auto* server = app.world().resource<shell::ServerConfig>();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->host, "placed.example");
  EXPECT_EQ(server->port, 9);
  // GameConfig was not placed beforehand, so it must come from the plugin, with its environment
  // taken from ORVIX_LAUNCHER_ENV. The ASSERT ends the test before a null pointer could be
  // dereferenced.
  ASSERT_NE(app.world().resource<shell::GameConfig>(), nullptr);
  EXPECT_EQ(app.world().resource<shell::GameConfig>()->environment, "staging");
  ASSERT_NE(app.world().resource<shell::LauncherConfig>(), nullptr);
}

}  // namespace
}  // namespace orvix::launcher::shell
