/*
 * Colours buttons and links from their interaction state and picks the pointer shape for the
 * frame. The two hover systems visit only nodes whose interaction state changed, so a colour set
 * elsewhere stays until the next change. The drag flag is lowered before the drag systems may
 * raise it, and the pointer system reads it after them.
 */
#include "src/ui/widgets/button.hpp"

#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"
#include "src/ui/widgets/theme.hpp"
#include "src/ui/widgets/components.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::widgets {

namespace ui = engine::ui;
using engine::platform::CursorIcon;

namespace {

// Pressed is lit too, so a button held down keeps its hover colour.
bool lit(const ui::Interaction& state) { return state != ui::Interaction::None; }

}  // namespace

void reset_scrollbar_dragging(engine::SystemContext& ctx) {
  if (auto flag = ctx.resource_mut<AnyScrollbarDragging>()) flag.set_if_changed(AnyScrollbarDragging{false});
}

void handle_button_hover(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<UiTheme>();
  if (!theme) return;
  for (auto [e, state, bg] : ctx.query<const ui::Interaction, ui::BackgroundColor>().with<PrimaryButton>().changed<ui::Interaction>()) {
    bg.set_if_changed(ui::BackgroundColor{lit(state) ? theme->accent_hover : theme->accent});
  }
}

void handle_text_link_hover(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<UiTheme>();
  if (!theme) return;
  for (auto [e, state, border] : ctx.query<const ui::Interaction, ui::BorderColor>().with<TextLinkButton>().changed<ui::Interaction>()) {
    border.set_if_changed(ui::BorderColor{lit(state) ? theme->accent : Color::transparent()});
  }
}

void handle_button_cursor(engine::SystemContext& ctx) {
  const auto* window = ctx.resource<engine::platform::PrimaryWindow>();
  if (!window || !window->exists()) return;
  bool buttons = false;
  bool inputs = false;
  bool thumbs = false;
  for (auto [e, state] : ctx.query<const ui::Interaction>()) {
    if (!lit(state)) continue;
    // Fields are sorted out first, then thumbs; whatever else is lit counts as a button, with or
    // without a marker.
    if (ctx.world.has<UiInput>(e)) {
      inputs = true;
    } else if (ctx.world.has<ScrollbarThumb>(e)) {
      thumbs = true;
    } else {
      buttons = true;
    }
  }
  const auto* dragging = ctx.resource<AnyScrollbarDragging>();
  auto request = ctx.resource_mut<ui::CursorIconRequest>();
  if (!request) return;
  // A request for this frame, made anew every frame: not a change that anything follows.
  auto& icon = request.bypass_change_detection().icon;
  // The hand wins over a field lit at the same time, and a drag keeps it after the pointer has
  // slipped off the thumb. With only a field lit the icon stays as it is, so the arrow cannot
  // replace the text beam.
  if (thumbs || buttons || (dragging && dragging->dragging)) {
    icon = CursorIcon::PointingHand;
  } else if (!inputs) {
    icon = CursorIcon::Arrow;
  }
}

}  // namespace orvix::launcher::ui::widgets
