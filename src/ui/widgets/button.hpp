// Shared button behaviour: the hover colours of the two button styles, the window's pointer
// shape over clickable things and the reset of the scrollbar-drag flag. Owns these systems and
// the style markers; does not spawn buttons (the screen and form builders do).
#pragma once

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::widgets {

/// Marker of a filled button in the accent colour. Its builder gives it the `UiTheme::accent`
/// background: colours change only when the interaction state does.
struct PrimaryButton {};

/// Marker of a button that looks like a text link; its border is its underline. Its builder
/// gives it a transparent border.
struct TextLinkButton {};

/// Pre-update: clears `AnyScrollbarDragging`, so it is true in a frame only if a drag system
/// raised it there.
void reset_scrollbar_dragging(engine::SystemContext& ctx);
/// Update: primary buttons whose state changed take the accent colour at rest and the hover
/// colour while hovered or pressed.
void handle_button_hover(engine::SystemContext& ctx);
/// Update: text links whose state changed show their accent underline while hovered or pressed.
void handle_text_link_hover(engine::SystemContext& ctx);
/// Post-update: the pointing hand over buttons and thumbs and while a scrollbar is dragged,
/// nothing over fields (the text beam is theirs), the arrow elsewhere; only with a window.
void handle_button_cursor(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::widgets
