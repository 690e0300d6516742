// Markers and the flag that the screen, the sign-in flow and the widget kit share: launcher
// buttons, scrollbar thumbs and the per-frame scrollbar-drag flag. Owns these types only; the
// drag systems belong to the scrollbars' owners, the pointer shape to button.hpp.
#pragma once

namespace orvix::launcher::ui::widgets {

/// Marker the builders put on the launcher's action buttons; the sign-in flow finds its
/// buttons through it. Keyboard focus order does not: every node with an interaction state
/// that is not a text field counts as a button there (window buttons and links included).
struct UiButton {};

/// Marker of a scrollbar thumb node (it has an interaction state).
struct ScrollbarThumb {};

/// Resource: true while some scrollbar is being dragged in the current frame. Reset to false at
/// the start of every frame; a drag system sets it in every update in which a drag goes on.
struct AnyScrollbarDragging {
  bool dragging = false;
  friend bool operator==(const AnyScrollbarDragging&, const AnyScrollbarDragging&) = default;
};

}  // namespace orvix::launcher::ui::widgets
