// Writes of the sign-in flow's per-frame systems into the nodes they keep in step: each one
// writes only when the value differs, so an idle screen marks nothing changed and presents
// nothing. Owns these shorthands; does not decide what is written.
#pragma once

#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/components.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

/// Whether a node's pointer state is pressed.
inline bool is_pressed(const engine::ui::Interaction& interaction) {
  return interaction.state == engine::ui::Interaction::Pressed;
}

/// Whether a node's pointer state is hovered or pressed.
inline bool is_hovered_or_pressed(const engine::ui::Interaction& interaction) {
  return interaction.state != engine::ui::Interaction::None;
}

/// Replaces the characters of a text node's single span, keeping its font, size and colour.
inline void set_text_if_changed(engine::World& world, engine::Entity e, engine::ui::TextContent content) {
  auto text = world.get_mut<engine::ui::Text>(e);
  if (!text) return;
  const auto& spans = text.get().spans;
  if (spans.size() == 1 && spans[0].text == content) return;
  auto& t = text.write();
  t.spans.resize(1);
  t.spans[0].text = std::move(content);
}

/// Sets the colour of every span of a text node.
inline void set_text_colour_if_changed(engine::World& world, engine::Entity e, ui::widgets::Color color) {
  auto text = world.get_mut<engine::ui::Text>(e);
  if (!text) return;
  bool same = true;
  for (const auto& span : text.get().spans) same = same && span.color == color;
  if (same) return;
  for (auto& span : text.write().spans) span.color = color;
}

inline void set_background_if_changed(engine::World& world, engine::Entity e, ui::widgets::Color color) {
  if (auto bg = world.get_mut<engine::ui::BackgroundColor>(e)) bg.set_if_changed(engine::ui::BackgroundColor{color});
}

inline void set_border_if_changed(engine::World& world, engine::Entity e, ui::widgets::Color color) {
  if (auto border = world.get_mut<engine::ui::BorderColor>(e)) border.set_if_changed(engine::ui::BorderColor{color});
}

inline void set_visibility_if_changed(engine::World& world, engine::Entity e, engine::ui::Visibility visibility) {
  if (auto node = world.get_mut<engine::ui::Node>(e)) node.set_if_changed(&engine::ui::Node::visibility, visibility);
}

inline void set_display_if_changed(engine::World& world, engine::Entity e, engine::ui::Display display) {
  if (auto node = world.get_mut<engine::ui::Node>(e)) node.set_if_changed(&engine::ui::Node::display, display);
}

}  // namespace orvix::launcher::ui::screen
