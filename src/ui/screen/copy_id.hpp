// The account panel's copy-id button: a press puts the public id on the clipboard and turns the
// button's icon green for 1.2 seconds. Owns the button's components and its two systems; the
// button and its icon squares are built by the account panel.
#pragma once

#include <string>

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::screen {

/// The copy button, with the text it copies (the public id as the panel shows it).
struct CopyIdButton {
  std::string text;
  friend bool operator==(const CopyIdButton&, const CopyIdButton&) = default;
};

/// Seconds the confirmation colour shows, as single precision (1.200000048 s).
inline constexpr float k_copy_feedback_secs = 1.2F;

/// Present on a copy button while its confirmation shows.
struct CopyIdFeedback {
  engine::Timer timer = engine::Timer::from_seconds(k_copy_feedback_secs, engine::TimerMode::Once);
};

/// Marker of the icon's outlined squares; only direct children of the button are recoloured.
struct CopyIdIconPiece {};

/// Update: a press copies the button's text; success starts (or restarts) the confirmation,
/// failure logs WARN "Failed to copy the public id: {}".
void handle_copy_id_click(engine::SystemContext& ctx);

/// Update, after `handle_copy_id_click`: advances the confirmation and colours the icon green
/// while it lasts, else by the button's hover state.
void update_copy_id_icon(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::screen
