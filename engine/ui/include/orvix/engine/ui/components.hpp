// The UI's ECS components: what systems put on entities to make nodes (style, colours, radius,
// outline, rotation, z-indices, images, scroll positions, interaction) and what the UI pass
// writes back (`ComputedNode`). Owns the data only; the systems live in the UI plugin.
#pragma once

#include <cstdint>

#include "orvix/engine/ui/assets.hpp"
#include "orvix/engine/ui/draw.hpp"
#include "orvix/engine/ui/style.hpp"
#include "orvix/engine/ui/text.hpp"

namespace orvix::engine::ui {

// `Node` (style.hpp) marks an entity as a UI node; `Text` (text.hpp), `BorderRadius`
// (style.hpp) and `Outline` (draw.hpp) are components too.

/// Fill of the border box, alpha-blended over what lies below.
struct BackgroundColor {
  Color color;
  friend bool operator==(const BackgroundColor&, const BackgroundColor&) = default;
};

/// Colour of the border (its widths are the style's).
struct BorderColor {
  Color color;
  friend bool operator==(const BorderColor&, const BorderColor&) = default;
};

/// Rotation of the node and its descendants about the node's centre, in radians, clockwise.
struct Rotation {
  float radians = 0.0F;
  friend bool operator==(const Rotation&, const Rotation&) = default;
};

/// Order among siblings (roots count as siblings): higher above, equal in tree order.
struct ZIndex {
  int value = 0;
  friend bool operator==(const ZIndex&, const ZIndex&) = default;
};

/// Lifts the node with its subtree out of the tree order: above every node without a global
/// z-index when positive or zero, below when negative; among themselves by value.
struct GlobalZIndex {
  int value = 0;
  friend bool operator==(const GlobalZIndex&, const GlobalZIndex&) = default;
};

/// An image stretched over the node's content box. It never gives the node a size.
struct ImageNode {
  ImageHandle image;
  Color tint = Color::white();
  bool flip_x = false;
  friend bool operator==(const ImageNode&, const ImageNode&) = default;
};

/// Vertical scroll offset of a node whose overflow scrolls, in logical pixels, 0 at the top.
/// Systems set it freely; the UI pass clamps it to [0, content − viewport] and writes the
/// clamped value back.
struct ScrollPosition {
  float y = 0.0F;
  friend bool operator==(const ScrollPosition&, const ScrollPosition&) = default;
};

/// Pointer state of a clickable node (having this component makes a node clickable). Written
/// by the pointer pass only when it changes; systems may set it too (a pressed state set by a
/// system lasts until the next release of the left button).
struct Interaction {
  enum State : std::uint8_t { None, Hovered, Pressed };
  State state = None;
  friend bool operator==(const Interaction&, const Interaction&) = default;
  friend bool operator==(const Interaction& i, State s) { return i.state == s; }
};

/// Whether a node stops the pointer from reaching the nodes below it. Without this component,
/// clickable nodes block and other nodes let the pointer pass.
struct FocusPolicy {
  enum Kind : std::uint8_t { Block, Pass };
  Kind kind = Block;
  friend bool operator==(const FocusPolicy&, const FocusPolicy&) = default;
};

/// What the last UI pass computed for a node.
struct ComputedNode {
  /// Border-box size in physical pixels.
  float width = 0.0F;
  float height = 0.0F;
  /// Centre of the border box in the window, physical pixels (before rotation).
  float centre_x = 0.0F;
  float centre_y = 0.0F;
  /// Logical pixels per physical pixel (1 / the window's scale factor).
  float inverse_scale_factor = 1.0F;
  /// Content height measured from the padding box's top, physical pixels (for scrolling).
  float content_height = 0.0F;
  /// Visible after inheritance, and laid out (not under display none).
  bool visible = false;
  friend bool operator==(const ComputedNode&, const ComputedNode&) = default;
};

}  // namespace orvix::engine::ui
