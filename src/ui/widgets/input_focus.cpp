// Focus on press, caret placement, the visible window, the part nodes and the caret blink.
#include <optional>
#include <vector>

#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"
#include "orvix/engine/ui/shown_layout.hpp"
#include "src/ui/widgets/theme.hpp"
#include "src/ui/widgets/input_systems.hpp"
#include "src/ui/widgets/password_eye.hpp"
#include "src/ui/widgets/text_chars.hpp"
#include "src/ui/widgets/text_geometry.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::widgets {

namespace ui = engine::ui;
using engine::Entity;
using engine::World;

namespace {

/// What `handle_input_focus` remembers of the previous press, for double presses.
struct LastPress {
  // Empty before the first press and after a double press, so a third quick press starts a new
  // pair and does not select everything again.
  std::optional<Entity> field;
  /// Seconds since start-up of that press; kept when a double press clears the field.
  double time = 0.0;
};

bool window_exists(const World& world) {
  const auto* window = world.resource<engine::platform::PrimaryWindow>();
  return window && window->exists();
}

void set_border(World& world, Entity e, Color color) {
  if (auto border = world.get_mut<ui::BorderColor>(e)) border.set_if_changed(ui::BorderColor{color});
}

void set_display(World& world, Entity e, ui::Display display) {
  if (auto node = world.get_mut<ui::Node>(e)) node.set_if_changed(&ui::Node::display, display);
}

void set_visibility(World& world, Entity e, ui::Visibility visibility) {
  if (auto node = world.get_mut<ui::Node>(e)) node.set_if_changed(&ui::Node::visibility, visibility);
}

/// Replaces a part's characters and colour, keeping its font, only when they differ: an idle
/// field then causes no layout and no redraw.
void set_text(World& world, Entity e, ui::TextContent content, Color color) {
  auto text = world.get_mut<ui::Text>(e);
  if (!text) return;
  const auto& spans = text.get().spans;
  if (spans.size() == 1 && spans[0].text == content && spans[0].color == color) return;
  auto& t = text.write();
  // Leaves exactly one span; a first span that already exists keeps its font.
  t.spans.resize(1);
  t.spans[0].text = std::move(content);
  t.spans[0].color = color;
}

/// The characters of a range as a part shows them: bullets while masked; a revealed password
/// goes to the UI layer as secret text, so its caches are wiped when it changes.
ui::TextContent range_content(const TextInput& input, const DisplayPlan& plan, std::pair<std::size_t, std::size_t> range) {
  SecretString part = part_text(input.text, range, plan.masked);
  // A masked password takes the plain path below, since its part then holds bullets and not the
  // characters.
  if (input.kind == InputKind::Password && !plan.masked) return ui::TextContent(std::move(part));
  return ui::TextContent(std::string(part.view()));
}

/// The part nodes of a field: the children of its first inner row that has any, else its own.
std::vector<Entity> part_nodes(const World& world, Entity field) {
  for (Entity child : world.children(field)) {
    if (world.has<InputInner>(child) && !world.children(child).empty()) {
      auto kids = world.children(child);
      return {kids.begin(), kids.end()};
    }
  }
  auto kids = world.children(field);
  return {kids.begin(), kids.end()};
}

// Both looks share the same nodes. Without focus the display part carries the text, or the
// placeholder if there is none, and the other parts are off. With focus the display part is off
// and the before, selected and after parts carry the text, split at the caret or around the
// selection.
void draw_field(World& world, const UiTheme& theme, Entity field, const TextInput& input, const DisplayPlan& plan,
                bool blink_visible) {
  const auto shown = [](bool on) { return on ? ui::Display::Flex : ui::Display::None; };
  for (Entity part : part_nodes(world, field)) {
    if (world.has<InputTextDisplay>(part)) {
      set_display(world, part, shown(!plan.focused));
      if (plan.n > 0) {
        set_text(world, part, range_content(input, plan, {0, plan.n}), theme.text);
      } else {
        set_text(world, part, ui::TextContent(input.placeholder), theme.text_muted);
      }
    } else if (world.has<InputTextBefore>(part)) {
      set_display(world, part, shown(plan.focused));
      // Emptied when the field loses focus, so a part that is no longer laid out does not hold on
      // to characters of the text.
      set_text(world, part, plan.focused ? range_content(input, plan, plan.before()) : ui::TextContent(), theme.text);
    } else if (world.has<InputTextSelected>(part)) {
      const bool on = plan.focused && plan.has_selection();
      set_display(world, part, shown(on));
      set_text(world, part, on ? range_content(input, plan, plan.selected()) : ui::TextContent(), theme.text);
    } else if (world.has<InputCursorBar>(part)) {
      // The bar and a selection exclude each other. It switches visibility and not display, which
      // keeps its place in the row from one blink to the next.
      const bool on = plan.focused && !plan.has_selection() && blink_visible;
      set_visibility(world, part, on ? ui::Visibility::Inherited : ui::Visibility::Hidden);
      if (plan.focused && !plan.has_selection()) {
        if (auto bg = world.get_mut<ui::BackgroundColor>(part)) bg.set_if_changed(ui::BackgroundColor{Color::white()});
      }
    } else if (world.has<InputTextAfter>(part)) {
      set_display(world, part, shown(plan.focused));
      set_text(world, part, plan.focused ? range_content(input, plan, plan.after()) : ui::TextContent(), theme.text);
    }
  }
}

}  // namespace

// Gives focus to pressed fields through commands and leaves the caret to `apply_cursor_at_end`,
// which finds the wanted index in `CursorAtEnd` once the commands have applied. If several fields
// turn pressed in one run, each takes the focus from the one before and the last keeps it.
void handle_input_focus(engine::SystemContext& ctx) {
  World& world = ctx.world;
  auto& last = ctx.local<LastPress>();
  const auto* theme = ctx.resource<UiTheme>();
  std::optional<float> pointer_x;
  if (const auto* cursor = ctx.resource<ui::CursorPosition>(); cursor && cursor->logical && window_exists(world)) {
    pointer_x = cursor->logical->first;
  }
  const auto* time = ctx.resource<engine::Time>();
  const double now = time ? time->elapsed_secs_f64() : 0.0;

  // Gathered first, because the loop below runs a query of its own and writes borders to the
  // world.
  std::vector<Entity> pressed;
  for (auto [e, state] : ctx.query<const ui::Interaction>().with<UiInput, TextInput>().changed<ui::Interaction>()) {
    if (state == ui::Interaction::Pressed) pressed.push_back(e);
  }
  // Fields focused earlier in this run hold their marker only once the commands apply.
  std::vector<Entity> focused_now;
  for (Entity field : pressed) {
    std::vector<Entity> losing = ctx.query<const InputFocused>().entities();
    losing.insert(losing.end(), focused_now.begin(), focused_now.end());
    for (Entity f : losing) {
      // The pressed field can be among these if it already had the focus. Its removal is queued
      // ahead of the insert below, so it still ends up focused, and its border likewise gets the
      // focus colour last.
      ctx.commands.entity(f).remove<InputFocused>();
      if (theme) set_border(world, f, theme->border);
    }

    const auto* input = world.get<TextInput>(field);
    // The field as the window shows it: the click met that one, not a newer layout still waiting
    // for its drawing.
    const auto* computed = ui::shown_node(world, field);
    const std::size_t n = char_count(input->text.view());
    // The end of the text is the fallback for a field that has no shown layout.
    std::size_t index = n;
    if (computed) {
      // Brings the layout into the pointer's logical pixels: with an inverse scale of 0.5, a
      // centre of 400 and a width of 300 become 200 and 150.
      const float inv = computed->inverse_scale_factor;
      // A scrolled field shows its text from `scroll_offset` on, so the pointer's place has to be
      // counted from there. Multiline fields are not scrolled by `update_input_scroll` and count
      // from 0.
      const std::size_t first = input->multiline ? 0 : input->scroll_offset;
      index = caret_from_pointer(pointer_x, computed->centre_x * inv, computed->width * inv, first, n);
    }

    bool select_all = false;
    // Both presses must meet the same field; a press on another field in between replaces the
    // remembered one and starts over.
    if (last.field == field && now - last.time <= k_double_press_secs) {
      select_all = true;
      last.field.reset();
    } else {
      last.field = field;
      last.time = now;
    }

    ctx.commands.entity(field).insert(InputFocused{}, CursorAtEnd{index, select_all});
    focused_now.push_back(field);
    if (theme) set_border(world, field, theme->border_focus);
  }
}

void apply_cursor_at_end(engine::SystemContext& ctx) {
  for (auto [e, input, at] : ctx.query<TextInput, const CursorAtEnd>()) {
    const std::size_t n = char_count(input.get().text.view());
    auto& in = input.write();
    // An empty text has nothing to select: the request then takes the other branch and puts the
    // caret at 0 with no anchor.
    if (at.select_all && n > 0) {
      // The selection runs from the anchor to the caret, so 0 and n cover the whole text and leave
      // the caret at its end.
      in.selection_anchor = 0;
      in.caret = n;
    } else {
      // The index was worked out at the press and the text may be shorter by now: 8 in a text of 5
      // characters becomes 5.
      in.caret = std::min(at.position, n);
      in.selection_anchor.reset();
    }
    // The request is used once; left in place it would pull the caret back on every run.
    ctx.commands.entity(e).remove<CursorAtEnd>();
  }
}

// Keeps each single-line field's window over its text, measured in characters and not in pixels.
// It works from the caret, so a caret moved in the same frame is followed only if it was moved
// before this runs.
void update_input_scroll(engine::SystemContext& ctx) {
  World& world = ctx.world;
  for (auto [e, input, computed] : ctx.query<TextInput, engine::Opt<const ui::ComputedNode>>()) {
    const TextInput& in = input.get();
    if (in.multiline) continue;
    const bool focused = world.has<InputFocused>(e);
    if (focused && !computed) continue;  // not laid out yet: no width to scroll within
    // An unfocused field without a layout still gets past the check above; one visible character
    // then stands in for its width.
    std::size_t visible = 1;
    if (computed) visible = visible_chars(computed->width * computed->inverse_scale_factor, in.kind);
    input.set_if_changed(&TextInput::scroll_offset, scrolled_offset(in.scroll_offset, in.caret, visible, focused));
  }
}

// Goes through every field that has children on each run, changed or not, and relies on the
// comparing setters to leave parts that already match untouched.
void update_input_display(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<UiTheme>();
  if (!theme) return;
  const auto* blink = ctx.resource<CursorBlinkState>();
  // Without the blink resource the caret is steadily visible.
  const bool blink_visible = !blink || blink->visible;
  World& world = ctx.world;
  for (auto [e, input] : ctx.query<const TextInput>().with<engine::Children>()) {
    const auto* reveal = world.get<PasswordReveal>(e);
    // A field without `PasswordReveal` counts as not revealed.
    const DisplayPlan plan = plan_display(input, world.has<InputFocused>(e), reveal && reveal->revealed);
    draw_field(world, *theme, e, input, plan, blink_visible);
  }
}

void update_cursor_blink(engine::SystemContext& ctx) {
  auto blink = ctx.resource_mut<CursorBlinkState>();
  const auto* time = ctx.resource<engine::Time>();
  if (!blink || !time) return;
  // The timer moves every frame, which must not count as a change; only a flip of the visibility
  // is marked.
  auto& b = blink.bypass_change_detection();
  b.timer.tick(time->delta);
  // One flip however many periods a long frame has covered: three periods in one tick still toggle
  // once.
  if (b.timer.times_finished_this_tick() > 0) {
    b.visible = !b.visible;
    blink.mark_changed();
  }
}

// A key press while a field has the focus shows the caret and restarts its period, so it does not
// vanish in the middle of typing. Key releases do not count.
void reset_cursor_blink_on_input(engine::SystemContext& ctx) {
  bool pressed = false;
  for (const auto& key : ctx.events<ui::KeyboardInput>()) pressed = pressed || key.pressed;
  if (!pressed || ctx.query<const InputFocused>().empty()) return;
  auto blink = ctx.resource_mut<CursorBlinkState>();
  if (!blink) return;
  auto& b = blink.bypass_change_detection();
  b.timer.reset();
  if (!b.visible) {
    b.visible = true;
    blink.mark_changed();
  }
}

// The counterpart of `handle_button_cursor`, which leaves the icon alone when only fields are lit.
void handle_input_cursor(engine::SystemContext& ctx) {
  if (!window_exists(ctx.world)) return;
  bool over_input = false;
  bool over_button = false;
  for (auto [e, state] : ctx.query<const ui::Interaction>()) {
    if (state == ui::Interaction::None) continue;
    (ctx.world.has<UiInput>(e) ? over_input : over_button) = true;
  }
  // With a field and anything else lit at once, the beam is not requested and the other system's
  // hand stands.
  if (!over_input || over_button) return;
  if (auto request = ctx.resource_mut<ui::CursorIconRequest>())
    request.bypass_change_detection().icon = engine::platform::CursorIcon::TextBeam;
}

}  // namespace orvix::launcher::ui::widgets
