// A tree of about 500 nodes shaped like the launcher screen (sidebar with a long form, background
// area with the game panel, title bar, one dialog with a list), laid out and drawn headless with
// SDL's software renderer. Reports: the pure layout, a full UI pass with drawing, a redraw of an
// unchanged tree (cached text), and an idle frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/platform/headless_backend.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/plugin.hpp"
#include "../../engine/ui/src/ui_state.hpp"
#include "build_paths.hpp"

namespace {

using namespace orvix::engine;
using namespace orvix::engine::ui;

// Builds one fixed tree and times different amounts of UI work on it, so that the figures can be
// compared with each other. The constructor loads the font, builds the tree and runs one frame, in
// that order: the texts need the font handle, and the layout benchmark reads the texts that the
// frame prepared. Each benchmark makes its own instance outside its timed loop. From there they
// differ in what they do before each update: force a full pass, push a window event, or nothing;
// the layout benchmark calls the layout function directly and runs no further frames.
struct Screen {
  std::shared_ptr<platform::HeadlessBackend> backend;
  App app;
  FontHandle font;
  std::size_t nodes = 0;
  Entity modal;

  Screen() {
    platform::WindowSettings settings;
    backend = std::make_shared<platform::HeadlessBackend>(settings);
    app.use_virtual_clock();
    app.add_plugin(platform::PlatformPlugin{settings, backend});
    app.add_plugin(UiPlugin{});
    std::ifstream in(orvix::testing::source_dir() / "assets/fonts/Montserrat/static/Montserrat-Regular.ttf",
                     std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    font = *app.world().resource_ref<UiAssets>().font_from_bytes(std::move(bytes));
    build();
    app.update();
  }

  // Every entity of the tree is made here, so the count in nodes stays exact; build relies on it
  // to decide when to stop. A null parent leaves the entity a root, and children are attached in
  // the order of the calls.
  template <class... C>
  Entity node(Entity parent, Node n, C&&... c) {
    Entity e = app.world().spawn(std::move(n), std::forward<C>(c)...);
    if (!parent.is_null()) app.world().add_child(parent, e);
    ++nodes;
    return e;
  }
  Entity text(Entity parent, const char* s, float size) {
    return node(parent, Node{}, Text::plain(s, font, size, Color::rgb(0.9F, 0.9F, 0.95F)));
  }

  // The screen comes to 255 nodes: 6 down to the scrolling form, 26 rows of 9, then 15 for the
  // background, the game panel and the title bar. The dialog starts with 2 more and is filled up
  // to the total.
  void build() {
    Node root;
    root.width = Val::percent(100);
    root.height = Val::percent(100);
    Entity screen = node(Entity::null(), root);
    Node side;
    side.width = Val::px(355);
    side.height = Val::percent(100);
    side.padding = Edges::all(32);
    side.flex_direction = FlexDirection::Column;
    Entity sidebar = node(screen, side, BackgroundColor{Color::rgba(0.12F, 0.12F, 0.15F, 0.95F)});
    Node logo;
    logo.flex_direction = FlexDirection::Column;
    logo.align_items = AlignItems::Center;
    logo.margin.bottom = 32;
    Entity logo_block = node(sidebar, logo, Interaction{});
    Node image;
    image.width = Val::px(72);
    image.height = Val::px(72);
    node(logo_block, image, BackgroundColor{Color::white()}, BorderRadius::all(12));
    text(logo_block, "Orvix Launcher", 32);
    Node scroll;
    scroll.flex_direction = FlexDirection::Column;
    scroll.flex_grow = 1;
    // A flex item does not normally shrink below its content; a minimum of 0 lets this one do so,
    // so that it scrolls instead of stretching the sidebar. The rows do overflow: each takes at
    // least 44 + 2 × 4 + 12 = 64 px, so 26 need 1664 px or more.
    scroll.min_height = Val::px(0);
    scroll.overflow = Overflow::scroll_y();
    Entity content = node(sidebar, scroll, ScrollPosition{40});
    for (int row = 0; row < 26; ++row) {
      Node field;
      field.flex_direction = FlexDirection::Column;
      field.row_gap = 4;
      field.margin.bottom = 12;
      Entity f = node(content, field);
      text(f, "E-mail address", 14);
      Node box;
      box.height = Val::px(44);
      box.padding = Edges::xy(12, 0);
      box.border = Edges::all(1);
      box.align_items = AlignItems::Center;
      Entity input = node(f, box, BackgroundColor{Color::rgb(0.16F, 0.16F, 0.2F)}, BorderColor{Color::rgb(0.3F, 0.3F, 0.35F)},
                          BorderRadius::all(8), Interaction{});
      text(input, "player@example.com", 16);
      Node caret;
      caret.width = Val::px(2);
      caret.height = Val::px(20);
      node(input, caret, BackgroundColor{Color::white()});
      Node hint;
      hint.justify_content = JustifyContent::SpaceBetween;
      Entity h = node(f, hint);
      text(h, "Forgot your password?", 12);
      Node button;
      button.padding = Edges::xy(8, 4);
      Entity b = node(h, button, BackgroundColor{Color::rgb(0.3F, 0.5F, 0.9F)}, BorderRadius::all(4), Interaction{});
      text(b, "Reset", 12);
    }
    Node area;
    // Takes the width the sidebar leaves, 1280 - 355 = 925 px in a window 1280 px wide.
    area.flex_grow = 1;
    area.height = Val::percent(100);
    Entity background = node(screen, area, BackgroundColor{Color::rgb(0.05F, 0.05F, 0.08F)});
    Node panel;
    panel.position = PositionType::Absolute;
    panel.inset.right = Val::px(0);
    panel.inset.bottom = Val::px(60);
    panel.flex_direction = FlexDirection::Column;
    panel.align_items = AlignItems::End;
    panel.row_gap = 8;
    Entity game = node(background, panel);
    Node chip;
    chip.padding = Edges::xy(16, 4);
    chip.margin.right = 32;
    Entity c = node(game, chip, BackgroundColor{Color::rgba(0.12F, 0.12F, 0.15F, 0.75F)}, BorderRadius::all(8));
    text(c, "Ready to play", 14);
    Node action;
    action.min_width = Val::px(210);
    action.padding = Edges::xy(36, 20);
    action.justify_content = JustifyContent::Center;
    Entity a = node(game, action, BackgroundColor{Color::rgb(0.9F, 0.4F, 0.1F)}, Interaction{});
    text(a, "PLAY", 22);
    Node bar;
    // Absolute, so the bar takes no space from the sidebar and the background, its siblings in the
    // row.
    bar.position = PositionType::Absolute;
    bar.width = Val::percent(100);
    bar.height = Val::px(32);
    bar.justify_content = JustifyContent::SpaceBetween;
    bar.align_items = AlignItems::Center;
    Entity title = node(screen, bar);
    for (int i = 0; i < 4; ++i) {
      Node btn;
      btn.width = Val::px(46);
      btn.height = Val::percent(100);
      btn.justify_content = JustifyContent::Center;
      btn.align_items = AlignItems::Center;
      Entity e = node(title, btn, Interaction{});
      text(e, "x", 22);
    }
    // A dialog with a list, as a root of its own.
    Node overlay;
    overlay.position = PositionType::Absolute;
    overlay.width = Val::percent(100);
    overlay.height = Val::percent(100);
    overlay.justify_content = JustifyContent::Center;
    overlay.align_items = AlignItems::Center;
    // Covers the whole window with a translucent colour, so drawing it means blending over
    // everything below. The entity is kept so that a benchmark can remove the dialog.
    modal = node(Entity::null(), overlay, BackgroundColor{Color::rgba(0, 0, 0, 0.72F)}, ZIndex{150});
    Node frame;
    frame.width = Val::px(420);
    frame.flex_direction = FlexDirection::Column;
    frame.padding = Edges::all(24);
    frame.border = Edges::all(1);
    Entity list = node(modal, frame, BackgroundColor{Color::rgb(0.12F, 0.12F, 0.15F)}, BorderColor{Color::rgb(0.3F, 0.3F, 0.35F)},
                       BorderRadius::all(12));
    // Each turn adds two nodes, an option and its text. Starting from 257, 120 turns end at
    // exactly 497; adding nodes anywhere above shortens this list and leaves the total about the
    // same.
    while (nodes < 497) {
      Node option;
      option.padding = Edges::xy(12, 6);
      option.justify_content = JustifyContent::SpaceBetween;
      Entity o = node(list, option, Interaction{});
      text(o, "Language", 14);
    }
  }
};

void BM_LayoutOnly(benchmark::State& state) {
  Screen s;
  // The same forest as the UI pass builds, measured with the prepared texts.
  auto& st = s.app.world().resource_ref<UiState>();
  LayoutTree tree;
  std::unordered_map<Entity, std::uint32_t> index;
  // All nodes get their index first, because the next loop looks children up with index.at, which
  // throws for an entity not yet entered.
  for (auto [e, n] : Query<const Node>(s.app.world(), 0)) {
    index.emplace(e, static_cast<std::uint32_t>(tree.nodes.size()));
    tree.nodes.push_back(LayoutNode{n, {}, {}, 0});
  }
  for (auto& [e, i] : index) {
    for (Entity c : s.app.world().children(e)) tree.nodes[i].children.push_back(index.at(c));
    // An entity without a parent starts a tree of its own; the screen and the dialog both do.
    if (!s.app.world().parent(e)) tree.roots.push_back(i);
    if (auto it = st.texts.find(e); it != st.texts.end()) {
      // A plain pointer into the UI state, which keeps ownership. It stays valid for the timed
      // loop because no frame runs after this point that could prepare the texts again.
      const PreparedText* p = it->second.prepared.get();
      tree.nodes[i].measure = [p](std::optional<float> w, AvailableSpace a) { return p->measure(w, a); };
    }
  }
  // The same tree is laid out each time, so building it is not part of the figure.
  for (auto _ : state) benchmark::DoNotOptimize(compute_layout(tree, {1280, 720}));
  state.counters["nodes"] = static_cast<double>(s.nodes);
}
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond);

void BM_FullPassAndDraw(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    // Asked for before every update, so that each timed frame is a full pass and not the idle
    // frame that BM_IdleFrame measures.
    request_full_pass(s.app.world());
    s.app.update();
  }
  state.counters["nodes"] = static_cast<double>(s.nodes);
}
BENCHMARK(BM_FullPassAndDraw)->Unit(benchmark::kMillisecond);

/// A frame in which only the window asks for a redraw: nothing is laid out or shaped again.
void redraw_frames(benchmark::State& state, Screen& s) {
  for (auto _ : state) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    // Pushed anew before each update, since an update without an event would be an idle frame. The
    // event touches no entity, so the tree stays as it was.
    s.backend->push_event(e);
    s.app.update();
  }
}

void BM_RedrawUnchanged(benchmark::State& state) {
  Screen s;
  redraw_frames(state, s);
}
BENCHMARK(BM_RedrawUnchanged)->Unit(benchmark::kMillisecond);

void BM_RedrawUnchangedWithoutDialog(benchmark::State& state) {
  Screen s;
  // Takes away 242 of the 497 nodes, including the translucent cover, so the difference from
  // BM_RedrawUnchanged is what the dialog adds to a redraw.
  s.app.world().despawn_recursive(s.modal);
  // Lets the UI deal with the removal before timing starts; otherwise the first timed frame would
  // include it.
  s.app.update();
  redraw_frames(state, s);
}
BENCHMARK(BM_RedrawUnchangedWithoutDialog)->Unit(benchmark::kMillisecond);

// No event is pushed and no entity changed between frames, which gives the floor to compare the
// redraw figures with.
void BM_IdleFrame(benchmark::State& state) {
  Screen s;
  for (auto _ : state) s.app.update();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond);

}  // namespace
