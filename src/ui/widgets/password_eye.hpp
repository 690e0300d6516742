// The password reveal eye: the reveal flag of a field, the eye button and its icon, the two
// eye images made at start-up, the toggle on a press and the icon's per-frame look. Owns these;
// does not own the masking itself (update_input_display) or the images' geometry (eye_icon).
#pragma once

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/assets.hpp"

namespace orvix::launcher::ui::widgets {

/// Component on a field: true while its password is shown in clear. A password field without
/// it is always masked.
struct PasswordReveal {
  bool revealed = false;
  friend bool operator==(const PasswordReveal&, const PasswordReveal&) = default;
};

/// Component on the eye button: the field it reveals.
struct PasswordEyeButton {
  engine::Entity field;
};

/// Marker of the image node inside the eye button.
struct PasswordEyeIcon {};

/// Resource: the open eye (shown while masked) and the crossed eye (shown while revealed).
struct PasswordEyeIcons {
  engine::ui::ImageHandle eye;
  engine::ui::ImageHandle eye_off;
};

/// Draws one eye image (crossed or not) and adds it to the image assets; null only if the
/// store refused the pixels.
engine::ui::ImageHandle draw_eye_icon(engine::ui::UiAssets& assets, bool crossed);

/// Start-up: draws both images and inserts `PasswordEyeIcons` (deferred).
void setup_password_eye_icons(engine::SystemContext& ctx);
/// Update: a press on an eye button flips its field's reveal flag (when it has one).
void handle_password_eye_click(engine::SystemContext& ctx);
/// Update, after the toggle: each eye icon shows the image for its field's state, tinted brighter
/// while its button is hovered or pressed, and becomes visible once the images exist.
void update_password_eye_icon(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::widgets
