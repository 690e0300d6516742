// Small constructors of the node styles and texts the screen's layout repeats: absolute
// placement, fixed sizes, centred rows and one-span texts. Owns no layout decision.
#pragma once

#include <string>

#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/style.hpp"
#include "orvix/engine/ui/text.hpp"

namespace orvix::launcher::ui::screen::nodes {

namespace eui = engine::ui;
using eui::Val;

/// A node placed absolutely by the insets given (the others automatic).
inline eui::Node absolute(Val left, Val right, Val top, Val bottom) {
  eui::Node n;
  n.position = eui::PositionType::Absolute;
  n.inset = eui::Insets{left, right, top, bottom};
  return n;
}

/// A node of a fixed size.
inline eui::Node sized(Val width, Val height) {
  eui::Node n;
  n.width = width;
  n.height = height;
  return n;
}

/// Centres the node's children on both axes.
inline eui::Node centred(eui::Node n) {
  n.justify_content = eui::JustifyContent::Center;
  n.align_items = eui::AlignItems::Center;
  return n;
}

/// A column.
inline eui::Node column(eui::Node n = {}) {
  n.flex_direction = eui::FlexDirection::Column;
  return n;
}

/// One span of text.
inline eui::Text text(std::string content, const eui::FontHandle& font, float size, eui::Color color,
                      eui::TextJustify justify = eui::TextJustify::Left,
                      eui::LineBreak linebreak = eui::LineBreak::WordOrCharacter) {
  eui::Text t = eui::Text::plain(std::move(content), font, size, color);
  t.justify = justify;
  t.linebreak = linebreak;
  return t;
}

}  // namespace orvix::launcher::ui::screen::nodes
