/*
 * Turns a press of the close button into an immediate exit or a modal with three answers, then
 * carries out the answer given. The press handler looks at the session, stored game sessions and
 * library resources, and either sends the exit event or queues the modal's node tree. Within that
 * tree the root carries `ClosePromptModal` and each button its `ClosePromptAction`; the answer and
 * hover systems find their nodes by these components alone. No separate open flag is kept between
 * frames: the prompt counts as open while a marked root exists.
 */
#include "src/ui/screen/close_prompt.hpp"

#include <string>

#include "src/locale/locale_cjk.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/library/game_library.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/modal_root.hpp"
#include "src/ui/screen/node_style.hpp"
#include "src/library/resources.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using engine::ChildBuilder;

namespace {

/// One paragraph of the body: the bound label in bold, then " " and the bound help text.
void spawn_help(ChildBuilder& body, const ui::widgets::UiTheme& theme, std::string_view label_key,
                std::string_view help_key) {
  // Both spans start with empty text and hold just font and colour; the words come through the two
  // locale components spawned with them. The second span must be there for `TrSecondSpan` to have
  // a place to write to.
  eui::Text text = style::text("", theme.font_semibold, theme.font_md, theme.text);
  text.spans.push_back(eui::TextSpan{"", theme.font_regular, theme.font_md, theme.text_secondary});
  body.spawn(eui::Node{}, std::move(text), locale::Tr{std::string(label_key)},
             locale::TrSecondSpan{std::string(help_key), " "});
}

// Has to agree with the backgrounds given to the buttons in `spawn_close_prompt`: accent for
// Close, transparent for the other two. Otherwise a button would keep a different colour after the
// pointer has left it once.
ui::widgets::Color resting_fill(const ui::widgets::UiTheme& theme, ClosePromptAction action) {
  return action == ClosePromptAction::Close ? theme.accent : ui::widgets::Color::transparent();
}

// Also the fill of a held button, since the hover system tells apart just "no interaction" and the
// rest.
ui::widgets::Color hover_fill(const ui::widgets::UiTheme& theme, ClosePromptAction action) {
  switch (action) {
    case ClosePromptAction::Dismiss:
      return ui::widgets::Color::rgba(1.0F, 1.0F, 1.0F, 0.08F);
    case ClosePromptAction::Close: return theme.accent_hover;
    case ClosePromptAction::EndSession: return theme.error.with_alpha(0.15F);
  }
  // Reached just for a value outside the three enumerators. The switch has no default, so a
  // compiler that checks enum switches can report an action added later without a colour.
  return ui::widgets::Color::transparent();
}

}  // namespace

// A resource that is not present counts as nothing left behind, so with none of the three in the
// world the answer is false and the launcher closes without asking.
bool close_needs_prompt(const engine::World& world) {
  if (const auto* session = world.resource<library::SessionData>(); session && session->refresh_token)
    return true;
  if (const auto* sessions = world.resource<library::GameSessions>();
      sessions && sessions->any_refresh_token())
    return true;
  if (const auto* library = world.resource<library::GameLibrary>()) {
    // One running game is enough; the remaining entries are not looked at.
    for (const auto& [game, entry] : library->entries) {
      if (entry.running) return true;
    }
  }
  return false;
}

// The action is stored on the node itself, which makes the button visible to both the answer and
// the hover system without further wiring.
void spawn_close_prompt_button(ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                               ClosePromptAction action, std::string_view label_key,
                               ui::widgets::Color label_color, std::optional<ui::widgets::Color> border_color,
                               ui::widgets::Color background) {
  eui::Node node = style::centred();
  node.height = eui::Val::px(40.0F);
  // Equal grow factors on a basis of 0 divide the row by share instead of by label length: with
  // 400 px left after padding and gap, two such buttons aim at 200 px each, in whatever language
  // the labels are.
  node.flex_grow = 1.0F;
  node.flex_shrink = 1.0F;
  node.flex_basis = eui::Val::px(0.0F);
  // Without a border colour the width is 0 too, so the transparent colour given below merely fills
  // the component and no empty 1 px edge is left around the fill.
  node.border = eui::Edges::all(border_color ? 1.0F : 0.0F);
  parent
      .spawn(node, action, eui::Interaction{}, eui::BackgroundColor{background},
             eui::BorderColor{border_color.value_or(ui::widgets::Color::transparent())},
             eui::BorderRadius::all(theme.radius))
      .with_children([&](ChildBuilder& b) {
        style::bound_label(b, eui::Node{}, label_key, theme.font_display, theme.font_sm, label_color);
      });
}

// Builds a 480 px box under the modal root, with three bands from top to bottom: title with the
// "×", the two help paragraphs, and the two answer buttons. It does not check for an open prompt;
// the caller has to.
void spawn_close_prompt(engine::Commands& commands, const ui::widgets::UiTheme& theme) {
  eui::Node box;
  box.width = eui::Val::px(480.0F);
  box.flex_direction = eui::FlexDirection::Column;
  box.border = eui::Edges::all(1.0F);
  box.overflow = eui::Overflow::clip();

  eui::Node title_row = style::band(theme.space_sm, theme.space_sm, false);
  // Same left padding as the body below, so the title and the paragraphs start on one vertical
  // line.
  title_row.padding.left = theme.space_lg;
  title_row.align_items = eui::AlignItems::Center;
  title_row.justify_content = eui::JustifyContent::SpaceBetween;

  eui::Node dismiss = style::centred();
  dismiss.width = eui::Val::px(36.0F);
  dismiss.height = eui::Val::px(36.0F);
  // Keeps the "×" button 36 px wide when a long translated title competes for the row.
  dismiss.flex_shrink = 0.0F;

  eui::Node body = style::full_width_column();
  body.padding = eui::Edges::all(theme.space_lg);
  body.row_gap = theme.space_md;

  eui::Node buttons = style::band(theme.space_lg, theme.space_md, true);
  buttons.align_items = eui::AlignItems::Center;
  buttons.column_gap = theme.space_sm;

  // The marker goes on the outermost node, because removing the prompt means despawning the marked
  // entity with all its descendants.
  spawn_modal_root(commands, theme, k_close_prompt_z).insert(ClosePromptModal{}).with_children([&](ChildBuilder& root) {
    root.spawn(box, eui::BorderColor{theme.border}, eui::BackgroundColor{theme.surface},
               eui::BorderRadius::all(theme.radius))
        .with_children([&](ChildBuilder& b) {
          b.spawn(title_row, eui::BorderColor{theme.border}).with_children([&](ChildBuilder& row) {
            style::bound_label(row, eui::Node{}, "close-prompt-title", theme.font_semibold, theme.font_lg, theme.text);
            // The "×" is a prompt button like the two below and goes through the same answer
            // system; it does not carry `CloseButton`, which would make it ask to close the
            // launcher.
            row.spawn(dismiss, ClosePromptAction::Dismiss, eui::Interaction{},
                      eui::BackgroundColor{ui::widgets::Color::transparent()},
                      eui::BorderRadius::all(theme.radius))
                .with_children([&](ChildBuilder& x) {
                  // The sign keeps its face in Japanese too: the CJK font's × is larger and
                  // sits off the button's centre.
                  x.spawn(eui::Node{}, style::text("\u00d7", theme.font_regular, 22.0F, theme.text_secondary),
                          locale::KeepFont{});
                });
          });
          b.spawn(body).with_children([&](ChildBuilder& text) {
            spawn_help(text, theme, "close-prompt-close-label", "close-prompt-close-help");
            spawn_help(text, theme, "close-prompt-end-session-label", "close-prompt-end-session-help");
          });
          b.spawn(buttons, eui::BorderColor{theme.border}).with_children([&](ChildBuilder& row) {
            // The error colour is passed twice, for the label and for the border, over a
            // transparent fill; the Close button beside it has the accent fill and no border.
            spawn_close_prompt_button(row, theme, ClosePromptAction::EndSession, "close-prompt-end-session",
                                      theme.error, theme.error, ui::widgets::Color::transparent());
            spawn_close_prompt_button(row, theme, ClosePromptAction::Close, "close-prompt-close",
                                      theme.text_on_accent, std::nullopt, theme.accent);
          });
        });
  });
}

void handle_close_button(engine::SystemContext& ctx) {
  // Read once before the loop and then kept by hand: the prompt is spawned through commands, so
  // this earlier query result would not show it. Setting the flag after spawning keeps a second
  // press in the same run from opening a second prompt.
  bool open = !ctx.query<const ClosePromptModal>().empty();
  for (auto [e, state] : ctx.query<const eui::Interaction>().with<CloseButton>().changed<eui::Interaction>()) {
    if (state != eui::Interaction::Pressed || open) continue;
    if (!close_needs_prompt(ctx.world)) {
      ctx.send(engine::AppExit{});
      return;
    }
    // Without a theme the press has no effect: neither the prompt nor the exit follows.
    const auto* theme = ctx.resource<ui::widgets::UiTheme>();
    if (!theme) return;
    spawn_close_prompt(ctx.commands, *theme);
    open = true;
  }
}

void handle_close_prompt_buttons(engine::SystemContext& ctx) {
  // The action is copied out so that the removal and the answer happen once, after the loop, even
  // if two buttons report a press in the same run.
  std::optional<ClosePromptAction> pressed;
  for (auto [e, state, action] :
       ctx.query<const eui::Interaction, const ClosePromptAction>().changed<eui::Interaction>()) {
    if (state != eui::Interaction::Pressed) continue;
    pressed = action;
    break;
  }
  if (!pressed) return;
  // Comes before the switch because all three answers take the prompt away, including End session,
  // where the launcher may stay on screen until the request has been handled.
  for (engine::Entity root : ctx.query<const ClosePromptModal>().entities()) ctx.commands.despawn_recursive(root);
  switch (*pressed) {
    case ClosePromptAction::Dismiss: break;
    case ClosePromptAction::Close: ctx.send(engine::AppExit{}); break;
    case ClosePromptAction::EndSession:
      // Sends just the request; unlike Close, this branch sends no `AppExit` of its own.
      ctx.send(library::EndSessionAndExit{});
      break;
  }
}

// Visits just the buttons whose interaction changed, so a resting prompt costs no colour writes.
void handle_close_prompt_hover(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!theme) return;
  for (auto [e, state, action, background] :
       ctx.query<const eui::Interaction, const ClosePromptAction, eui::BackgroundColor>().changed<eui::Interaction>()) {
    const ui::widgets::Color fill =
        state == eui::Interaction::None ? resting_fill(*theme, action) : hover_fill(*theme, action);
    background.set_if_changed(eui::BackgroundColor{fill});
  }
}

}  // namespace orvix::launcher::ui::screen
