// A headless launcher with the screen: the widget app at 1280 × 720 with the states, the
// locale (in a private configuration folder), the game library and the sign-in plugin; the
// background worker's start is recorded instead of run unless a test asks for the real one.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "../../locale/locale_test_env.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/library/game_library.hpp"
#include "src/library/games_plugin.hpp"
#include "src/shell/app_state.hpp"
#include "src/shell/states_plugin.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/login_plugin.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/screen.hpp"
#include "widgets/widgets_app.hpp"

namespace orvix::launcher::ui::screen::testing {

namespace eui = engine::ui;
using engine::Entity;

/// A node's border box in window pixels.
struct Box {
  float left, top, right, bottom;
};

struct ScreenApp {
  locale::testing::TempConfigHome config;
  std::vector<net::BackgroundImageJob> jobs;
  std::optional<widgets::testing::WidgetApp> w;

  /// `before` runs on the app before the plugins are added (resources to keep, seams).
  /// A saved language unless `first_run`: the first-run picker would cover the screen.
  explicit ScreenApp(const std::function<void(engine::App&)>& before = {}, bool real_worker = false,
                     bool first_run = false) {
    if (!first_run) {
      std::filesystem::create_directories(config.folder());
      std::ofstream(config.file()) << "en";
    }
    w.emplace(1280, 720, [&](engine::App& app) {
      if (!real_worker) {
        app.insert_resource(
            BackgroundWorkerStarter{[this](net::BackgroundImageJob job) -> Expected<Ok, std::string> {
              jobs.push_back(std::move(job));
              return Ok{};
            }});
      }
      if (before) before(app);
      app.add_plugin(locale::LocalePlugin{});
      app.add_plugin(shell::StatesPlugin{});
      app.add_plugin(library::GamesPlugin{});
      app.add_plugin(LoginPlugin{});
    });
    frame();
    frame();
  }
  engine::World& world() { return w->world(); }
  const ui::widgets::UiTheme& theme() { return w->theme(); }
  void frame() { w->frame(); }

  template <class M>
  std::vector<Entity> all() {
    return engine::Query<const M>(world(), 0).entities();
  }
  template <class M>
  Entity one() {
    auto e = all<M>();
    return e.size() == 1 ? e.front() : Entity::null();
  }
  Box box(Entity e) {
    const auto* c = world().get<eui::ComputedNode>(e);
    if (!c) return {0, 0, 0, 0};
    return {c->centre_x - c->width / 2, c->centre_y - c->height / 2, c->centre_x + c->width / 2,
            c->centre_y + c->height / 2};
  }
  template <class M>
  Box box() {
    return box(one<M>());
  }
  /// The text of the first span of `e`.
  std::string text(Entity e) {
    const auto* t = world().get<eui::Text>(e);
    return t && !t->spans.empty() ? std::string(t->spans[0].text.view()) : std::string();
  }
  library::GameLibrary& library() { return world().resource_mut<library::GameLibrary>().write(); }
  library::SessionData& session() { return world().resource_mut<library::SessionData>().write(); }
};

}  // namespace orvix::launcher::ui::screen::testing
