/*
 * Gives every dialog the same dimmed base node and takes keyboard focus away from whatever had it.
 * Both go through the command queue, the node first and the focus drop behind it, so neither has
 * happened when the builder returns.
 */
#include "src/ui/screen/modal_root.hpp"

#include <vector>

#include "src/ui/screen/components.hpp"
#include "src/ui/screen/node_style.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;

eui::Outline keyboard_focus_outline(const ui::widgets::UiTheme& theme) {
  return eui::Outline{2.0F, 2.0F, theme.border_focus};
}

void drop_focus_under_modal(engine::World& world, ui::widgets::Color resting_border) {
  for (engine::Entity e : engine::Query<const widgets::InputFocused>(world, 0).entities()) {
    world.remove<widgets::InputFocused>(e);
    // A focus holder that is no `UiInput` loses only the marker; its border stays as it is.
    if (world.has<widgets::UiInput>(e)) {
      if (auto border = world.get_mut<eui::BorderColor>(e)) border.set_if_changed(eui::BorderColor{resting_border});
    }
  }
  for (engine::Entity e : engine::Query<const KeyboardFocus>(world, 0).entities()) {
    world.remove<KeyboardFocus>(e);
    world.remove<eui::Outline>(e);
  }
}

engine::EntityCommands spawn_modal_root(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                                        int z_index) {
  eui::Node node = style::covering();
  node.justify_content = eui::JustifyContent::Center;
  node.align_items = eui::AlignItems::Center;
  auto root = commands.spawn(node, eui::BackgroundColor{ui::widgets::Color::rgba(0.0F, 0.0F, 0.0F, 0.72F)},
                             eui::ZIndex{z_index}, eui::FocusPolicy{eui::FocusPolicy::Block});
  // The border colour is copied into the command, because the theme reference may be gone when the
  // queue is applied.
  commands.push([border = theme.border](engine::World& world) { drop_focus_under_modal(world, border); });
  return root;
}

}  // namespace orvix::launcher::ui::screen
