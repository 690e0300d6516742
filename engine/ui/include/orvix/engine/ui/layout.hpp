// Flex layout as a pure function over a tree of styled nodes: sizes, positions, scroll clamping
// and inherited visibility. Owns no ECS state and draws nothing; text measurement comes in
// through a callback so that layout never touches fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "orvix/engine/ui/style.hpp"

namespace orvix::engine::ui {

/// Width and height in logical pixels.
struct LayoutSize {
  float width = 0.0F;
  float height = 0.0F;
  friend constexpr bool operator==(const LayoutSize&, const LayoutSize&) = default;
};

/// Room offered to a box along one axis: a definite length, or the box's min-content or
/// max-content size is asked for.
struct AvailableSpace {
  enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0.0F;
  static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0.0F}; }
  static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0.0F}; }
  friend constexpr bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

/// Measures the content of a leaf (text): its content-box size given a known content width, or
/// else the width to fit into `available_width` (min-content: the longest unbreakable piece;
/// max-content: everything on as few lines as the text's own breaks allow).
using MeasureFn = std::function<LayoutSize(std::optional<float> known_width, AvailableSpace available_width)>;

/// One node of the input tree.
struct LayoutNode {
  Node style;
  /// Indices into `LayoutTree::nodes`, in layout order.
  std::vector<std::uint32_t> children;
  /// Content of a leaf; a node with a measure lays out no children.
  MeasureFn measure;
  /// Requested vertical scroll offset (only used when `style.overflow.y` scrolls).
  float scroll_y = 0.0F;
};

/// A tree (in fact a forest): every root is laid out against the whole window.
struct LayoutTree {
  std::vector<LayoutNode> nodes;
  /// Root nodes in spawn order.
  std::vector<std::uint32_t> roots;
};

/// The result for one node. Display-none nodes and their descendants get an all-zero box.
struct LayoutBox {
  /// Border box relative to the window in logical pixels, after the scroll offsets of the
  /// ancestors are applied.
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
  /// Height of the content measured from the padding box's top (children's margin boxes plus
  /// the bottom padding, absolute children's border boxes), at least the padding box height.
  float content_height = 0.0F;
  /// The scroll offset after clamping to [0, content height − padding box height].
  float scroll_y = 0.0F;
  /// Visible after inheritance (false also under display none).
  bool visible = false;
  /// False for nodes not laid out (display none, or under such a node).
  bool displayed = false;
};

/// Lays out every root of `tree` against a window of `window` logical pixels. Returns one box
/// per node, indexed like `tree.nodes`. Fractions of pixels are kept.
std::vector<LayoutBox> compute_layout(const LayoutTree& tree, LayoutSize window);

}  // namespace orvix::engine::ui
