// Small shorthands the form and dialog builders share: node shapes written once (full-width
// columns, centred boxes, the dialogs' header and footer bands), plain texts and labels bound to
// a message key. Owns no component and spawns nothing by itself.
#pragma once

#include <string>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/components.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen::style {

namespace eui = engine::ui;

/// A column 100 % wide.
inline eui::Node full_width_column() {
  eui::Node n;
  n.width = eui::Val::percent(100.0F);
  n.flex_direction = eui::FlexDirection::Column;
  return n;
}

/// A node whose children are centred on both axes.
inline eui::Node centred() {
  eui::Node n;
  n.justify_content = eui::JustifyContent::Center;
  n.align_items = eui::AlignItems::Center;
  return n;
}

/// A node covering its whole parent (or the window, for a root).
inline eui::Node covering() {
  eui::Node n;
  n.position = eui::PositionType::Absolute;
  n.inset.left = eui::Val::px(0.0F);
  n.inset.top = eui::Val::px(0.0F);
  n.width = eui::Val::percent(100.0F);
  n.height = eui::Val::percent(100.0F);
  return n;
}

/// A band across a dialog box: 100 % wide, padded `horizontal` left and right and `vertical`
/// top and bottom, with a 1 px border on one side (top for footers, bottom for headers), not
/// shrinking.
inline eui::Node band(float horizontal, float vertical, bool border_top) {
  eui::Node n;
  n.width = eui::Val::percent(100.0F);
  n.padding = eui::Edges::xy(horizontal, vertical);
  if (border_top) {
    n.border.top = 1.0F;
  } else {
    n.border.bottom = 1.0F;
  }
  n.flex_shrink = 0.0F;
  return n;
}

/// A plain text, set once and never re-translated.
inline eui::Text text(std::string value, const eui::FontHandle& font, float size, ui::widgets::Color color) {
  return eui::Text::plain(std::move(value), font, size, color);
}

/// Spawns a label bound to `key` (empty until the translation pass fills it).
inline engine::EntityCommands bound_label(engine::ChildBuilder& parent, eui::Node node, std::string_view key,
                                          const eui::FontHandle& font, float size, ui::widgets::Color color) {
  return parent.spawn(std::move(node), eui::Text::plain("", font, size, color), locale::Tr{std::string(key)});
}

}  // namespace orvix::launcher::ui::screen::style
