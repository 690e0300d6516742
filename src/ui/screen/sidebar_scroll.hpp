// Scrolling of the sidebar's content: the scrollbar's geometry, the mouse wheel, the thumb drag
// and track clicks, and bringing a newly focused input into view. Owns these four systems; the
// nodes are the sidebar's.
#pragma once

#include <utility>

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::screen {

/// Viewport and content height of a scroll node in logical pixels: its computed height times its
/// inverse scale factor, and the sum of its direct children's heights converted the same way.
std::pair<float, float> scroll_content_height(engine::World& world, engine::Entity node, float computed_height,
                                              float inverse_scale);

/// Shows the track while the content overflows and places and sizes the thumb.
void update_sidebar_scrollbar(engine::SystemContext& ctx);
/// Thumb drags and clicks on the track.
void handle_sidebar_scrollbar_drag(engine::SystemContext& ctx);
/// The wheel over the sidebar's content: 36 px a line, 1.7142857 per pixel; off under a dialog.
void handle_sidebar_scroll_wheel(engine::SystemContext& ctx);
/// Scrolls just far enough to show an input that received focus in this frame.
void scroll_focused_input_into_view(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::screen
