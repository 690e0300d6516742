// Small shorthands the form and dialog builders share: node shapes written once (full-width
// columns, centred boxes, the dialogs' header and footer bands), plain texts and labels bound to
// a message key. Owns no component and spawns nothing by itself.
#pragma once

#include <optional>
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

/// What a text node of a dialog shows: a message bound to a key with its arguments, which follows
/// the language, or a plain text that keeps the language it came in (a server's message).
struct Shown {
  std::optional<locale::Tr> tr;
  std::string plain;

  Shown(std::string text) : plain(std::move(text)) {}  // NOLINT: a plain text reads as one
  Shown(const char* text) : plain(text) {}             // NOLINT
  static Shown key(std::string key, base::Args args = {}) {
    Shown shown{std::string()};
    shown.tr = locale::Tr{std::move(key), std::move(args)};
    return shown;
  }
};

/// Spawns a text showing `shown`: bound (empty until the translation pass fills it) or plain.
inline engine::EntityCommands shown_text(engine::ChildBuilder& parent, eui::Node node, const Shown& shown,
                                         const eui::FontHandle& font, float size, ui::widgets::Color color) {
  auto e = parent.spawn(std::move(node), eui::Text::plain(shown.plain, font, size, color));
  if (shown.tr) e.insert(*shown.tr);
  return e;
}

/// The language a builder writes its texts in: the one `CurrentLanguage` holds in the world its
/// command queue belongs to (the process-wide copy lags behind a change made in this frame).
inline locale::Language builder_language(engine::ChildBuilder& parent) {
  return locale::current_language(parent.commands().world());
}

}  // namespace orvix::launcher::ui::screen::style
