// Scrolling of the terms and penalty dialogs: the wheel, the thumb drag and track clicks, and the
// thumb's size and place, one mechanism for both dialogs with their own markers, drag state and
// wheel factors. Owns these six systems and `content_height`; the sidebar's scrollbar is the
// screen's.
#pragma once

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::screen {

/// The sum of the logical heights of the node's direct children that have been laid out.
float content_height(const engine::World& world, engine::Entity node);

/// Height of the thumb (percent of the track, never below 10) and its top (percent) for a
/// viewport, a content height and a scroll offset, all logical pixels.
struct ThumbGeometry {
  float height_percent = 100.0F;
  float top_percent = 0.0F;
  friend bool operator==(const ThumbGeometry&, const ThumbGeometry&) = default;
};
ThumbGeometry thumb_geometry(float viewport, float content, float offset);

/// Update: wheel events scroll the terms by 36 per line and 36/21 per pixel.
void handle_terms_scroll_wheel(engine::SystemContext& ctx);
/// Update: a thumb press starts a drag that follows the cursor; a track press jumps.
void handle_terms_scrollbar_drag(engine::SystemContext& ctx);
/// Update: the terms thumb's height and top from the content and the offset.
void update_terms_scrollbar_thumb(engine::SystemContext& ctx);
/// The same three for the penalty dialog (21 per line, 1 per pixel).
void handle_penalty_scroll_wheel(engine::SystemContext& ctx);
void handle_penalty_scrollbar_drag(engine::SystemContext& ctx);
void update_penalty_scrollbar_thumb(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::screen
