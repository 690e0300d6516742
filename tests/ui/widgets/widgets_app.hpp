// A headless launcher app with the window shell, the UI layer, the theme and the widget kit,
// driven by synthetic keys and pointer events on a virtual clock.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/platform/headless_backend.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/plugin.hpp"
#include "src/ui/widgets/theme.hpp"
#include "src/ui/widgets/checkbox.hpp"
#include "src/ui/widgets/input_builders.hpp"
#include "src/ui/widgets/password_eye.hpp"
#include "src/ui/widgets/text_input.hpp"
#include "src/ui/widgets/widgets_plugin.hpp"
#include "build_paths.hpp"

namespace orvix::launcher::ui::widgets::testing {

namespace eui = engine::ui;
using engine::Entity;

/// Resource: while `on`, each frame spends 9 ms of virtual time before the UI pass, past half a
/// frame's budget, so that a change's drawing waits (three frames at most) and the window shows
/// the layout drawn before it (`add_slow_frames`, `WidgetApp::slow_frames`).
struct SlowFrames {
  std::shared_ptr<engine::VirtualClock> clock;
  bool on = false;
};

inline void spend_frame_time(engine::SystemContext& ctx) {
  const auto& slow = ctx.world.resource_ref<SlowFrames>();
  if (slow.on && slow.clock) slow.clock->advance(std::chrono::milliseconds(9));
}

/// Lets a test's frames be made slow; for the `extra` of a `WidgetApp`.
inline void add_slow_frames(engine::App& app) {
  app.insert_resource(SlowFrames{});
  app.add_systems(engine::stage::Update, ORVIX_SYSTEM(spend_frame_time));
}

struct WidgetApp {
  std::shared_ptr<engine::platform::HeadlessBackend> backend;
  engine::App app;
  std::shared_ptr<engine::VirtualClock> clock;

  explicit WidgetApp(int width = 800, int height = 400, const std::function<void(engine::App&)>& extra = {}) {
    engine::platform::WindowSettings settings;
    settings.width = width;
    settings.height = height;
    backend = std::make_shared<engine::platform::HeadlessBackend>(settings);
    clock = app.use_virtual_clock();
    app.insert_resource(AssetFolder{orvix::testing::source_dir() / "assets"});
    app.add_plugin(engine::platform::PlatformPlugin{settings, backend});
    app.add_plugin(eui::UiPlugin{});
    app.add_plugin(ThemePlugin{});
    app.add_plugin(WidgetsPlugin{});
    if (extra) extra(app);
    app.update();
    world().resource_ref<eui::UiAssets>().wait_all();
  }

  engine::World& world() { return app.world(); }
  const UiTheme& theme() { return *world().resource<UiTheme>(); }
  /// Makes the frames from now on slow, or fast again (an app built with `add_slow_frames`).
  void slow_frames(bool on) {
    auto& slow = world().resource_ref<SlowFrames>();
    slow.clock = clock;
    slow.on = on;
  }
  /// One frame after `secs` of virtual time.
  void frame(double secs = 1.0 / 60.0) {
    clock->advance_seconds(secs);
    app.update();
  }
  template <class C>
  const C& get(Entity e) {
    return *world().get<C>(e);
  }
  TextInput& input(Entity e) { return world().get_mut<TextInput>(e).bypass_change_detection(); }
  std::string text(Entity e) { return std::string(get<TextInput>(e).text.view()); }

  /// A field node as the forms build it, at (x, y) with size (w, h), with its parts (and the
  /// eye button for passwords).
  Entity field(float x, float y, float w, float h, InputKind kind = InputKind::Text, const char* placeholder = "Type") {
    eui::Node node;
    node.position = eui::PositionType::Absolute;
    node.inset.left = eui::Val::px(x);
    node.inset.top = eui::Val::px(y);
    node.width = eui::Val::px(w);
    node.height = eui::Val::px(h);
    node.border = eui::Edges::all(1.0f);
    TextInput in;
    in.kind = kind;
    in.placeholder = placeholder;
    Entity e = world().spawn(node, UiInput{}, in, PasswordReveal{}, eui::Interaction{},
                             eui::BackgroundColor{theme().surface}, eui::BorderColor{theme().border},
                             eui::BorderRadius::all(theme().radius));
    engine::Commands commands(world());
    engine::ChildBuilder children(commands, e);
    spawn_text_input_parts(children, InputFont{theme().font_regular, theme().font_md}, theme(), placeholder,
                           theme().text_muted, kind == InputKind::Password ? 36.0f : 0.0f);
    if (kind == InputKind::Password) spawn_password_eye_button(children);
    commands.apply();
    return e;
  }

  /// A checkbox as the forms build it: the clickable node, its 18 px square and the tick.
  Entity checkbox(float x, float y) {
    eui::Node node;
    node.position = eui::PositionType::Absolute;
    node.inset.left = eui::Val::px(x);
    node.inset.top = eui::Val::px(y);
    eui::Node square;
    square.width = eui::Val::px(18.0f);
    square.height = eui::Val::px(18.0f);
    square.border = eui::Edges::all(1.0f);
    eui::Node icon;
    icon.position = eui::PositionType::Absolute;
    icon.inset.left = eui::Val::px(0.0f);
    icon.inset.top = eui::Val::px(0.0f);
    icon.width = eui::Val::percent(100.0f);
    icon.height = eui::Val::percent(100.0f);
    icon.visibility = eui::Visibility::Hidden;
    engine::Commands commands(world());
    Entity e = commands.spawn(node, Checkbox{}, CheckboxState{}, eui::Interaction{})
                   .with_children([&](engine::ChildBuilder& cb) {
                     cb.spawn(square, CheckboxBox{}, eui::BackgroundColor{Color::transparent()},
                              eui::BorderColor{theme().border}, eui::BorderRadius::all(4.0f))
                         .with_children([&](engine::ChildBuilder& sq) {
                           sq.spawn(icon, CheckboxIcon{}).with_children([&](engine::ChildBuilder& tick) {
                             for (const TickBar& bar : {k_tick_short, k_tick_long}) {
                               spawn_tick_bar(tick, theme().text_on_accent, bar.centre_x, bar.centre_y, bar.length,
                                              bar.angle);
                             }
                           });
                         });
                   })
                   .id();
    commands.apply();
    return e;
  }

  /// The first descendant of `e` that carries marker M.
  template <class M>
  Entity part(Entity e) {
    for (Entity c : world().children(e)) {
      if (world().has<M>(c)) return c;
      if (Entity d = part<M>(c); !d.is_null()) return d;
    }
    return Entity::null();
  }
  /// The characters a part node shows.
  template <class M>
  std::string shown(Entity field) {
    const auto* t = world().get<eui::Text>(part<M>(field));
    return t && !t->spans.empty() ? std::string(t->spans[0].text.view()) : std::string("<none>");
  }
  template <class M>
  eui::Display display(Entity field) {
    return world().get<eui::Node>(part<M>(field))->display;
  }

  void push(const SDL_Event& e) { backend->push_event(e); }
  void key(bool down, SDL_Keycode sym, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    push(e);
  }
  void text_event(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
    push(e);
  }
  /// Presses and releases a key that types `t` (one ASCII character).
  void type_char(char c) {
    const char t[2] = {c, 0};
    const auto sym = static_cast<SDL_Keycode>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    key(true, sym, SDL_GetScancodeFromKey(sym));
    text_event(t);
    key(false, sym, SDL_GetScancodeFromKey(sym));
  }
  void type(const std::string& s) {
    for (char c : s) type_char(c);
  }
  /// Presses and releases a key without text (a named key, or a letter while Control is held).
  void tap(SDL_Keycode sym) {
    key(true, sym, SDL_GetScancodeFromKey(sym));
    key(false, sym, SDL_GetScancodeFromKey(sym));
  }
  /// A key with Control held through the frame; the release arrives with the next frame's input.
  void ctrl(SDL_Keycode sym) {
    key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
    tap(sym);
    frame();
    key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  }
  /// A chord pressed and released before the next frame (a quick hand, a busy machine): `modifier`
  /// down, the key, `modifier` up, all in one frame's input.
  void quick_chord(SDL_Keycode modifier, SDL_Scancode modifier_code, SDL_Keycode sym) {
    key(true, modifier, modifier_code);
    tap(sym);
    key(false, modifier, modifier_code);
  }

  void move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
  }
  void button(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 0;
    push(e);
  }
  /// A full click at (x, y): pressed in one frame, released in the next.
  void click(int x, int y, double secs = 1.0 / 60.0) {
    move(x, y);
    button(true);
    frame(secs);
    button(false);
    frame();
  }
  void leave_window() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_LEAVE;
    push(e);
  }
};

}  // namespace orvix::launcher::ui::widgets::testing
