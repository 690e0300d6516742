/*
 * Turns the sidebar's overflow into the size and place of the scrollbar thumb, and turns thumb
 * drags, track clicks, wheel turns and new input focus into a scroll offset. That offset is in
 * logical pixels and lives in the content wrapper's ScrollPosition, which the scrolling systems
 * write through set_offset. The pointer systems measure the layout as shown, while the scrollbar
 * update and the focus system measure the computed one. A drag lasts over several frames, so its
 * start is kept in the SidebarScrollbarDragState resource. Without exactly one wrapper nothing
 * scrolls.
 */
#include "src/ui/screen/sidebar_scroll.hpp"

#include <algorithm>
#include <optional>

#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"
#include "orvix/engine/ui/shown_layout.hpp"
#include "src/ui/screen/components.hpp"
#include "src/library/resources.hpp"
#include "src/ui/widgets/components.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using engine::Entity;

namespace {

// A copy taken when the query ran, so a later set_offset does not show in `offset`. `computed`
// holds the computed layout from single_wrapper but the shown one from shown_wrapper; the two must
// not be mixed in one calculation.
struct Wrapper {
  Entity entity;
  eui::ComputedNode computed;
  float offset = 0.0F;
};

// The one content wrapper, or none when there is not exactly one.
std::optional<Wrapper> single_wrapper(engine::SystemContext& ctx) {
  std::optional<Wrapper> found;
  int count = 0;
  for (auto [e, computed, scroll] :
       ctx.query<const eui::ComputedNode, const eui::ScrollPosition>().with<SidebarContentWrapper>()) {
    ++count;
    found = Wrapper{e, computed, scroll.y};
  }
  if (count != 1) return std::nullopt;
  return found;
}

// The one content wrapper as the window shows it: what the pointer meets while a newer layout
// waits for its drawing. None when there is not exactly one, or it is not on screen.
std::optional<Wrapper> shown_wrapper(engine::SystemContext& ctx) {
  std::optional<Wrapper> found;
  int count = 0;
  for (auto [e, scroll] : ctx.query<const eui::ScrollPosition>().with<SidebarContentWrapper>()) {
    ++count;
    if (const auto* shown = eui::shown_node(ctx.world, e)) {
      found = Wrapper{e, *shown, scroll.y};
    } else {
      found.reset();
    }
  }
  if (count != 1) return std::nullopt;
  return found;
}

// The viewport's and the content's logical heights as the window shows them.
std::pair<float, float> shown_heights(const engine::World& world, const Wrapper& wrapper) {
  float content = 0.0F;
  for (Entity child : world.children(wrapper.entity)) {
    // A child with no shown node adds nothing. Each child is converted with its own scale factor
    // before it is added.
    if (const auto* c = eui::shown_node(world, child)) content += c->height * c->inverse_scale_factor;
  }
  return {wrapper.computed.height * wrapper.computed.inverse_scale_factor, content};
}

// None for no match as well as for several, so a caller never acts on an arbitrary one of them.
template <class Marker>
std::optional<Entity> single(engine::SystemContext& ctx) {
  auto all = ctx.query<const Marker>().entities();
  if (all.size() != 1) return std::nullopt;
  return all.front();
}

// Does not limit the offset: callers clamp it first. A wrapper without a ScrollPosition is left
// alone.
void set_offset(engine::World& world, Entity wrapper, float offset) {
  if (auto scroll = world.get_mut<eui::ScrollPosition>(wrapper)) scroll.set_if_changed(eui::ScrollPosition{offset});
}

// Dialogs are recognised by their marker components, so a new dialog has to be added here before
// it stops the wheel.
bool any_modal_open(engine::SystemContext& ctx) {
  return !ctx.query<const TermsModal>().empty() || !ctx.query<const PenaltyModal>().empty() ||
         !ctx.query<const AccountReviewModal>().empty() || !ctx.query<const MaintenanceLoginModal>().empty() ||
         !ctx.query<const ClosePromptModal>().empty() || !ctx.query<const LanguagePickerModal>().empty();
}

}  // namespace

// The node's own height comes from the caller; only the children are looked up. A height of 1200
// at an inverse scale of 0.5 gives a viewport of 600.
std::pair<float, float> scroll_content_height(engine::World& world, Entity node, float computed_height,
                                              float inverse_scale) {
  float content = 0.0F;
  for (Entity child : world.children(node)) {
    if (const auto* c = world.get<eui::ComputedNode>(child)) content += c->height * c->inverse_scale_factor;
  }
  return {computed_height * inverse_scale, content};
}

void update_sidebar_scrollbar(engine::SystemContext& ctx) {
  auto wrapper = single_wrapper(ctx);
  auto track = single<SidebarScrollbarTrack>(ctx);
  auto thumb = single<SidebarScrollbarThumb>(ctx);
  if (!wrapper || !track || !thumb) return;
  const auto [v, c] =
      scroll_content_height(ctx.world, wrapper->entity, wrapper->computed.height, wrapper->computed.inverse_scale_factor);
  // The half pixel absorbs rounding: content of 600.3 in a viewport of 600 shows no track. Passing
  // this test also means that c and c - v are above zero, which the divisions below rely on.
  const bool shown = c > v + 0.5F && v > 0.0F;
  if (auto node = ctx.world.get_mut<eui::Node>(*track))
    node.set_if_changed(&eui::Node::visibility, shown ? eui::Visibility::Inherited : eui::Visibility::Hidden);
  if (!shown) return;
  // A viewport of 600 over content of 1500 gives a thumb of 40 percent. Content of 12000 would
  // give 5, which is raised to 10 so that the thumb can still be grabbed.
  const float p = std::clamp(v / c * 100.0F, 10.0F, 100.0F);
  // Share of the scroll range already used: an offset of 450 in a range of 900 is 0.5, which puts
  // a 40 percent thumb at (100 - 40) * 0.5 = 30 percent from the top.
  const float f = std::clamp(wrapper->offset / (c - v), 0.0F, 1.0F);
  if (auto node = ctx.world.get_mut<eui::Node>(*thumb)) {
    node.set_if_changed(&eui::Node::height, eui::Val::percent(p));
    // The whole inset is copied first so that its other sides keep their values.
    eui::Insets inset = node.get().inset;
    inset.top = eui::Val::percent((100.0F - p) * f);
    node.set_if_changed(&eui::Node::inset, inset);
  }
}

void handle_sidebar_scrollbar_drag(engine::SystemContext& ctx) {
  const auto* cursor = ctx.resource<eui::CursorPosition>();
  const auto* buttons = ctx.resource<eui::MouseButtons>();
  auto drag = ctx.resource_mut<library::SidebarScrollbarDragState>();
  if (!cursor || !cursor->physical || !buttons || !drag) return;
  // The track and the content as shown: the press and the pointer's moves meet those.
  auto wrapper = shown_wrapper(ctx);
  auto track = single<SidebarScrollbarTrack>(ctx);
  if (!wrapper || !track) return;
  // The cursor and the track height are physical, the scroll range is logical. They meet only as a
  // ratio of two physical lengths times r, so no scale factor is needed here.
  const float y = cursor->physical->second;
  const auto [v, c] = shown_heights(ctx.world, *wrapper);
  const float r = std::max(c - v, 0.0F);
  const auto* track_node = eui::shown_node(ctx.world, *track);
  const float h = track_node ? track_node->height : 0.0F;
  if (h <= 0.0F || r <= 0.0F) {
    // With no track height or nothing to scroll a running drag ends, and the divisions by h below
    // are never reached.
    if (drag.get().dragging) drag->dragging = false;
    return;
  }
  if (buttons->just_pressed(eui::MouseButton::Left)) {
    bool thumb_pressed = false;
    for (auto [e, state] : ctx.query<const eui::Interaction>().with<SidebarScrollbarThumb>())
      thumb_pressed = thumb_pressed || state.state == eui::Interaction::Pressed;
    const auto* track_state = ctx.world.get<eui::Interaction>(*track);
    // The thumb is asked before the track, so grabbing it does not make the content jump as a
    // track click does.
    if (thumb_pressed) {
      drag.set_if_changed(library::SidebarScrollbarDragState{y, wrapper->offset, true});
    } else if (track_state && track_state->state == eui::Interaction::Pressed) {
      const float top = track_node->centre_y - h / 2.0F;
      // With the track's top at 100, a height of 400 and a range of 900, a click at y 300 scrolls
      // to 450. No drag begins.
      set_offset(ctx.world, wrapper->entity, r * std::clamp((y - top) / h, 0.0F, 1.0F));
    }
  }
  if (!drag.get().dragging) return;
  if (buttons->pressed(eui::MouseButton::Left)) {
    const auto& d = drag.get();
    // Reckoned from the drag's start, not from the last frame, so rounding and clamping do not add
    // up. With h 400 and r 900, a move of 40 scrolls by 90.
    set_offset(ctx.world, wrapper->entity, std::clamp(d.start_offset + (y - d.start_cursor_y) * r / h, 0.0F, r));
    if (auto any = ctx.resource_mut<widgets::AnyScrollbarDragging>()) any.set_if_changed(widgets::AnyScrollbarDragging{true});
  } else {
    drag->dragging = false;
  }
}

void handle_sidebar_scroll_wheel(engine::SystemContext& ctx) {
  float sum = 0.0F;
  for (const auto& wheel : ctx.events<eui::MouseWheel>())
    sum += wheel.y * (wheel.unit == eui::MouseWheel::Unit::Line ? 36.0F : 1.7142857F);
  // Nothing turned (nearly every frame): nothing to look up.
  if (sum == 0.0F) return;
  if (any_modal_open(ctx)) return;
  const auto* cursor = ctx.resource<eui::CursorPosition>();
  if (!cursor || !cursor->physical) return;
  auto wrapper = shown_wrapper(ctx);
  if (!wrapper) return;
  const auto [x, y] = *cursor->physical;
  const auto& n = wrapper->computed;
  // Half extents around the centre, in physical pixels like the cursor: a turn outside the
  // wrapper's box is ignored.
  if (std::abs(x - n.centre_x) > n.width / 2.0F || std::abs(y - n.centre_y) > n.height / 2.0F) return;
  // A positive sum scrolls towards the top: offset 100 and one line of 36 give 64, and offset 20
  // stops at 0.
  set_offset(ctx.world, wrapper->entity, std::max(wrapper->offset - sum, 0.0F));
}

void scroll_focused_input_into_view(engine::SystemContext& ctx) {
  auto wrapper = single_wrapper(ctx);
  if (!wrapper) return;
  const auto& w = wrapper->computed;
  float offset = wrapper->offset;
  for (auto [e, computed] : ctx.query<const eui::ComputedNode>().added<widgets::InputFocused>()) {
    bool inside = false;
    // Climbs the parents to the wrapper, since an input may be nested at any depth; inputs
    // elsewhere are skipped.
    for (auto p = ctx.world.parent(e); p; p = ctx.world.parent(*p)) {
      if (*p == wrapper->entity) {
        inside = true;
        break;
      }
    }
    if (!inside) continue;
    const float top = computed.centre_y - computed.height / 2.0F;
    const float bottom = computed.centre_y + computed.height / 2.0F;
    const float view_top = w.centre_y - w.height / 2.0F;
    const float view_bottom = w.centre_y + w.height / 2.0F;
    // The bottom edge is tested first, so an input that sticks out at both ends is aligned by its
    // bottom. A bottom of 850 against a view bottom of 800 at an inverse scale of 0.5 adds 25
    // logical pixels.
    if (bottom > view_bottom) {
      offset += (bottom - view_bottom) * w.inverse_scale_factor;
    } else if (top < view_top) {
      offset = std::max(offset - (view_top - top) * w.inverse_scale_factor, 0.0F);
    }
  }
  set_offset(ctx.world, wrapper->entity, offset);
}

}  // namespace orvix::launcher::ui::screen
