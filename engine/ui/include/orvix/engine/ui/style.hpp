// Style of user-interface nodes: the flex subset the launcher's trees use, colours and z-indices.
// Owns plain value types only; layout (layout.hpp), drawing and the ECS components live elsewhere.
#pragma once

#include <cstdint>
#include <optional>

namespace orvix::engine::ui {

/// A length of the style: automatic, logical pixels or a percentage of the containing block.
struct Val {
  enum class Kind : std::uint8_t { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  /// Pixels for `Px`, percent (0–100) for `Percent`; unused for `Auto`.
  float value = 0.0F;

  static constexpr Val auto_() { return {}; }
  static constexpr Val px(float v) { return {Kind::Px, v}; }
  static constexpr Val percent(float v) { return {Kind::Percent, v}; }
  [[nodiscard]] constexpr bool is_auto() const { return kind == Kind::Auto; }
  /// The length against `basis`, or nothing when automatic or a percentage of an unknown size.
  [[nodiscard]] constexpr std::optional<float> resolve(std::optional<float> basis) const {
    switch (kind) {
      case Kind::Px: return value;
      case Kind::Percent:
        if (basis) return *basis * value / 100.0F;
        return std::nullopt;
      case Kind::Auto: break;
    }
    return std::nullopt;
  }
  friend constexpr bool operator==(Val, Val) = default;
};

/// Four sides in logical pixels (margin, padding, border widths).
struct Edges {
  float left = 0.0F;
  float right = 0.0F;
  float top = 0.0F;
  float bottom = 0.0F;
  static constexpr Edges all(float v) { return {v, v, v, v}; }
  static constexpr Edges xy(float x, float y) { return {x, x, y, y}; }
  [[nodiscard]] constexpr float horizontal() const { return left + right; }
  [[nodiscard]] constexpr float vertical() const { return top + bottom; }
  friend constexpr bool operator==(const Edges&, const Edges&) = default;
};

/// Four insets of a positioned node.
struct Insets {
  Val left;
  Val right;
  Val top;
  Val bottom;
  friend constexpr bool operator==(const Insets&, const Insets&) = default;
};

/// Whether the node takes part in layout at all.
enum class Display : std::uint8_t { Flex, None };
/// Visibility; hidden nodes keep their room. `Inherited` takes the parent's value (roots: visible).
enum class Visibility : std::uint8_t { Inherited, Visible, Hidden };
/// Relative nodes are placed by their parent's flex line (then shifted by their insets);
/// absolute nodes by their insets inside the parent's padding box.
enum class PositionType : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column };
/// Distribution of free space along the main axis.
enum class JustifyContent : std::uint8_t { Start, Center, End, SpaceBetween };
/// Placement on the cross axis; `Stretch` fills the line when the cross size is automatic.
enum class AlignItems : std::uint8_t { Start, Center, End, Stretch };
/// A child's own cross placement; `Auto` uses the parent's `AlignItems`.
enum class AlignSelf : std::uint8_t { Auto, Start, Center, End, Stretch };
/// Overflow of one axis: drawn outside, clipped, or clipped and scrollable (vertical axis only).
enum class OverflowAxis : std::uint8_t { Visible, Clip, Scroll };

/// Overflow per axis.
struct Overflow {
  OverflowAxis x = OverflowAxis::Visible;
  OverflowAxis y = OverflowAxis::Visible;
  static constexpr Overflow clip() { return {OverflowAxis::Clip, OverflowAxis::Clip}; }
  static constexpr Overflow scroll_y() { return {OverflowAxis::Visible, OverflowAxis::Scroll}; }
  /// A node that clips on either axis has no content-based minimum size as a flex item.
  [[nodiscard]] constexpr bool is_visible() const {
    return x == OverflowAxis::Visible && y == OverflowAxis::Visible;
  }
  friend constexpr bool operator==(const Overflow&, const Overflow&) = default;
};

/// The style of one node. Sizes include padding and border (border-box sizing). Defaults are
/// a row, relative, automatic size, no spacing, grow 0, shrink 1, inherited visibility.
struct Node {
  Display display = Display::Flex;
  Visibility visibility = Visibility::Inherited;
  PositionType position = PositionType::Relative;
  /// Offsets: for absolute nodes from the parent's padding box edges (opposing insets give the
  /// size when it is automatic); for relative nodes a shift after flex placement.
  Insets inset;
  Val width;
  Val height;
  Val min_width;
  Val min_height;
  Val max_width;
  Val max_height;
  /// Margins may be negative.
  Edges margin;
  Edges padding;
  Edges border;
  FlexDirection flex_direction = FlexDirection::Row;
  float flex_grow = 0.0F;
  float flex_shrink = 1.0F;
  Val flex_basis;
  JustifyContent justify_content = JustifyContent::Start;
  AlignItems align_items = AlignItems::Stretch;
  AlignSelf align_self = AlignSelf::Auto;
  /// Space between rows of a column.
  float row_gap = 0.0F;
  /// Space between columns of a row.
  float column_gap = 0.0F;
  Overflow overflow;
  friend bool operator==(const Node&, const Node&) = default;
};

/// A colour in sRGB with straight (not premultiplied) alpha, each component in [0, 1].
struct Color {
  float r = 0.0F;
  float g = 0.0F;
  float b = 0.0F;
  float a = 0.0F;
  static constexpr Color rgba(float r, float g, float b, float a) { return {r, g, b, a}; }
  static constexpr Color rgb(float r, float g, float b) { return {r, g, b, 1.0F}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color transparent() { return {}; }
  [[nodiscard]] constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

/// Radius per corner in logical pixels; radii of at least half the side give a circle.
struct BorderRadius {
  float top_left = 0.0F;
  float top_right = 0.0F;
  float bottom_right = 0.0F;
  float bottom_left = 0.0F;
  static constexpr BorderRadius all(float r) { return {r, r, r, r}; }
  /// The largest radius representable: any node becomes a pill or a circle.
  static constexpr BorderRadius max() { return all(3.0e38F); }
  friend constexpr bool operator==(const BorderRadius&, const BorderRadius&) = default;
};

}  // namespace orvix::engine::ui
