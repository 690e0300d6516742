// A headless 1280 x 720 app with the locale (under a private configuration folder), the
// sign-in resources and the screen's dialog, picker, prompt, focus and copy systems registered
// as the sign-in plugin registers them; builders run through `build`.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../../locale/locale_test_env.hpp"
#include "orvix/engine/ecs.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/library/game_library.hpp"
#include "src/ui/screen/close_prompt.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/copy_id.hpp"
#include "src/ui/screen/focus_order.hpp"
#include "src/ui/screen/language_picker.hpp"
#include "src/library/resources.hpp"
#include "src/ui/widgets/components.hpp"
#include "widgets/widgets_app.hpp"

namespace orvix::launcher::ui::screen::testing {

namespace eui = engine::ui;
using engine::Entity;

/// The events the screen parts send, collected every frame.
struct Sent {
  int exits = 0;
  int end_sessions = 0;
};

inline void collect_sent(engine::SystemContext& ctx) {
  auto sent = ctx.resource_mut<Sent>();
  auto exits = ctx.events<engine::AppExit>();
  while (exits.next()) ++sent->exits;
  auto ends = ctx.events<library::EndSessionAndExit>();
  while (ends.next()) ++sent->end_sessions;
}

struct PartsApp {
  locale::testing::TempConfigHome config;
  widgets::testing::WidgetApp w;

  /// `extra` adds systems of the test's own after the screen parts.
  explicit PartsApp(const std::function<void(engine::App&)>& extra = {})
      : w(1280, 720, [&](engine::App& app) {
          app.add_plugin(locale::LocalePlugin{});
          app.insert_resource(library::SessionData{});
          app.insert_resource(library::GameSessions{});
          app.insert_resource(library::GameLibrary{});
          app.insert_resource(Sent{});
          app.add_event<library::EndSessionAndExit>();
          app.add_systems(engine::stage::Update,
                          {ORVIX_SYSTEM(handle_language_button), ORVIX_SYSTEM(handle_language_picker),
                           ORVIX_SYSTEM(handle_language_hover), ORVIX_SYSTEM(handle_close_button),
                           ORVIX_SYSTEM(handle_close_prompt_buttons), ORVIX_SYSTEM(handle_close_prompt_hover),
                           ORVIX_SYSTEM(handle_copy_id_click), ORVIX_SYSTEM(update_copy_id_icon).after(handle_copy_id_click),
                           ORVIX_SYSTEM(handle_tab_navigation)});
          app.add_systems(engine::stage::Last, ORVIX_SYSTEM(collect_sent));
          if (extra) extra(app);
        }) {}

  engine::World& world() { return w.world(); }
  const ui::widgets::UiTheme& theme() { return w.theme(); }

  /// Runs a builder with a command queue, applies it and runs a frame.
  void build(const std::function<void(engine::Commands&)>& builder) {
    engine::Commands commands(world());
    builder(commands);
    commands.apply();
    w.frame();
  }
  /// Runs a child builder under a new 291 px column at (32, `top`), as the sidebar gives it.
  Entity build_in_column(const std::function<void(engine::ChildBuilder&)>& builder, float top = 100.0F) {
    eui::Node column;
    column.position = eui::PositionType::Absolute;
    column.inset.left = eui::Val::px(32.0F);
    column.inset.top = eui::Val::px(top);
    column.width = eui::Val::px(291.0F);
    column.flex_direction = eui::FlexDirection::Column;
    Entity parent;
    build([&](engine::Commands& commands) {
      parent = commands.spawn(column).with_children(builder).id();
    });
    return parent;
  }

  template <class M>
  std::vector<Entity> all() {
    return engine::Query<const M>(world(), 0).entities();
  }
  template <class M>
  Entity one() {
    auto list = all<M>();
    return list.size() == 1 ? list.front() : Entity::null();
  }
  const eui::ComputedNode& computed(Entity e) { return *world().get<eui::ComputedNode>(e); }
  /// The node's border box in logical pixels: left, top, right, bottom.
  std::array<float, 4> rect(Entity e) {
    const auto& c = computed(e);
    return {c.centre_x - c.width / 2, c.centre_y - c.height / 2, c.centre_x + c.width / 2, c.centre_y + c.height / 2};
  }
  /// The text a node shows (its spans joined).
  std::string text(Entity e) {
    const auto* t = world().get<eui::Text>(e);
    std::string out;
    if (t)
      for (const auto& s : t->spans) out += s.text.view();
    return out;
  }
  /// Every text under `e`, in tree order.
  std::vector<std::string> texts(Entity e) {
    std::vector<std::string> out;
    std::function<void(Entity)> walk = [&](Entity n) {
      if (world().has<eui::Text>(n)) out.push_back(text(n));
      for (Entity c : world().children(n)) walk(c);
    };
    walk(e);
    return out;
  }
  void click(Entity e) {
    const auto& c = computed(e);
    w.click(static_cast<int>(c.centre_x), static_cast<int>(c.centre_y));
  }
  void set_language(locale::Language language) {
    world().resource_mut<locale::CurrentLanguage>()->language = language;
    w.frame();
  }
};

}  // namespace orvix::launcher::ui::screen::testing
