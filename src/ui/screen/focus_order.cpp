/*
 * Moves keyboard focus through the visible inputs and buttons and turns Enter or Space into a
 * button press. Each run of `handle_tab_navigation` first ends the press it made the frame before,
 * then reads the mouse and the keys, and then either presses the focused button or collects the
 * stops afresh from the tree and moves on by one. Nothing about the order is stored between
 * frames; the position is found again from the entity that carries `InputFocused` or
 * `KeyboardFocus`. Markers change through commands, borders, carets and button states directly in
 * the world.
 */
#include "src/ui/screen/focus_order.hpp"

#include <algorithm>
#include <optional>

#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"
#include "orvix/engine/ui/shown_layout.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/modal_root.hpp"
#include "src/ui/widgets/components.hpp"
#include "src/ui/widgets/text_chars.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using engine::Entity;
using engine::World;

namespace {

/// Roots of open dialogs carry a local z-order from here up.
constexpr int k_dialog_z = 100;

/// The button pressed from the keyboard, released at the start of the next frame.
struct KeyboardPress {
  // Empty when there is no press to end.
  std::optional<Entity> button;
};

// The outline goes together with the marker, as the two are added together when a button gets
// focus.
void drop_keyboard_focus(engine::SystemContext& ctx) {
  for (Entity e : ctx.query<const KeyboardFocus>().entities()) {
    ctx.commands.entity(e).remove<KeyboardFocus>().remove<eui::Outline>();
  }
}

/// The node whose stops Tab walks: the topmost dialog root, else the sign-in form.
std::optional<Entity> focus_root(engine::SystemContext& ctx) {
  std::optional<Entity> top;
  int top_z = 0;
  for (auto [e, z] : ctx.query<const eui::ZIndex>()) {
    if (z.value < k_dialog_z) continue;
    // On equal z-orders the one later in the query wins. With a penalty dialog at 100 and the
    // maintenance dialog at 110, the latter is chosen.
    if (!top || z.value >= top_z) {
      top = e;
      top_z = z.value;
    }
  }
  if (top) return top;
  for (auto [e, marker] : ctx.query<const FormContainer>()) return e;
  return std::nullopt;
}

// Thumbs and tracks carry an `Interaction` for dragging and clicking, so without this set the walk
// would take them for buttons.
std::unordered_set<Entity> skipped_nodes(engine::SystemContext& ctx) {
  std::unordered_set<Entity> skipped;
  auto add = [&](std::vector<Entity> list) { skipped.insert(list.begin(), list.end()); };
  add(ctx.query<const widgets::ScrollbarThumb>().entities());
  add(ctx.query<const TermsScrollbarTrack>().entities());
  add(ctx.query<const PenaltyScrollbarTrack>().entities());
  add(ctx.query<const SidebarScrollbarTrack>().entities());
  return skipped;
}

void focus_input(engine::SystemContext& ctx, const ui::widgets::UiTheme& theme, Entity field) {
  ctx.commands.entity(field).insert(widgets::InputFocused{});
  if (auto border = ctx.world.get_mut<eui::BorderColor>(field)) border.set_if_changed(eui::BorderColor{theme.border_focus});
  if (auto input = ctx.world.get_mut<widgets::TextInput>(field)) {
    // The caret goes to the end and the anchor to the start, selecting everything, so "abc" gets
    // caret 3 and anchor 0. An empty field gets no anchor, as there is nothing to select.
    const std::size_t n = widgets::char_count(input.get().text.view());
    input->caret = n;
    input->selection_anchor = n > 0 ? std::optional<std::size_t>(0) : std::nullopt;
  }
}

}  // namespace

void collect_tab_order(const World& world, Entity node, const std::unordered_set<Entity>& skipped,
                       std::vector<TabStop>& stops) {
  if (skipped.contains(node)) return;
  if (world.has<eui::Node>(node)) {
    // A stop is what the window shows: a node that a newer layout shows or hides while its
    // drawing waits is taken as it is on screen.
    const auto* computed = eui::shown_node(world, node);
    // Returning here drops the whole subtree, so children of a hidden node are not looked at. An
    // entity without a `Node` skips these checks, and its children are still walked.
    if (!computed || !computed->visible) return;
    if (computed->width == 0.0F && computed->height == 0.0F) return;
    const bool input = world.has<widgets::UiInput>(node);
    if (input || world.has<eui::Interaction>(node)) {
      stops.push_back({node, input});
      // Stopping at the first match keeps inner clickable nodes out of the order, such as the eye
      // button inside a password field.
      return;
    }
  }
  for (Entity child : world.children(node)) collect_tab_order(world, child, skipped, stops);
}

void handle_tab_navigation(engine::SystemContext& ctx) {
  World& world = ctx.world;
  auto& pressed = ctx.local<KeyboardPress>();
  // This comes before the keys are read, so that a new press in this frame is not cleared at once.
  // The button may have gone in the meantime, for example with its dialog, hence the check on the
  // state.
  if (pressed.button) {
    if (auto state = world.get_mut<eui::Interaction>(*pressed.button)) {
      state.set_if_changed(eui::Interaction{eui::Interaction::None});
    }
    pressed.button.reset();
  }

  if (const auto* mouse = ctx.resource<eui::MouseButtons>()) {
    const bool any = std::any_of(mouse->buttons.begin(), mouse->buttons.end(),
                                 [](const eui::MouseButtons::State& b) { return b.just_pressed; });
    if (any) drop_keyboard_focus(ctx);
  }

  bool activate = false;
  bool tab = false;
  // Shift as held at the Tab press: a quick Shift+Tab may be over by the frame's end.
  bool backward = false;
  auto keys = ctx.events<eui::KeyboardInput>();
  // All events of the frame are read before anything is done; several Tab presses in one frame
  // make a single step in the direction of the last. Key releases are ignored.
  while (const auto* key = keys.next()) {
    if (!key->pressed) continue;
    if (key->key.is(eui::NamedKey::Enter) || key->key.is(eui::NamedKey::Space)) activate = true;
    if (key->key.is(eui::NamedKey::Tab)) {
      tab = true;
      backward = key->held.shift();
    }
  }

  // Tab takes precedence when both arrive in one frame. If no button has keyboard focus, as while
  // typing in an input, Enter and Space do nothing here.
  if (activate && !tab) {
    for (auto [e, marker] : ctx.query<const KeyboardFocus>()) {
      if (auto state = world.get_mut<eui::Interaction>(e)) {
        // Written even when already pressed: a key repeat is a press of its own.
        state.write() = eui::Interaction{eui::Interaction::Pressed};
        pressed.button = e;
      }
      break;
    }
    return;
  }
  if (!tab) return;

  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto root = focus_root(ctx);
  if (!theme || !root) return;
  std::vector<TabStop> stops;
  collect_tab_order(world, *root, skipped_nodes(ctx), stops);
  if (stops.empty()) return;

  auto position_of = [&](Entity e) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < stops.size(); ++i) {
      if (stops[i].entity == e) return i;
    }
    return std::nullopt;
  };
  // Stays empty if nothing has focus or the focused node is not among the stops, for example in
  // the form behind a dialog. The walk then begins at the first stop, or at the last when going
  // backward.
  std::optional<std::size_t> current;
  const std::vector<Entity> focused_inputs = ctx.query<const widgets::InputFocused>().entities();
  if (!focused_inputs.empty()) {
    current = position_of(focused_inputs.front());
  } else {
    for (auto [e, marker] : ctx.query<const KeyboardFocus>()) {
      current = position_of(e);
      break;
    }
  }
  const std::size_t n = stops.size();
  std::size_t target = backward ? n - 1 : 0;
  // With four stops, forward from 3 gives 4 % 4 = 0, and backward from 0 gives (0 + 4 - 1) % 4 =
  // 3. Adding `n` first keeps the unsigned value from going below zero.
  if (current) target = backward ? (*current + n - 1) % n : (*current + 1) % n;

  // The old focus is cleared before the new one is set. With a single stop both are the same node,
  // and the other order would leave it without focus and with the plain border.
  for (Entity e : focused_inputs) {
    ctx.commands.entity(e).remove<widgets::InputFocused>();
    if (!world.has<widgets::UiInput>(e)) continue;
    if (auto border = world.get_mut<eui::BorderColor>(e)) border.set_if_changed(eui::BorderColor{theme->border});
  }
  drop_keyboard_focus(ctx);

  const TabStop& stop = stops[target];
  if (stop.input) {
    focus_input(ctx, *theme, stop.entity);
  } else {
    ctx.commands.entity(stop.entity).insert(KeyboardFocus{}, keyboard_focus_outline(*theme));
  }
}

}  // namespace orvix::launcher::ui::screen
