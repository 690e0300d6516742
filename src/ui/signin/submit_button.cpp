/*
 * Keeps the buttons, their labels and the validation tooltip in step with the form by watching for
 * changes and writing to the nodes. The systems do not call each other: `LoginFormData` is their
 * common state, and its `loading` flag settles who writes. While it is set,
 * `update_submit_button_loading` drives colour and label; once it clears, the label and disabled
 * systems take over again. A message in the form makes `update_validation_tooltip` build a
 * tooltip. An edit noticed by `hide_tooltip_on_input` clears that message, which changes the form
 * and so takes the tooltip down.
 */
#include "src/ui/signin/submit_button.hpp"

#include <optional>
#include <string>
#include <vector>

#include "orvix/engine/ui/components.hpp"
#include "src/locale/locale.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/base/text.hpp"
#include "src/shell/app_state.hpp"
#include "src/ui/screen/components.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/node_writes.hpp"
#include "src/ui/signin/form_validation.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::signin {

namespace eui = engine::ui;
using engine::Entity;
using shell::LoginState;
using widgets::TextInput;

namespace {

/// The flow's buttons: everything carrying a `LoginAction` but the quick-access button, which
/// has a loading look of its own.
std::vector<Entity> flow_buttons(engine::SystemContext& ctx) {
  return ctx.query<const ui::screen::LoginAction>().without<ui::screen::QuickAccessButton>().entities();
}

void colour_flow_buttons(engine::SystemContext& ctx, ui::widgets::Color color) {
  for (Entity e : flow_buttons(ctx)) ui::screen::set_background_if_changed(ctx.world, e, color);
}

// Any text in either field is enough, so a partly typed code counts: "12" in the first and nothing
// in the second gives true. With no such fields present the answer is false.
bool code_typed(engine::SystemContext& ctx) {
  for (auto [e, input] : ctx.query<const TextInput>().with<ui::screen::CodeInputFirst>())
    if (!input.text.empty()) return true;
  for (auto [e, input] : ctx.query<const TextInput>().with<ui::screen::CodeInputSecond>())
    if (!input.text.empty()) return true;
  return false;
}

// Reacts to any write to a code field, not just to new text. True therefore means that the block
// must be worked out again, not that its answer differs.
bool code_inputs_changed(engine::SystemContext& ctx) {
  return !ctx.query<>().with<ui::screen::CodeInputFirst>().changed<TextInput>().empty() ||
         !ctx.query<>().with<ui::screen::CodeInputSecond>().changed<TextInput>().empty();
}

/// Whether the current form cannot be submitted; none in `LoggedIn`, where nothing is written.
std::optional<bool> form_blocked(engine::SystemContext& ctx, const library::LoginFormData& form,
                                 LoginState state) {
  // Tests for missing input and nothing more: two passwords that differ do not block the button
  // here.
  switch (state) {
    case LoginState::EmailInput:
      // An address of blanks trims to nothing and blocks. The password matters only outside
      // register mode: with an address, an empty password and `register_mode` set, both sides are
      // false and the button is live.
      return base::trim_white_space(form.email).empty() || (!form.register_mode && form.password.empty());
    case LoginState::AwaitingCode:
      return !code_typed(ctx);
    case LoginState::CreatePassword:
      return form.password.empty() || form.password_confirm.empty();
    case LoginState::ResetPassword:
      return !code_typed(ctx) || form.password.empty() || form.password_confirm.empty();
    case LoginState::LoggedIn:
      break;
  }
  return std::nullopt;
}

/// The label of each state's submit button; none where nothing is written.
std::optional<std::string> submit_label(LoginState state, locale::Language language) {
  switch (state) {
    // An arrow reads the same in any language, so this state needs no translation lookup.
    case LoginState::EmailInput: return std::string("\u2192");
    case LoginState::AwaitingCode:
      return locale::translate_in(language, "code-form-submit");
    case LoginState::CreatePassword:
      return locale::translate_in(language, "password-create-submit");
    case LoginState::ResetPassword:
      return locale::translate_in(language, "password-reset-submit");
    case LoginState::LoggedIn: break;
  }
  return std::nullopt;
}

// State that `update_submit_button_loading` keeps between its runs through `ctx.local`.
struct SubmitLoading {
  LoadingAnimation animation;
};

/// The tooltip's bottom offset: from the bottom edge of the input's parent up to 4 logical
/// pixels above the input's top edge, as the last layout placed them.
float tooltip_bottom(const engine::World& world, Entity input, Entity parent) {
  // Both nodes need a computed layout. Without one the offset falls back to 0, which sets the
  // tooltip on the parent's bottom edge.
  const auto* in = world.get<eui::ComputedNode>(input);
  const auto* box = world.get<eui::ComputedNode>(parent);
  if (!in || !box) return 0.0F;
  const float parent_bottom = box->centre_y + box->height / 2.0F;
  const float input_top = in->centre_y - in->height / 2.0F;
  // Worked example: a parent centred at 200 with height 100 ends at 250, and an input centred at
  // 180 with height 40 starts at 160. The gap of 90 at an inverse scale of 0.5 is 45 logical
  // pixels, plus 4 gives 49.
  return (parent_bottom - input_top) * box->inverse_scale_factor + 4.0F;
}

void spawn_tooltip(engine::SystemContext& ctx, const ui::widgets::UiTheme& theme, Entity parent, float bottom,
                   const std::string& message) {
  eui::Node node;
  // Absolute placement keeps the tooltip out of the parent's layout flow, so the form does not
  // shift when it appears.
  node.position = eui::PositionType::Absolute;
  node.inset.left = eui::Val::px(0.0F);
  node.inset.bottom = eui::Val::px(bottom);
  node.padding = eui::Edges::xy(12.0F, 8.0F);
  ctx.commands.entity(parent).with_children([&](engine::ChildBuilder& children) {
    children
        .spawn(node, ui::screen::ValidationTooltip{}, eui::BackgroundColor{ui::signin::k_tooltip_background},
               eui::BorderRadius::all(4.0F))
        .with_children([&](engine::ChildBuilder& box) {
          box.spawn(eui::Node{}, eui::Text::plain(message, theme.font_regular, theme.font_sm,
                                                  ui::widgets::Color::white()));
        });
  });
}

}  // namespace

// Takes at most one step per call: with 0.1 on the timer, a frame of 1.0 s gives 1.1, moves `dots`
// on by one and starts again from 0.
bool LoadingAnimation::advance(float delta_secs) {
  timer += delta_secs;
  if (timer < k_loading_step_secs) return false;
  // The remainder is dropped: a long frame never skips a step.
  timer = 0.0F;
  // Runs 0, 1, 2, 0, which keeps `dots` a valid index into the three entries of `k_loading_dots`.
  dots = (dots + 1) % 3;
  return true;
}

bool LoadingAnimation::reset() {
  // Rest is the first step with nothing on the timer. Calls made at rest return false, so the
  // caller can run this on idle frames without repainting the buttons.
  if (timer <= 0.0F && dots == 0) return false;
  timer = 0.0F;
  dots = 0;
  return true;
}

void update_submit_button_disabled(engine::SystemContext& ctx) {
  if (!ctx.resource_changed<library::LoginFormData>() && !ctx.resource_changed<engine::State<LoginState>>() &&
      !code_inputs_changed(ctx))
    return;
  const auto* form = ctx.resource<library::LoginFormData>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto state = ctx.state<LoginState>();
  if (!form || !theme || !state) return;
  const auto blocked = form_blocked(ctx, *form, *state);
  if (!blocked) return;
  for (Entity e : flow_buttons(ctx)) {
    if (*blocked) {
      ui::screen::set_background_if_changed(ctx.world, e, theme->accent_muted);
      // Puts the interaction back to its default as well, so that a blocked button does not keep a
      // press from before.
      if (auto interaction = ctx.world.get_mut<eui::Interaction>(e)) interaction.set_if_changed(eui::Interaction{});
    } else if (!form->loading) {
      // Reached only with no request in flight; during one, the muted look from
      // `update_submit_button_loading` has to stay.
      ui::screen::set_background_if_changed(ctx.world, e, theme->accent);
    }
  }
}

void update_submit_button_loading(engine::SystemContext& ctx) {
  const auto* form = ctx.resource<library::LoginFormData>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* time = ctx.resource<engine::Time>();
  if (!form || !theme) return;
  auto& animation = ctx.local<SubmitLoading>().animation;
  if (!form->loading) {
    if (animation.reset()) colour_flow_buttons(ctx, theme->accent);
    return;
  }
  // Without a time resource the delta is 0 and the dots stand still.
  animation.advance(time ? time->delta_secs() : 0.0F);
  const eui::TextContent dots{std::string(k_loading_dots[animation.dots])};
  for (Entity e : ctx.query<>().with<ui::screen::SubmitButtonText>().entities())
    ui::screen::set_text_if_changed(ctx.world, e, dots);
  colour_flow_buttons(ctx, theme->accent_muted);
}

void restore_submit_button_text(engine::SystemContext& ctx) {
  const auto* form = ctx.resource<library::LoginFormData>();
  const auto state = ctx.state<LoginState>();
  // During a request the label nodes show the dots, and writing here would overwrite them.
  // Clearing `loading` changes the form, which brings the label back.
  if (!form || !state || form->loading) return;
  if (!ctx.resource_changed<library::LoginFormData>() && !ctx.resource_changed<locale::CurrentLanguage>())
    return;
  const auto label = submit_label(*state, locale::current_language(ctx.world));
  if (!label) return;
  const eui::TextContent content(*label);
  for (Entity e : ctx.query<>().with<ui::screen::SubmitButtonText>().entities())
    ui::screen::set_text_if_changed(ctx.world, e, content);
}

void update_validation_tooltip(engine::SystemContext& ctx) {
  if (!ctx.resource_changed<library::LoginFormData>() && !ctx.resource_changed<locale::CurrentLanguage>()) return;
  // Old tooltips go before the checks below, so a cleared message or a missing input leaves none
  // standing and a rebuild does not stack a second one.
  for (Entity e : ctx.query<>().with<ui::screen::ValidationTooltip>().entities())
    ctx.commands.despawn_recursive(e);
  const auto* form = ctx.resource<library::LoginFormData>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!form || !theme || !form->validation_message) return;
  std::optional<Entity> input;
  if (form->message_on_password) {
    for (Entity e : ctx.query<>().with<ui::screen::PasswordInput>().entities()) {
      input = e;
      break;
    }
  } else {
    // An entity that carries both markers counts as the password input, so it is skipped here.
    for (Entity e :
         ctx.query<>().with<ui::screen::EmailInput>().without<ui::screen::PasswordInput>().entities()) {
      input = e;
      break;
    }
  }
  if (!input) return;
  const auto parent = ctx.world.parent(*input);
  if (!parent) return;
  // The text is resolved now, in the current language, which is why a change of language also
  // triggers a rebuild.
  spawn_tooltip(ctx, *theme, *parent, tooltip_bottom(ctx.world, *input, *parent),
                validation_text(*form, locale::current_language(ctx.world)));
}

void hide_tooltip_on_input(engine::SystemContext& ctx) {
  // The text each field had when last seen: a field is marked changed by any write (a new
  // placeholder on a change of language, a caret moved), and only a new text is an edit. A
  // field seen for the first time (a form just built) is not edited.
  struct Seen {
    std::vector<std::pair<Entity, SecretString>> texts;
  };
  auto& seen = ctx.local<Seen>();
  bool edited = false;
  // Compares a field with its remembered text and updates the copy on a difference: "ab" followed
  // by "abc" sets `edited`, while "abc" seen again returns early.
  const auto look = [&](Entity e, const TextInput& input) {
    for (auto& [entity, text] : seen.texts) {
      if (entity != e) continue;
      if (text.view() == input.text.view()) return;
      edited = true;
      text = SecretString(input.text.view());
      return;
    }
    seen.texts.emplace_back(e, SecretString(input.text.view()));
  };
  for (auto [e, input] : ctx.query<const TextInput>().with<ui::screen::EmailInput>().changed<TextInput>()) look(e, input);
  for (auto [e, input] : ctx.query<const TextInput>().with<ui::screen::PasswordInput>().changed<TextInput>())
    look(e, input);
  for (auto [e, input] : ctx.query<const TextInput>().with<ui::screen::PasswordConfirmInput>().changed<TextInput>())
    look(e, input);
  // Forgets fields whose entity is gone; otherwise the list, and the secret texts in it, would
  // grow with each form built.
  std::erase_if(seen.texts, [&](const auto& entry) { return !ctx.world.alive(entry.first); });
  if (!edited) return;
  auto form = ctx.resource_mut<library::LoginFormData>();
  // The message is looked at through `get()` first, so typing with no message set does not write
  // the form and wake the systems that watch it.
  if (form && form.get().validation_message) form->validation_message.reset();
}

}  // namespace orvix::launcher::ui::signin
