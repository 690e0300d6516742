// The sign-in area's submit button and validation tooltip kept in step with `LoginFormData` and
// `LoginState`: the disabled look while the form cannot be sent, the loading dots while a request
// is in flight, the label of each state, and the red tooltip above the input a message is about.
// Owns these five systems and the tooltip's look; does not decide what a submit does.
#pragma once

#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::signin {

/// Seconds between two steps of the loading dots.
inline constexpr float k_loading_step_secs = 0.3F;
/// The loading dots by step.
inline constexpr std::string_view k_loading_dots[3] = {".", "..", "..."};
/// The tooltip's fixed colour (not a theme colour).
inline constexpr ui::widgets::Color k_tooltip_background = ui::widgets::Color::rgba(0.8F, 0.2F, 0.2F, 1.0F);

/// The loading animation of one system: seconds towards the next step, and the step shown.
struct LoadingAnimation {
  float timer = 0.0F;
  int dots = 0;
  /// Advances by one frame; true when a step was taken.
  bool advance(float delta_secs);
  /// Back to rest; true when it was not at rest.
  bool reset();
};

/// Update: the flow's buttons take the muted look while the current form cannot be submitted.
void update_submit_button_disabled(engine::SystemContext& ctx);
/// Update: while a request is in flight the submit labels show the dots and the buttons the
/// muted look; the accent comes back once when it ends.
void update_submit_button_loading(engine::SystemContext& ctx);
/// Update: the label of the current state, after a change of the form data or the language.
void restore_submit_button_text(engine::SystemContext& ctx);
/// Update: rebuilds the tooltip after every change of the form data while a message is set.
void update_validation_tooltip(engine::SystemContext& ctx);
/// Update: an edit of the e-mail, password or confirmation input clears the message.
void hide_tooltip_on_input(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::signin
