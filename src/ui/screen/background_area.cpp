// The background area right of the sidebar: the game tab and the game panel's nodes in their
// first state (the panel's systems fill them from the first update on).
#include "src/locale/locale_plugin.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/screen.hpp"
#include "src/ui/screen/screen_nodes.hpp"
#include "src/ui/widgets/components.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using eui::Val;

namespace {

// A slanted piece standing `offset` px outside its button's left (`left` true) or right edge.
eui::Node piece(bool left, float offset, float width) {
  // A negative inset moves the piece outward. With offset 22 and width 22 it spans -22 to 0 and
  // touches the button's edge; with offset 34 and width 29 it spans -34 to -5, so the two boxes
  // overlap by 17 px.
  const Val outside = Val::px(-offset);
  // The insets go in as left, right, top, bottom. Only one side is fixed, while top and bottom are
  // both 0, so the piece stretches to the button's full height.
  eui::Node node = nodes::absolute(left ? outside : Val::auto_(), left ? Val::auto_() : outside, Val::px(0.0F),
                                   Val::px(0.0F));
  node.width = Val::px(width);
  return node;
}

// The strip sits at the area's left edge, 60 px above the bottom. Start alignment keeps the tab as
// wide as its content.
void spawn_tab_strip(engine::ChildBuilder& area, const ui::widgets::UiTheme& theme,
                     const eui::ImageHandle& wedge, const eui::ImageHandle& stripe) {
  eui::Node strip = nodes::column(nodes::absolute(Val::px(0.0F), Val::auto_(), Val::auto_(), Val::px(60.0F)));
  strip.align_items = eui::AlignItems::Start;
  strip.row_gap = theme.space_xs;
  area.spawn(strip).with_children([&](engine::ChildBuilder& tabs) {
    eui::Node tab = nodes::centred(eui::Node{});
    tab.padding = eui::Edges::xy(theme.space_xl, theme.space_md);
    tabs.spawn(tab, BackgroundTabButton{}, widgets::UiButton{}, packages::GameId::Vantorel,
               eui::Interaction{}, eui::BackgroundColor{theme.accent})
        .with_children([&](engine::ChildBuilder& t) {
          t.spawn(eui::Node{}, nodes::text("Vantorel", theme.font_semibold, theme.font_lg, theme.text_on_accent));
          // The tab stands against the left edge, so its slanted pieces go on the right. The image
          // flag follows the side: false for right-hand pieces, true for left-hand ones.
          t.spawn(piece(false, 22.0F, 22.0F), TabDiagonalPiece{}, eui::ImageNode{wedge, theme.accent, false});
          t.spawn(piece(false, 34.0F, 29.0F), TabDiagonalPiece{}, eui::ImageNode{stripe, theme.accent, false});
        });
  });
}

// Hangs the chip below its button, as a child, so it moves with the button and takes no room in
// the button's own layout.
void spawn_version_chip(engine::ChildBuilder& button, const ui::widgets::UiTheme& theme,
                        const eui::ImageHandle& wedge, const eui::ImageHandle& stripe) {
  const ui::widgets::Color chip_colour = theme.panel.with_alpha(0.75F);
  const float s = chip_piece_scale(theme);
  // A top inset of 100 percent starts the chip at the button's lower edge, with the right edges
  // aligned.
  eui::Node chip = nodes::absolute(Val::auto_(), Val::px(0.0F), Val::percent(100.0F), Val::auto_());
  // chip_piece_scale uses the same 24; change both together or the slanted pieces lose their
  // proportions.
  chip.height = Val::px(24.0F);
  chip.margin.top = theme.space_xs;
  chip.padding.left = chip.padding.right = theme.space_md;
  chip.align_items = eui::AlignItems::Center;
  // Display::None takes the chip out of the layout until a version is there to show.
  chip.display = eui::Display::None;
  // Put on the chip and on each node inside it, so that none of them keeps the pointer from what
  // lies beneath.
  const eui::FocusPolicy pass{eui::FocusPolicy::Pass};
  button.spawn(chip, BundleVersionChip{}, eui::BackgroundColor{chip_colour}, pass)
      .with_children([&](engine::ChildBuilder& c) {
        // Offset and width shrink by the same factor, so this piece still ends exactly at the
        // chip's edge: -22s + 22s = 0.
        c.spawn(piece(true, 22.0F * s, 22.0F * s), eui::ImageNode{wedge, chip_colour, true}, pass);
        c.spawn(piece(true, 34.0F * s, 29.0F * s), eui::ImageNode{stripe, chip_colour, true}, pass);
        c.spawn(eui::Node{},
                nodes::text("", theme.font_semibold, theme.font_sm, theme.text_secondary.with_alpha(0.85F),
                            eui::TextJustify::Left, eui::LineBreak::NoWrap),
                BundleVersionLabel{}, pass);
      });
}

void spawn_tooltip(engine::ChildBuilder& button, const ui::widgets::UiTheme& theme) {
  // A bottom inset of 100 percent places the tooltip above the button, on the opposite side from
  // the version chip.
  eui::Node tip = nodes::absolute(Val::auto_(), Val::px(theme.space_xl), Val::auto_(), Val::percent(100.0F));
  tip.margin.bottom = theme.space_sm;
  tip.padding = eui::Edges::xy(12.0F, 8.0F);
  // Hidden, unlike the chip's Display::None, still lays the tooltip out; being absolute, it pushes
  // nothing aside.
  tip.visibility = eui::Visibility::Hidden;
  button
      .spawn(tip, GameActionTooltip{}, eui::BackgroundColor{theme.surface}, eui::BorderRadius::all(4.0F),
             eui::GlobalZIndex{10})
      .with_children([&](engine::ChildBuilder& t) {
        t.spawn(eui::Node{},
                nodes::text("", theme.font_regular, theme.font_sm, theme.text, eui::TextJustify::Left,
                            eui::LineBreak::NoWrap),
                GameActionTooltipText{}, locale::Tr{"game-login-required"});
      });
}

void spawn_game_panel(engine::ChildBuilder& area, const ui::widgets::UiTheme& theme,
                      const library::GameLibrary& library, const eui::ImageHandle& wedge,
                      const eui::ImageHandle& stripe) {
  // Stands at the right edge with the same 60 px bottom inset as the tab strip, so the button and
  // the tab line up at the bottom. The version chip hangs into that 60 px, so a smaller inset
  // leaves it less room.
  eui::Node panel = nodes::column(nodes::absolute(Val::auto_(), Val::px(0.0F), Val::auto_(), Val::px(60.0F)));
  panel.align_items = eui::AlignItems::End;
  panel.row_gap = theme.space_sm;
  area.spawn(panel, GamePanel{}).with_children([&](engine::ChildBuilder& p) {
    eui::Node chip;
    // The chip and the track keep a distance from the window edge, while the button has no such
    // margin and reaches it; that is why the button has slanted pieces on its left only.
    chip.margin.right = theme.space_xl;
    chip.padding = eui::Edges::xy(theme.space_md, theme.space_xs);
    p.spawn(chip, GameStatusChip{}, eui::BackgroundColor{theme.panel.with_alpha(0.75F)},
            eui::BorderRadius::all(theme.radius))
        .with_children([&](engine::ChildBuilder& c) {
          c.spawn(eui::Node{}, nodes::text("", theme.font_regular, theme.font_sm, theme.text), GameStatusText{});
        });

    // Read once at spawn, so a screen built in the middle of a download shows the track from its
    // first frame.
    const bool downloading = std::holds_alternative<library::game_status::Downloading>(
        library::status_or_checking(library::game_entry(library, packages::GameId::Vantorel)));
    eui::Node track = nodes::sized(Val::px(280.0F), Val::px(6.0F));
    track.margin.right = theme.space_xl;
    // A hidden track keeps its 6 px row, so the status chip above does not jump when a download
    // starts or ends. Inherited lets the track vanish together with a hidden panel.
    track.visibility = downloading ? eui::Visibility::Inherited : eui::Visibility::Hidden;
    p.spawn(track, GameProgressTrack{}, eui::BackgroundColor{theme.surface}, eui::BorderRadius::all(3.0F))
        .with_children([&](engine::ChildBuilder& t) {
          // The width is a percentage of the 280 px track: at 50 percent the fill is 140 px wide.
          t.spawn(nodes::sized(Val::percent(0.0F), Val::percent(100.0F)), GameProgressFill{},
                  eui::BackgroundColor{theme.accent}, eui::BorderRadius::all(3.0F));
        });

    eui::Node button = nodes::centred(eui::Node{});
    // Keeps short labels from shrinking the button; a longer label widens it to the left, since
    // the panel is anchored on the right.
    button.min_width = Val::px(210.0F);
    // The vertical padding and the label's font size below both enter chip_piece_scale, so a
    // change to either has to be made there too.
    button.padding = eui::Edges::xy(theme.space_xl + 4.0F, theme.space_md + 4.0F);
    p.spawn(button, GameActionButton{}, widgets::UiButton{}, eui::Interaction{}, eui::BackgroundColor{theme.accent})
        .with_children([&](engine::ChildBuilder& b) {
          b.spawn(eui::Node{}, nodes::text("", theme.font_semibold, theme.font_lg + 2.0F, theme.text_on_accent),
                  GameActionText{});
          b.spawn(piece(true, 22.0F, 22.0F), TabDiagonalPiece{}, eui::ImageNode{wedge, theme.accent, true});
          b.spawn(piece(true, 34.0F, 29.0F), TabDiagonalPiece{}, eui::ImageNode{stripe, theme.accent, true});
          spawn_version_chip(b, theme, wedge, stripe);
          spawn_tooltip(b, theme);
        });
  });
}

}  // namespace

// Ratio of the chip's height to the button's, the latter taken as twice the vertical padding plus
// one text line of 1.2 times the font size. With space_md 12 and font_lg 18 that is 24 / (32 +
// 24), about 0.43, so a 22 px piece becomes about 9.4 px wide and keeps the slant of the button's.
float chip_piece_scale(const ui::widgets::UiTheme& theme) {
  return 24.0F / (2.0F * (theme.space_md + 4.0F) + 1.2F * (theme.font_lg + 2.0F));
}

void spawn_background_area(engine::ChildBuilder& root, const ui::widgets::UiTheme& theme,
                           const library::GameLibrary& library, const eui::ImageHandle& wedge,
                           const eui::ImageHandle& stripe) {
  eui::Node area = nodes::sized(Val::auto_(), Val::percent(100.0F));
  // Takes the width that the other children of the root leave over.
  area.flex_grow = 1.0F;
  // The dark colour is what shows until poll_background_image finds this node by its
  // BackgroundImageContainer and adds the picture to it.
  root.spawn(area, BackgroundImageContainer{},
             eui::BackgroundColor{ui::widgets::Color::rgba(0.05F, 0.05F, 0.08F, 1.0F)})
      .with_children([&](engine::ChildBuilder& a) {
        spawn_tab_strip(a, theme, wedge, stripe);
        spawn_game_panel(a, theme, library, wedge, stripe);
      });
}

}  // namespace orvix::launcher::ui::screen
