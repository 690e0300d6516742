/*
 * Places the bars of a tick and flips a checkbox when its interaction state turns to pressed. The
 * new state is stored on the clickable node first and then carried down two levels of children:
 * the square takes its fill and border, the tick's container its visibility. Without a theme the
 * state still flips, but nothing is redrawn.
 */
#include "src/ui/widgets/checkbox.hpp"

#include "orvix/engine/ui/components.hpp"

namespace orvix::launcher::ui::widgets {

namespace ui = engine::ui;

void spawn_tick_bar(engine::ChildBuilder& parent, Color color, float centre_x, float centre_y, float length,
                    float angle) {
  ui::Node bar;
  bar.position = ui::PositionType::Absolute;
  // The inset is the corner of the bar before it is turned, half its size from the centre: a
  // centre at 9.6 with a length of 10.2 gives a left edge at 4.5.
  bar.inset.left = ui::Val::px(centre_x - length * 0.5f);
  bar.inset.top = ui::Val::px(centre_y - 1.0f);
  bar.width = ui::Val::px(length);
  bar.height = ui::Val::px(2.0f);
  parent.spawn(bar, ui::BackgroundColor{color}, ui::Rotation{angle});
}

void handle_checkbox_click(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<UiTheme>();
  engine::World& world = ctx.world;
  for (auto [e, state, checkbox] :
       ctx.query<const ui::Interaction, CheckboxState>().with<Checkbox>().changed<ui::Interaction>()) {
    if (state != ui::Interaction::Pressed) continue;
    const bool checked = !checkbox.get().checked;
    checkbox->checked = checked;
    if (!theme) continue;
    for (engine::Entity square : world.children(e)) {
      if (!world.has<CheckboxBox>(square)) continue;
      if (auto bg = world.get_mut<ui::BackgroundColor>(square)) {
        bg.set_if_changed(ui::BackgroundColor{checked ? theme->accent : Color::transparent()});
      }
      if (auto border = world.get_mut<ui::BorderColor>(square)) {
        border.set_if_changed(ui::BorderColor{checked ? theme->accent : theme->border});
      }
      for (engine::Entity icon : world.children(square)) {
        if (!world.has<CheckboxIcon>(icon)) continue;
        if (auto node = world.get_mut<ui::Node>(icon)) {
          node.set_if_changed(&ui::Node::visibility, checked ? ui::Visibility::Inherited : ui::Visibility::Hidden);
        }
      }
    }
  }
}

}  // namespace orvix::launcher::ui::widgets
