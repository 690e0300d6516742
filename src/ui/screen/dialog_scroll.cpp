/*
 * Scrolls the terms and penalty dialogs by wheel, by a press on the scrollbar track and by
 * dragging the thumb, and sizes the thumb to match. One set of templates serves both dialogs; the
 * `ScrollDialog` constants supply the marker types, the drag resource and the wheel factors. The
 * content node's `ScrollPosition` is the shared state: wheel and drag write it, the thumb update
 * reads it. Positions and sizes are worked out in logical pixels, so physical values are scaled
 * first.
 */
#include "src/ui/screen/dialog_scroll.hpp"

#include <algorithm>
#include <optional>

#include "orvix/engine/platform/window.hpp"
#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"
#include "orvix/engine/ui/shown_layout.hpp"
#include "src/ui/screen/components.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/node_writes.hpp"
#include "src/ui/widgets/components.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using engine::Entity;
using engine::World;

namespace {

/// What differs between the two dialogs' scrolling.
template <class Content, class Track, class Thumb, class Drag>
struct ScrollDialog {
  using ContentMarker = Content;
  using TrackMarker = Track;
  using ThumbMarker = Thumb;
  using DragState = Drag;
  // Logical pixels scrolled per wheel unit, for devices that report lines and for those that
  // report pixels.
  float per_line;
  float per_pixel;
};

// One line of wheel movement scrolls the terms by 36, and 10 pixel units by about 17.1; the
// penalty text below moves by 21 and 10.
constexpr ScrollDialog<TermsScrollContent, TermsScrollbarTrack, TermsScrollbarThumb,
                       library::TermsScrollbarDragState>
    k_terms{36.0F, 1.7142857F};
constexpr ScrollDialog<PenaltyScrollContent, PenaltyScrollbarTrack, PenaltyScrollbarThumb,
                       library::PenaltyScrollbarDragState>
    k_penalty{21.0F, 1.0F};

// Height in logical pixels, or 0 for a node that has no computed layout yet.
float viewport_height(const World& world, Entity node) {
  const auto* computed = world.get<eui::ComputedNode>(node);
  return computed ? computed->height * computed->inverse_scale_factor : 0.0F;
}

// The scrolling range as the window shows it, which a press on the track or a drag of the
// thumb acts on while a newer layout waits for its drawing.
float shown_range(const World& world, Entity content) {
  // Content children shown at 900 and 300 in a view of 400 give a range of 800. Content that fits,
  // or a view not shown yet, gives 0.
  const auto* view = eui::shown_node(world, content);
  if (!view) return 0.0F;
  float total = 0.0F;
  for (Entity child : world.children(content))
    if (const auto* c = eui::shown_node(world, child)) total += c->height * c->inverse_scale_factor;
  return std::max(total - view->height * view->inverse_scale_factor, 0.0F);
}

// Zero matches and several matches are treated alike, so callers act just when the dialog part is
// unambiguous.
template <class Dialog>
std::optional<Entity> only(engine::SystemContext& ctx) {
  const auto found = ctx.query<>().template with<Dialog>().entities();
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

template <class D>
void scroll_wheel(engine::SystemContext& ctx, const D& dialog) {
  auto wheel = ctx.events<eui::MouseWheel>();
  const auto content = only<typename D::ContentMarker>(ctx);
  if (!content) {
    // Drops the wheel events that arrive while the dialog is closed; left unread, they could
    // scroll it as soon as it opens.
    wheel.clear();
    return;
  }
  auto position = ctx.world.get_mut<eui::ScrollPosition>(*content);
  while (const auto* event = wheel.next()) {
    // Skipped events are still consumed by the loop. Passing over a zero `y` also avoids marking
    // the position as changed for purely sideways movement.
    if (!position || event->y == 0.0F) continue;
    const float factor = event->unit == eui::MouseWheel::Unit::Line ? dialog.per_line : dialog.per_pixel;
    // The layout clamps the offset to the content's range.
    position->y -= event->y * factor;
  }
}

// Handles the start of a press first, then the continuing drag, so a drag begun in this run goes
// straight on to the second part. The drag resource carries the starting cursor and offset from
// frame to frame.
template <class D>
void scrollbar_drag(engine::SystemContext& ctx, const D&) {
  const auto* window = ctx.resource<engine::platform::WindowInfo>();
  const auto* cursor = ctx.resource<eui::CursorPosition>();
  const auto* buttons = ctx.resource<eui::MouseButtons>();
  auto drag = ctx.resource_mut<typename D::DragState>();
  if (!window || !cursor || !buttons || !drag || !cursor->physical) return;
  const auto [x, y] = *cursor->physical;
  // Outside the window a drag neither moves nor ends: the release may come back later.
  if (x < 0.0F || y < 0.0F || x >= static_cast<float>(window->physical_width) ||
      y >= static_cast<float>(window->physical_height))
    return;
  // The cursor arrives in physical pixels, while the track box and scroll offset are logical; at a
  // scale of 1.5, a `y` of 300 becomes 200.
  const float cursor_y = y / window->effective_scale();
  const bool went_down = buttons->just_pressed(eui::MouseButton::Left);

  bool thumb_pressed = false;
  for (auto [e, interaction] : ctx.query<const eui::Interaction>().template with<typename D::ThumbMarker>())
    thumb_pressed = thumb_pressed || is_pressed(interaction);
  bool track_pressed = false;
  for (auto [e, interaction] : ctx.query<const eui::Interaction>().template with<typename D::TrackMarker>())
    track_pressed = track_pressed || is_pressed(interaction);

  const auto content = only<typename D::ContentMarker>(ctx);
  const auto track = only<typename D::TrackMarker>(ctx);
  const auto range = [&]() { return shown_range(ctx.world, *content); };
  // The track's logical height and top as shown; no jump or drag through a track not shown yet.
  struct TrackBox {
    float top;
    float height;
  };
  const auto track_box = [&]() -> std::optional<TrackBox> {
    const auto* computed = track ? eui::shown_node(ctx.world, *track) : nullptr;
    if (!computed) return std::nullopt;
    const float h = computed->height * computed->inverse_scale_factor;
    if (h <= 0.0F) return std::nullopt;
    // The layout stores the centre, so half the height is taken off to get the top edge.
    return TrackBox{computed->centre_y * computed->inverse_scale_factor - h / 2.0F, h};
  };

  // The thumb is tested before the track, so a press reported by both starts a drag instead of a
  // jump. `just_pressed` limits this to the moment the button goes down.
  if (thumb_pressed && went_down) {
    auto& d = drag.write();
    d.dragging = true;
    d.start_y = cursor_y;
    if (content)
      if (const auto* position = ctx.world.get<eui::ScrollPosition>(*content)) d.start_offset = position->y;
  } else if (track_pressed && went_down && track && content) {
    // With the track's top at 100 and height 400, a press at 200 is a fraction of 0.25, which in a
    // range of 800 jumps to offset 200. The jump does not start a drag.
    if (const auto box = track_box()) {
      const float fraction = std::clamp((cursor_y - box->top) / box->height, 0.0F, 1.0F);
      if (auto position = ctx.world.get_mut<eui::ScrollPosition>(*content))
        position.set_if_changed(eui::ScrollPosition{range() * fraction});
    }
  }

  // Reading through `get` leaves the resource unmarked in the frames without a drag.
  if (!drag.get().dragging) return;
  if (!buttons->pressed(eui::MouseButton::Left)) {
    drag->dragging = false;
    return;
  }
  if (content) {
    const float r = range();
    if (r > 0.0F) {
      const auto box = track_box();
      if (!box) return;
      // Computed from the values at the start of the drag, not from the last frame, so rounding
      // and clamping do not add up. Start offset 100, cursor moved by 50, range 800 and track 400
      // give 100 + 50 * 800 / 400 = 200.
      const float offset = std::clamp(drag.get().start_offset + (cursor_y - drag.get().start_y) * r / box->height, 0.0F, r);
      if (auto position = ctx.world.get_mut<eui::ScrollPosition>(*content))
        position.set_if_changed(eui::ScrollPosition{offset});
    }
  }
  // Raised in each run in which the drag gets this far; this function does not lower it.
  if (auto dragging = ctx.resource_mut<widgets::AnyScrollbarDragging>()) dragging.set_if_changed(widgets::AnyScrollbarDragging{true});
}

// Measures the current computed layout, unlike the drag, which works on the layout as shown.
template <class D>
void scrollbar_thumb(engine::SystemContext& ctx, const D&) {
  const auto content = only<typename D::ContentMarker>(ctx);
  const auto thumb = only<typename D::ThumbMarker>(ctx);
  if (!content || !thumb) return;
  const auto* position = ctx.world.get<eui::ScrollPosition>(*content);
  const ThumbGeometry geometry = thumb_geometry(viewport_height(ctx.world, *content), content_height(ctx.world, *content),
                                                position ? position->y : 0.0F);
  // Percentages refer to the thumb's parent, so the thumb follows a resized track. Both writes
  // happen just on a difference; `inset.top` is a nested field and is compared by hand.
  if (auto node = ctx.world.get_mut<eui::Node>(*thumb)) {
    node.set_if_changed(&eui::Node::height, eui::Val::percent(geometry.height_percent));
    if (node.get().inset.top != eui::Val::percent(geometry.top_percent)) node->inset.top = eui::Val::percent(geometry.top_percent);
  }
}

}  // namespace

// Sums the direct children's heights in logical pixels; gaps between them and the node's own
// padding are not counted.
float content_height(const World& world, Entity node) {
  float total = 0.0F;
  for (Entity child : world.children(node))
    if (const auto* computed = world.get<eui::ComputedNode>(child)) total += computed->height * computed->inverse_scale_factor;
  return total;
}

ThumbGeometry thumb_geometry(float viewport, float content, float offset) {
  // Content that fits gets the default geometry. Past this line content is greater than both 0 and
  // the viewport, so neither division below can be by zero.
  if (viewport >= content || content <= 0.0F) return {};
  ThumbGeometry g;
  // Viewport 400, content 1200 and offset 400 give a height of 33.3 and a top of 33.3, half of the
  // 66.7 left over. Very long content keeps a thumb of 10 percent, which then travels over the
  // other 90.
  g.height_percent = std::clamp(viewport / content * 100.0F, 10.0F, 100.0F);
  const float fraction = std::clamp(offset / (content - viewport), 0.0F, 1.0F);
  g.top_percent = (100.0F - g.height_percent) * fraction;
  return g;
}

// Plain functions over the templates: each one fixes the dialog, so the marker types and drag
// state of the two cannot be mixed.
void handle_terms_scroll_wheel(engine::SystemContext& ctx) { scroll_wheel(ctx, k_terms); }
void handle_terms_scrollbar_drag(engine::SystemContext& ctx) { scrollbar_drag(ctx, k_terms); }
void update_terms_scrollbar_thumb(engine::SystemContext& ctx) { scrollbar_thumb(ctx, k_terms); }
void handle_penalty_scroll_wheel(engine::SystemContext& ctx) { scroll_wheel(ctx, k_penalty); }
void handle_penalty_scrollbar_drag(engine::SystemContext& ctx) { scrollbar_drag(ctx, k_penalty); }
void update_penalty_scrollbar_thumb(engine::SystemContext& ctx) { scrollbar_thumb(ctx, k_penalty); }

}  // namespace orvix::launcher::ui::screen
