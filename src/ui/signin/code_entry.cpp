/*
 * Runs the code step: typing, pasting and undoing in the one-character cells, drawing them, and
 * the timers for expiry and resending. `code_cells` rebuilds the ordered cell list from the world
 * on each call, and the input, drawing and click systems all work from it. `handle_code_input`
 * changes the cells' `TextInput`, and `update_code_digit_display` copies that to the visible
 * children. A resend click sets `resend_pending`; the answer handlers turn a success into
 * `restart`, which `update_resend_link` consumes to start the countdowns again.
 */
#include "src/ui/signin/code_entry.hpp"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"
#include "src/library/resources.hpp"
#include "src/locale/locale.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/net/network_client.hpp"
#include "src/packages/game_id.hpp"
#include "src/shell/app_state.hpp"
#include "src/shell/config.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/log_targets.hpp"
#include "src/ui/screen/node_writes.hpp"
#include "src/ui/widgets/countdown.hpp"
#include "src/ui/widgets/input_systems.hpp"
#include "src/ui/widgets/text_input.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::signin {

namespace eui = engine::ui;
using engine::Entity;
using engine::World;
using shell::LoginState;
using widgets::InputFocused;
using widgets::TextInput;

namespace {

// Seconds on the engine's clock, the scale `ready_at` is kept in; 0 when there is no clock.
float now_secs(const engine::SystemContext& ctx) {
  const auto* time = ctx.resource<engine::Time>();
  return time ? time->elapsed_secs() : 0.0F;
}

// Compares bytes directly, so the result does not depend on the locale and the bytes of a
// multi-byte UTF-8 character are refused.
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void set_cell_text(World& world, Entity cell, std::string_view text) {
  auto input = world.get_mut<TextInput>(cell);
  // An equal text returns before `write()`, so restoring a snapshot writes just the cells that
  // differ.
  if (!input || input.get().text.view() == text) return;
  auto& w = input.write();
  w.text.assign(text);
  // A cell holds one character at most, so the caret is either before it or after it. The old
  // selection would refer to text that is gone.
  w.caret = text.empty() ? 0 : 1;
  w.selection_anchor.reset();
}

// The view points into the component, so it must be copied before the cell is written, as
// `snapshot` does. An entity without a `TextInput` reads as empty.
std::string_view cell_text(const World& world, Entity cell) {
  const auto* input = world.get<TextInput>(cell);
  return input ? input->text.view() : std::string_view{};
}

// Has to be taken before the edit it is meant to undo. The texts lie in the order of `cells`,
// which is how undo finds the cell for each.
CodeUndoEntry snapshot(const World& world, const std::vector<CodeCell>& cells, std::size_t position) {
  CodeUndoEntry entry;
  entry.position = position;
  for (const auto& cell : cells) entry.texts.emplace_back(cell_text(world, cell.entity));
  return entry;
}

/// Moves `InputFocused` from one cell to another and recolours both borders.
void move_focus(engine::SystemContext& ctx, Entity from, Entity to, const ui::widgets::UiTheme& theme) {
  // Focus changes are queued, so the world still shows the old focus during this system. The key
  // loop therefore tracks its own position and calls this once at the end.
  ctx.commands.entity(from).remove<InputFocused>();
  ui::screen::set_border_if_changed(ctx.world, from, theme.border);
  ctx.commands.entity(to).insert(InputFocused{});
  ui::screen::set_border_if_changed(ctx.world, to, theme.border_focus);
}

/// The clipboard's text, or an empty text when it cannot be read. The copy is wiped by the
/// caller's `SecretString`; the platform's string is zeroed here before it is released.
SecretString read_clipboard(engine::SystemContext& ctx) {
  const auto* window = ctx.resource<engine::platform::PrimaryWindow>();
  if (!window || !window->exists()) return {};
  auto text = (*window)->clipboard_text();
  if (!text) return {};
  SecretString out(*text);
  // `sodium_memzero` is not optimised away, as a plain `memset` just before the release could be.
  sodium_memzero(text->data(), text->size());
  return out;
}

void send_command(engine::SystemContext& ctx, net::NetworkCommand command) {
  // A closed queue means the connection task has ended; the command is dropped on purpose.
  if (const auto* client = ctx.resource<net::NetworkClient>())
    (void)client->commands.send(std::move(command));
}

}  // namespace

std::vector<CodeCell> code_cells(World& world) {
  std::vector<CodeCell> cells;
  for (auto [e, first] : engine::Query<const ui::screen::CodeInputFirst>(world, 0).with<TextInput>())
    cells.push_back({e, static_cast<std::size_t>(first.index), world.has<InputFocused>(e)});
  // The second group follows the three cells of the first, so its index 1 becomes position 4.
  for (auto [e, second] : engine::Query<const ui::screen::CodeInputSecond>(world, 0).with<TextInput>())
    cells.push_back({e, 3 + static_cast<std::size_t>(second.index), world.has<InputFocused>(e)});
  // Queries give no order to rely on, while undo, paste and focus steps all treat the list index
  // as the place in the code.
  std::stable_sort(cells.begin(), cells.end(), [](const CodeCell& a, const CodeCell& b) { return a.position < b.position; });
  return cells;
}

// Drops separators and raises case: "a1-b2" gives "A1B2". With nothing usable the result is empty,
// so callers can skip the key without recording an undo step.
std::optional<SecretString> filter_code_chars(std::string_view text) {
  SecretString out;
  for (char c : text)
    if (is_ascii_alnum(c)) out.push_back(ascii_upper(c));
  if (out.empty()) return std::nullopt;
  return out;
}

// Keeps one text per entity, empty where there is no input, so the result's indexes match those of
// `entities`.
std::vector<SecretString> collect_input_texts(const std::vector<Entity>& entities, const World& world) {
  std::vector<SecretString> texts;
  texts.reserve(entities.size());
  for (Entity e : entities) texts.emplace_back(cell_text(world, e));
  return texts;
}

// Joins the first group, then the second, each by index. Empty cells add nothing, so a gap closes
// up: "A", "", "B" reads "AB", and a short result means that cells are unfilled.
SecretString read_code_inputs(World& world) {
  std::vector<std::pair<std::size_t, Entity>> first;
  std::vector<std::pair<std::size_t, Entity>> second;
  for (auto [e, cell] : engine::Query<const ui::screen::CodeInputFirst>(world, 0))
    first.emplace_back(cell.index, e);
  for (auto [e, cell] : engine::Query<const ui::screen::CodeInputSecond>(world, 0))
    second.emplace_back(cell.index, e);
  auto by_index = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(first.begin(), first.end(), by_index);
  std::stable_sort(second.begin(), second.end(), by_index);
  SecretString code;
  for (const auto& [k, e] : first) code.append(cell_text(world, e));
  for (const auto& [k, e] : second) code.append(cell_text(world, e));
  return code;
}

void handle_code_input(engine::SystemContext& ctx) {
  auto events = ctx.events<eui::KeyboardInput>();
  const auto cells = code_cells(ctx.world);
  auto focused = std::find_if(cells.begin(), cells.end(), [](const CodeCell& c) { return c.focused; });
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (focused == cells.end() || !theme) {
    // Keys pressed while no cell has focus are dropped; kept, they would be typed into a cell once
    // one gets focus.
    events.clear();
    return;
  }
  const std::size_t origin = static_cast<std::size_t>(focused - cells.begin());
  // Cannot wrap below zero: a focused cell was found, so the list has at least one entry.
  const std::size_t last = cells.size() - 1;
  std::size_t current = origin;

  auto& undo = ctx.local<CodeUndo>();
  std::vector<Entity> entities;
  for (const auto& cell : cells) entities.push_back(cell.entity);
  // Other entities mean the form was built again. The old history would put characters of an
  // earlier code into the new cells.
  if (entities != undo.cells) {
    undo.cells = std::move(entities);
    undo.history.clear();
  }

  while (const auto* event = events.next()) {
    if (!event->pressed) continue;
    // Right Alt types characters on many layouts (AltGr); with it held, Control is no shortcut.
    // Read at the key, not at the frame's end, which a quick Control tap has already left.
    const bool control = event->held.control() && !event->held.alt_right;
    const auto& key = event->key;
    if (key.is(eui::NamedKey::Backspace)) {
      // A filled cell is emptied and keeps the focus; an empty one just passes it to the left.
      // After typing "AB" the focus is on the empty third cell, so the first Backspace moves back
      // and the second removes "B". The move alone records no undo step.
      if (!cell_text(ctx.world, cells[current].entity).empty()) {
        undo.history.push_back(snapshot(ctx.world, cells, current));
        set_cell_text(ctx.world, cells[current].entity, "");
      } else if (current > 0) {
        --current;
      }
      continue;
    }
    if (!key.character) continue;
    if (!control) {
      auto filtered = filter_code_chars(*key.character);
      if (!filtered) continue;
      undo.history.push_back(snapshot(ctx.world, cells, current));
      // Takes the first usable character if the key delivers several. At the last cell the focus
      // stays, so further typing replaces that cell.
      set_cell_text(ctx.world, cells[current].entity, filtered->view().substr(0, 1));
      current = std::min(current + 1, last);
      continue;
    }
    if (key.character->size() != 1) continue;
    // Lower-cased so that the shortcuts also work with Shift or Caps Lock.
    const char shortcut = ascii_lower((*key.character)[0]);
    if (shortcut == 'z') {
      if (undo.history.empty()) continue;
      CodeUndoEntry entry = std::move(undo.history.back());
      undo.history.pop_back();
      // Puts back all cells, not just the edited one, because a paste may have changed several.
      for (std::size_t i = 0; i < cells.size() && i < entry.texts.size(); ++i)
        set_cell_text(ctx.world, cells[i].entity, entry.texts[i].view());
      current = std::min(entry.position, last);
    } else if (shortcut == 'v') {
      SecretString pasted = read_clipboard(ctx);
      auto filtered = filter_code_chars(pasted.view());
      if (!filtered) continue;
      const std::size_t count = filtered->size();
      undo.history.push_back(snapshot(ctx.world, cells, current));
      // A paste long enough for all cells starts at the first one, wherever the focus is; a
      // shorter one starts at the focus. With six cells, "AB12CD" fills positions 0 to 5, while
      // "ABC" at position 4 writes "A" and "B", drops "C" and leaves the focus on 5.
      const std::size_t start = count < cells.size() ? current : 0;
      std::size_t written = 0;
      for (std::size_t i = start; i < cells.size() && written < count; ++i, ++written)
        set_cell_text(ctx.world, cells[i].entity, filtered->view().substr(written, 1));
      current = std::min(start + written, last);
    }
  }
  // Trims from the front, where the oldest steps are, since undo takes from the back. It runs
  // after the loop, so one frame's keys may exceed the depth for a moment.
  if (undo.history.size() > k_code_undo_depth)
    undo.history.erase(undo.history.begin(),
                       undo.history.begin() + static_cast<std::ptrdiff_t>(undo.history.size() - k_code_undo_depth));
  if (current != origin) move_focus(ctx, cells[origin].entity, cells[current].entity, *theme);
}

void update_code_digit_display(engine::SystemContext& ctx) {
  const auto* blink = ctx.resource<widgets::CursorBlinkState>();
  // Without the blink resource the cursor of the focused cell is shown steadily.
  const bool blink_visible = blink ? blink->visible : true;
  for (const auto& cell : code_cells(ctx.world)) {
    const std::string_view text = cell_text(ctx.world, cell.entity);
    const auto children = ctx.world.children(cell.entity);
    // Copied first, so the loop does not walk the world's own child list while components are
    // being written.
    const std::vector<Entity> kids(children.begin(), children.end());
    for (Entity child : kids) {
      if (ctx.world.has<ui::screen::CodeDigitText>(child)) {
        ui::screen::set_text_if_changed(ctx.world, child, eui::TextContent(SecretString(text)));
      } else if (ctx.world.has<ui::screen::CodeDigitCursor>(child)) {
        // `Inherited` instead of a forced visible state, so the cursor still disappears when its
        // cell is hidden.
        ui::screen::set_visibility_if_changed(
            ctx.world, child,
            cell.focused && blink_visible ? eui::Visibility::Inherited : eui::Visibility::Hidden);
      }
    }
  }
}

void redirect_code_box_click(engine::SystemContext& ctx) {
  bool pressed = false;
  for (auto [e, interaction] :
       ctx.query<const eui::Interaction>().with<ui::screen::CodeInputFirst>().changed<eui::Interaction>())
    pressed = pressed || ui::screen::is_pressed(interaction);
  for (auto [e, interaction] :
       ctx.query<const eui::Interaction>().with<ui::screen::CodeInputSecond>().changed<eui::Interaction>())
    pressed = pressed || ui::screen::is_pressed(interaction);
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!pressed || !theme) return;
  const auto cells = code_cells(ctx.world);
  // A click on any cell leads to the first empty one, which keeps the code filled from the left.
  // When all are full the focus stays where it is.
  auto target = std::find_if(cells.begin(), cells.end(),
                             [&](const CodeCell& c) { return cell_text(ctx.world, c.entity).empty(); });
  if (target == cells.end()) return;
  for (const auto& cell : cells) {
    if (cell.entity == target->entity || !cell.focused) continue;
    ctx.commands.entity(cell.entity).remove<InputFocused>();
    ui::screen::set_border_if_changed(ctx.world, cell.entity, theme->border);
  }
  ctx.commands.entity(target->entity).insert(InputFocused{});
  ui::screen::set_border_if_changed(ctx.world, target->entity, theme->border_focus);
}

void handle_code_timer_expired(engine::SystemContext& ctx) {
  for (auto [e, timer] : ctx.query<const widgets::CountdownTimer>().with<ui::screen::CodeTimerMarker>()) {
    if (timer.remaining_secs > 0.0F) continue;
    orvix::log::get(ui::screen::k_login_systems_log_target)
        ->info("Verification code expired - back to the email screen");
    send_command(ctx, net::command::Disconnect{});
    // Does for an expired code what `leave_code_step` does for a lost connection, and also ends
    // the loading state, so the e-mail form comes back ready for use.
    if (auto form = ctx.resource_mut<library::LoginFormData>()) {
      auto& f = form.write();
      f.email.clear();
      f.keep_login = false;
      f.validation_message.reset();
      f.loading = false;
      // The `Disconnect` drops a resend still retried as well; no answer will clear the flag.
      f.resend_pending = false;
    }
    ctx.set_next_state(LoginState::EmailInput);
  }
}

void start_resend_cooldown(engine::SystemContext& ctx) {
  const float now = now_secs(ctx);
  if (auto cooldown = ctx.resource_mut<library::ResendCooldown>()) {
    cooldown->ready_at = now + k_resend_cooldown_secs;
    // Clears a waiting restart, which would otherwise make `update_resend_link` start the same
    // wait over again.
    cooldown->restart = false;
  }
}

void update_resend_link(engine::SystemContext& ctx) {
  auto cooldown = ctx.resource_mut<library::ResendCooldown>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!cooldown || !theme) return;
  const float now = now_secs(ctx);
  if (cooldown.get().restart) {
    cooldown->restart = false;
    cooldown->ready_at = now + k_resend_cooldown_secs;
    // An accepted resend brings a new code, so the validity countdown returns to its full length
    // along with the link's wait.
    for (auto [e, timer] : ctx.query<widgets::CountdownTimer>().with<ui::screen::CodeTimerMarker>())
      timer.set_if_changed(widgets::CountdownTimer{k_code_validity_secs, false});
  }
  // Rounded up, so 0.2 s left still shows 1 and the link looks ready just when
  // `handle_resend_click` would accept it.
  const float wait = std::ceil(cooldown.get().ready_at - now);
  // The label changes once a second: made again only then, for new links or another language.
  struct Shown {
    // No real wait is negative after the clamp below, so the first comparison differs and the
    // label is made.
    float wait = -1.0F;
    locale::Language language{};
    std::uint64_t structure = 0;
  };
  auto& shown = ctx.local<Shown>();
  const locale::Language language = locale::current_language(ctx.world);
  // Clamped at zero; otherwise a wait long past would go on to -1, -2 and so on, and rebuild an
  // unchanged label each second.
  const Shown now_shown{std::max(wait, 0.0F), language, ctx.world.structure_version()};
  if (shown.wait == now_shown.wait && shown.language == now_shown.language && shown.structure == now_shown.structure)
    return;
  shown = now_shown;
  // Links that appear later come with a new structure version, which makes the label again.
  auto links = ctx.query<>().with<ui::screen::ResendCodeText>().entities();
  if (links.empty()) return;
  std::string label;
  ui::widgets::Color color;
  if (wait > 0.0F) {
    label =
        locale::translate_in(language, "code-resend-wait", {{"seconds", static_cast<std::int64_t>(wait)}});
    color = theme->text_muted;
  } else {
    label = locale::translate_in(language, "code-resend");
    color = theme->accent;
  }
  for (Entity e : links) {
    ui::screen::set_text_if_changed(ctx.world, e, eui::TextContent(label));
    ui::screen::set_text_colour_if_changed(ctx.world, e, color);
  }
}

void handle_resend_click(engine::SystemContext& ctx) {
  bool pressed = false;
  for (auto [e, interaction] :
       ctx.query<const eui::Interaction>().with<ui::screen::ResendCodeLink>().changed<eui::Interaction>())
    pressed = pressed || ui::screen::is_pressed(interaction);
  if (!pressed) return;
  const auto* cooldown = ctx.resource<library::ResendCooldown>();
  auto form = ctx.resource_mut<library::LoginFormData>();
  const auto state = ctx.state<LoginState>();
  if (!cooldown || !form || !state) return;
  // Unlike the submits, a retrying connection gives no exception: a resend is never urgent.
  if (cooldown->ready_at > now_secs(ctx) || form.get().loading) return;
  const auto* server = ctx.resource<shell::ServerConfig>();
  const std::string host = server ? server->host : std::string();
  const std::uint16_t port = server ? server->port : 0;
  const std::string email = form.get().email;
  net::NetworkCommand command;
  // An awaited code can belong to a sign-in or a registration, and `register_mode` tells which.
  // Registration and reset have no resend command here, so their first request is sent again with
  // the same e-mail.
  if (*state == LoginState::AwaitingCode && !form.get().register_mode) {
    command = net::command::ResendLoginCode{email};
  } else if (*state == LoginState::AwaitingCode) {
    command = net::command::Register{email, host, port};
  } else if (*state == LoginState::ResetPassword) {
    command = net::command::RequestPasswordReset{email, host, port};
  } else {
    return;
  }
  send_command(ctx, std::move(command));
  orvix::log::get(ui::screen::k_login_systems_log_target)
      ->info("Code resend requested on {}", packages::game_slug(packages::GameId::Vantorel));
  auto& f = form.write();
  // Set after the early returns, because a click that sends nothing gets no answer to clear them.
  // `resend_pending` makes the handlers treat the success as a repeated code and stay on this
  // step.
  f.resend_pending = true;
  f.loading = true;
}

}  // namespace orvix::launcher::ui::signin
