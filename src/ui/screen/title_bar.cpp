// The title bar over the whole window: the drag area, the title centred over the background
// area, the back arrow and the language, minimise and close buttons.
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/screen.hpp"
#include "src/ui/screen/screen_nodes.hpp"
#include "src/ui/widgets/components.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using eui::Val;

namespace {

// The full height makes the whole height of the bar clickable, not just the glyph.
eui::Node window_button() { return nodes::centred(nodes::sized(Val::px(46.0F), Val::percent(100.0F))); }

}  // namespace

// The bar spreads its children apart, but the drag area and the title holder are placed absolutely
// and take no part in that. Only the back button and the button group do, so they end up at the
// left and right edges.
void spawn_title_bar(engine::ChildBuilder& root, const ui::widgets::UiTheme& theme, eui::ImageHandle globe) {
  // The buttons need a BackgroundColor from the start: the hover system in window_chrome.cpp
  // queries for that component and passes over a button without it.
  const auto transparent = eui::BackgroundColor{ui::widgets::Color::transparent()};
  eui::Node bar = nodes::absolute(Val::px(0.0F), Val::auto_(), Val::px(0.0F), Val::auto_());
  bar.width = Val::percent(100.0F);
  bar.height = Val::px(32.0F);
  bar.align_items = eui::AlignItems::Center;
  bar.justify_content = eui::JustifyContent::SpaceBetween;
  root.spawn(bar).with_children([&](engine::ChildBuilder& b) {
    eui::Node drag = nodes::absolute(Val::px(0.0F), Val::auto_(), Val::px(0.0F), Val::auto_());
    drag.width = drag.height = Val::percent(100.0F);
    b.spawn(drag, TitleBarDragArea{}, eui::Interaction{});

    // Begins where the sidebar ends, so the title is centred over the rest: in a window of 1280
    // with a sidebar of 360 its middle is at 820.
    eui::Node holder =
        nodes::centred(nodes::absolute(Val::px(theme.sidebar_width), Val::px(0.0F), Val::px(0.0F), Val::auto_()));
    holder.height = Val::percent(100.0F);
    b.spawn(holder).with_children([&](engine::ChildBuilder& h) {
      h.spawn(eui::Node{}).with_children([&](engine::ChildBuilder& plain) {
        plain.spawn(eui::Node{}, nodes::text("Orvix Launcher", theme.font_semibold, theme.font_sm,
                                             theme.text_secondary.with_alpha(0.85F)));
      });
    });

    eui::Node back = window_button();
    // Hidden, not left out: it keeps its place in the row. As the row's only child the button
    // group would move to the left edge.
    back.visibility = eui::Visibility::Hidden;
    b.spawn(back, BackButton{}, LoginAction::Back, widgets::UiButton{}, eui::Interaction{}, transparent)
        .with_children([&](engine::ChildBuilder& g) {
          g.spawn(eui::Node{}, nodes::text("\u2190", theme.font_regular, 28.0F, theme.text));
        });

    // The width follows the content: three buttons of 46 make 138 pixels.
    eui::Node buttons = nodes::sized(Val::auto_(), Val::percent(100.0F));
    buttons.align_items = eui::AlignItems::Center;
    b.spawn(buttons).with_children([&](engine::ChildBuilder& w) {
      w.spawn(window_button(), LanguageButton{}, eui::Interaction{}, transparent)
          .with_children([&](engine::ChildBuilder& g) {
            // The handle is moved into this one node, so nothing added after this may use `globe`.
            g.spawn(nodes::sized(Val::px(18.0F), Val::px(18.0F)), eui::ImageNode{std::move(globe), theme.accent, false});
          });
      w.spawn(window_button(), MinimizeButton{}, eui::Interaction{}, transparent)
          .with_children([&](engine::ChildBuilder& g) {
            g.spawn(eui::Node{}, nodes::text("\u2212", theme.font_regular, 22.0F, theme.accent));
          });
      w.spawn(window_button(), CloseButton{}, eui::Interaction{}, transparent)
          .with_children([&](engine::ChildBuilder& g) {
            g.spawn(eui::Node{}, nodes::text("\u00d7", theme.font_regular, 22.0F, theme.accent));
          });
    });
  });
}

}  // namespace orvix::launcher::ui::screen
