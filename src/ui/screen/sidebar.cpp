// The sidebar: logo link, the scroll area with the sign-in form or the quick-access button, and
// the scrollbar.
#include "src/locale/locale_plugin.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/forms.hpp"
#include "src/ui/screen/screen.hpp"
#include "src/ui/screen/screen_nodes.hpp"
#include "src/ui/widgets/components.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using eui::Val;

namespace {

// The heights and margins of this block are added up again in `sidebar_header_height`, so a change
// to one needs the same change in the other. The marker and the `Interaction` sit on the block
// itself, which makes the texts part of the link as well as the picture.
void spawn_logo_block(engine::ChildBuilder& sidebar, const ui::widgets::UiTheme& theme) {
  eui::Node block = nodes::column();
  block.align_items = eui::AlignItems::Center;
  block.align_self = eui::AlignSelf::Center;
  block.margin.bottom = theme.space_xl;
  sidebar.spawn(block, SiteLogoLink{}, eui::Interaction{}).with_children([&](engine::ChildBuilder& logo) {
    eui::Node image = nodes::sized(Val::px(72.0F), Val::px(72.0F));
    image.margin.bottom = theme.space_sm;
    logo.spawn(image, eui::ImageNode{theme.logo});
    logo.spawn(eui::Node{}, nodes::text("Orvix Launcher", theme.font_bold, theme.font_xxl, theme.text,
                                        eui::TextJustify::Center));
    // The 70 % is measured against the block, not the sidebar: `align_self` keeps the block from
    // stretching, so its widest child sets its width.
    eui::Node divider = nodes::sized(Val::percent(70.0F), Val::px(1.0F));
    divider.margin.top = divider.margin.bottom = theme.space_sm;
    logo.spawn(divider, eui::BackgroundColor{theme.text_secondary});
    logo.spawn(eui::Node{}, nodes::text("Q U A N D E R A", theme.font_regular, theme.font_sm, theme.text_secondary,
                                        eui::TextJustify::Center));
  });
}

void spawn_quick_access(engine::ChildBuilder& wrapper, const ui::widgets::UiTheme& theme,
                        const std::string& nickname) {
  eui::Node column = nodes::column();
  column.width = Val::percent(100.0F);
  // The column must grow to the wrapper's full height, or there would be no free space to centre
  // the button in.
  column.flex_grow = 1.0F;
  column.justify_content = eui::JustifyContent::Center;
  // Padding as tall as the header above puts the content in the middle of the whole sidebar, not
  // of the area below the logo. With an inner height of 700 and a header of 192.2, the area is
  // 507.8 high and 315.6 remain above the padding; their middle lies at 192.2 + 157.8 = 350, half
  // of 700.
  column.padding.bottom = sidebar_header_height(theme);
  wrapper.spawn(column).with_children([&](engine::ChildBuilder& col) {
    eui::Node button = nodes::centred(nodes::sized(Val::percent(100.0F), Val::px(56.0F)));
    button.border = eui::Edges::all(1.0F);
    button.column_gap = theme.space_sm;
    col.spawn(button, QuickAccessButton{}, widgets::UiButton{}, LoginAction::UseSavedSession, eui::Interaction{},
              eui::BackgroundColor{theme.accent}, eui::BorderColor{theme.border}, eui::BorderRadius::all(theme.radius))
        .with_children([&](engine::ChildBuilder& b) {
          // A small figure made of two boxes, a round head over a body with two rounded corners.
          // They stand on the bottom edge: 8 + 2 + 7 = 17 px of the 20, leaving 3 px free at the
          // top.
          eui::Node icon = nodes::column(nodes::sized(Val::px(20.0F), Val::px(20.0F)));
          icon.align_items = eui::AlignItems::Center;
          icon.justify_content = eui::JustifyContent::End;
          icon.row_gap = 2.0F;
          b.spawn(icon).with_children([&](engine::ChildBuilder& person) {
            person.spawn(nodes::sized(Val::px(8.0F), Val::px(8.0F)), eui::BackgroundColor{theme.text_on_accent},
                         eui::BorderRadius::max());
            person.spawn(nodes::sized(Val::px(16.0F), Val::px(7.0F)), eui::BackgroundColor{theme.text_on_accent},
                         eui::BorderRadius{8.0F, 8.0F, 0.0F, 0.0F});
          });
          eui::Node labels = nodes::column();
          labels.align_items = eui::AlignItems::Start;
          b.spawn(labels).with_children([&](engine::ChildBuilder& l) {
            l.spawn(eui::Node{}, nodes::text("", theme.font_regular, theme.font_xs, theme.text_on_accent),
                    locale::Tr{"login-enter-as"});
            // The nickname carries no message key, so a change of language leaves it alone; its
            // marker lets it be found later.
            l.spawn(eui::Node{}, nodes::text(nickname, theme.font_semibold, theme.font_md, theme.text_on_accent),
                    QuickAccessNickname{});
          });
        });
    // The link shares the column with the button, so the two are centred as one group.
    spawn_switch_account_link(col, theme, "login-use-other-account");
  });
}

}  // namespace

float sidebar_header_height(const ui::widgets::UiTheme& theme) {
  // The 80 is the 8 px spacer plus the 72 px logo. The rest follows the block downwards: the
  // logo's margin, the title, the 1 px divider with its two margins, the lower text and the
  // block's bottom margin. A text line counts as 1.2 times its font size. The sidebar's own
  // padding is left out, being equal above and below.
  return 80.0F + theme.space_sm + 1.2F * theme.font_xxl + 1.0F + 2.0F * theme.space_sm + 1.2F * theme.font_sm +
         theme.space_xl;
}

void spawn_sidebar(engine::ChildBuilder& root, const ui::widgets::UiTheme& theme,
                   const library::SessionData& session) {
  eui::Node sidebar = nodes::column(nodes::sized(Val::px(theme.sidebar_width), Val::percent(100.0F)));
  sidebar.padding = eui::Edges::all(theme.space_xl);
  root.spawn(sidebar, eui::BackgroundColor{theme.panel}).with_children([&](engine::ChildBuilder& side) {
    side.spawn(nodes::sized(Val::auto_(), Val::px(8.0F)));
    spawn_logo_block(side, theme);

    eui::Node area = nodes::column();
    area.width = Val::percent(100.0F);
    // Without a zero minimum, a flex item does not shrink below its content, so a long form would
    // push the area past the window instead of scrolling.
    area.min_height = Val::px(0.0F);
    area.flex_grow = 1.0F;
    side.spawn(area).with_children([&](engine::ChildBuilder& scroll) {
      // The wrapper scrolls inside an area of the same shape. The scrollbar track is its sibling,
      // not its child, so it stays in place while the content moves.
      eui::Node wrapper = area;
      wrapper.justify_content = eui::JustifyContent::Start;
      wrapper.overflow = eui::Overflow::scroll_y();
      scroll.spawn(wrapper, SidebarContentWrapper{}, eui::ScrollPosition{})
          .with_children([&](engine::ChildBuilder& content) {
            // The choice is made once, while building. An empty nickname still counts as present
            // and gives the button.
            if (session.nickname) {
              spawn_quick_access(content, theme, *session.nickname);
            } else {
              spawn_form_container(content, theme);
            }
          });

      // The negative inset centres the 6 px track in the sidebar's right padding. With a
      // `space_xl` of 32 it is -19: the track covers 13 to 19 px beyond the area, with 13 px free
      // on either side.
      eui::Node track = nodes::absolute(Val::auto_(), Val::px(-(theme.space_xl + 6.0F) / 2.0F), Val::px(0.0F),
                                        Val::px(0.0F));
      track.width = Val::px(6.0F);
      track.visibility = eui::Visibility::Hidden;
      scroll
          .spawn(track, SidebarScrollbarTrack{}, eui::Interaction{},
                 eui::BackgroundColor{ui::widgets::Color::rgba(1, 1, 1, 0.1F)}, eui::BorderRadius::all(3.0F))
          .with_children([&](engine::ChildBuilder& t) {
            eui::Node thumb = nodes::absolute(Val::auto_(), Val::auto_(), Val::px(0.0F), Val::auto_());
            thumb.width = Val::percent(100.0F);
            // The percentages refer to the track, so the thumb starts at its top with 30 % of its
            // height.
            thumb.height = Val::percent(30.0F);
            t.spawn(thumb, SidebarScrollbarThumb{}, widgets::ScrollbarThumb{}, eui::Interaction{},
                    eui::BackgroundColor{ui::widgets::Color::rgba(1, 1, 1, 0.35F)},
                    eui::BorderRadius::all(3.0F));
          });
    });
  });
}

}  // namespace orvix::launcher::ui::screen
