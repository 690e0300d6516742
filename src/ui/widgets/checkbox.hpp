// The checkbox widget: its markers and state, the tick's bars and the toggle on a press. Owns
// these; does not build the checkbox's tree (the forms do, with labels and spacing of their own).
#pragma once

#include "orvix/engine/ecs.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::widgets {

/// Marker of the clickable node (with an interaction state) that carries `CheckboxState`.
struct Checkbox {};

/// Whether a checkbox is checked; the forms read it.
struct CheckboxState {
  bool checked = false;
  friend bool operator==(const CheckboxState&, const CheckboxState&) = default;
};

/// Marker of the square: 18 x 18 px, 1 px border, 4 px radius; transparent with the resting
/// border while unchecked, filled with the accent while checked.
struct CheckboxBox {};

/// Marker of the tick's container: absolute at the square's inner top-left, 100 % x 100 %,
/// hidden while unchecked.
struct CheckboxIcon {};

/// One bar of the tick, by its centre (px from the icon's top-left), length and rotation.
struct TickBar {
  float centre_x = 0.0f;
  float centre_y = 0.0f;
  float length = 0.0f;
  /// Radians, clockwise on screen.
  float angle = 0.0f;
};

/// The two bars of the tick: the short stroke down to the point, the long stroke up from it.
inline constexpr TickBar k_tick_short{4.9f, 9.9f, 6.0f, 0.7853982f};
inline constexpr TickBar k_tick_long{9.6f, 8.1f, 10.2f, -0.82f};

/// Spawns one bar of the tick under `parent`: 2 px high, `length` wide, centred on the given
/// point and turned about it by `angle`.
void spawn_tick_bar(engine::ChildBuilder& parent, Color color, float centre_x, float centre_y, float length,
                    float angle);

/// Update: a press on a checkbox flips its state and redraws its square and tick.
void handle_checkbox_click(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::widgets
