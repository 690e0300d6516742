/*
 * Per-frame systems that meet in the `LoginFormData` resource and do not call one another. The
 * mode link flips `register_mode`, and the systems for texts and the password group read it back
 * to draw the mode. In the other direction, changed inputs and the keep-session box are copied
 * into the resource, where the submits find them. Placeholders depend on the language instead and
 * are rewritten when it changes or a field appears. Without the resource, the systems that need it
 * do nothing.
 */
#include "src/ui/signin/form_binding.hpp"

#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "orvix/engine/ui/components.hpp"
#include "src/locale/locale.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/shell/notify.hpp"
#include "src/ui/screen/components.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/node_writes.hpp"
#include "src/ui/widgets/theme.hpp"
#include "src/ui/widgets/checkbox.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::signin {

namespace eui = engine::ui;
using engine::Entity;
using widgets::TextInput;

namespace {

/// The previous pointer state of the mode link, so that a press held over frames counts once.
struct PreviousModeLinkInteraction {
  // Empty before the first run; empty does not equal `Pressed`, so a press seen in the very first
  // run still counts as new.
  std::optional<eui::Interaction::State> state;
};

// Locale keys, not display texts; they are translated when the texts are synced, so a language
// change needs no new table.
struct ModeTexts {
  const char* title;
  const char* link;
};

constexpr ModeTexts k_sign_in_texts{"auth-login-title", "auth-login-toggle"};
constexpr ModeTexts k_register_texts{"auth-register-title", "auth-register-toggle"};

}  // namespace

// Acts on the step from not pressed to pressed. Over the frames hovered, pressed, pressed,
// hovered, pressed the mode flips twice: at the second and at the fifth.
void handle_auth_mode_link(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  auto& previous = ctx.local<PreviousModeLinkInteraction>();
  if (!theme) return;
  for (auto [link, interaction] : ctx.query<const eui::Interaction>().with<ui::screen::AuthModeLink>()) {
    ui::screen::set_background_if_changed(ctx.world, link, ui::widgets::Color::transparent());
    const ui::widgets::Color underline =
        ui::screen::is_hovered_or_pressed(interaction) ? theme->accent : ui::widgets::Color::transparent();
    // The underline is a separate entity from the link, so hover on the link has to be carried
    // over to it here.
    for (Entity e : ctx.query<>().with<ui::screen::AuthModeUnderline>().entities())
      ui::screen::set_background_if_changed(ctx.world, e, underline);
    if (!ui::screen::is_pressed(interaction)) {
      previous.state = interaction.state;
      continue;
    }
    // Read before the state is overwritten. The press is stored before the loading check, so one
    // made during a request is used up: holding it until the request ends does not flip the mode.
    const bool held = previous.state == eui::Interaction::Pressed;
    previous.state = eui::Interaction::Pressed;
    if (held) continue;
    auto form = ctx.resource_mut<library::LoginFormData>();
    if (!form || form.get().loading) continue;
    auto& f = form.write();
    f.register_mode = !f.register_mode;
    // A message about the mode just left would be misleading in the new one; the typed texts stay.
    f.validation_message.reset();
  }
}

// Runs without a change test, so a new mode, a new language and freshly built texts are all picked
// up; the comparing setters keep an unchanged frame from rewriting the texts.
void sync_auth_mode_texts(engine::SystemContext& ctx) {
  const auto* form = ctx.resource<library::LoginFormData>();
  if (!form) return;
  const ModeTexts& texts = form->register_mode ? k_register_texts : k_sign_in_texts;
  const auto titles = ctx.query<>().with<ui::screen::AuthFormTitle>().entities();
  const auto links = ctx.query<>().with<ui::screen::AuthModeLinkText>().entities();
  if (titles.empty() && links.empty()) return;
  const locale::Language language = locale::current_language(ctx.world);
  const eui::TextContent title(locale::translate_in(language, texts.title));
  const eui::TextContent link(locale::translate_in(language, texts.link));
  for (Entity e : titles) ui::screen::set_text_if_changed(ctx.world, e, title);
  for (Entity e : links) ui::screen::set_text_if_changed(ctx.world, e, link);
}

void sync_password_group_visibility(engine::SystemContext& ctx) {
  const auto* form = ctx.resource<library::LoginFormData>();
  if (!form) return;
  // A group built while registration mode is already on would keep its initial display until the
  // next form change, so its appearance also triggers the update.
  const bool group_added = !ctx.query<>().added<ui::screen::PasswordFieldGroup>().empty();
  if (!ctx.resource_changed<library::LoginFormData>() && !group_added) return;
  const eui::Display display = form->register_mode ? eui::Display::None : eui::Display::Flex;
  for (Entity e : ctx.query<>().with<ui::screen::PasswordFieldGroup>().entities())
    ui::screen::set_display_if_changed(ctx.world, e, display);
}

void refresh_email_placeholder(engine::SystemContext& ctx) {
  // A field built in the frame of a change, after this system ran, has the language before.
  if (!ctx.resource_changed<locale::CurrentLanguage>() &&
      ctx.query<>().added<ui::screen::EmailInput>().empty())
    return;
  const std::string placeholder =
      locale::translate_in(locale::current_language(ctx.world), "login-email-placeholder");
  // The comparison matters beyond saving work: a write to `TextInput` is also what the `changed`
  // filter of `sync_email_to_form_data` reacts to.
  for (auto [e, input] : ctx.query<TextInput>().with<ui::screen::EmailInput>())
    if (input.get().placeholder != placeholder) input->placeholder = placeholder;
}

void refresh_password_placeholders(engine::SystemContext& ctx) {
  if (!ctx.resource_changed<locale::CurrentLanguage>() &&
      ctx.query<>().added<ui::screen::PlaceholderKey>().empty())
    return;
  const locale::Language language = locale::current_language(ctx.world);
  // Each field names its own key, so the translation happens inside the loop, unlike the e-mail
  // placeholder.
  for (auto [e, input, key] : ctx.query<TextInput, const ui::screen::PlaceholderKey>()) {
    std::string placeholder = locale::translate_in(language, key.key);
    if (input.get().placeholder != placeholder) input->placeholder = std::move(placeholder);
  }
}

void sync_email_to_form_data(engine::SystemContext& ctx) {
  // The filter covers the whole component, not just its text, so the same text may be copied
  // again; that is harmless. Should several e-mail inputs change in one run, the last one visited
  // wins.
  for (auto [e, input] : ctx.query<const TextInput>().with<ui::screen::EmailInput>().changed<TextInput>()) {
    auto form = ctx.resource_mut<library::LoginFormData>();
    if (!form) return;
    form->email = std::string(input.text.view());
  }
}

void sync_password_fields(engine::SystemContext& ctx) {
  for (auto [e, input] :
       ctx.query<const TextInput>().with<ui::screen::PasswordInput>().changed<TextInput>()) {
    auto form = ctx.resource_mut<library::LoginFormData>();
    if (!form) return;
    // Assigned straight from the view, so no temporary plain string with the password is made on
    // the way.
    form->password.assign(input.text.view());
  }
  // An entity carrying both markers feeds the password alone; the exclusion keeps it out of the
  // confirmation.
  for (auto [e, input] : ctx.query<const TextInput>()
                             .with<ui::screen::PasswordConfirmInput>()
                             .without<ui::screen::PasswordInput>()
                             .changed<TextInput>()) {
    auto form = ctx.resource_mut<library::LoginFormData>();
    if (!form) return;
    form->password_confirm.assign(input.text.view());
  }
}

// Takes the texts by value because the thread is detached and outlives the system run that started
// it.
void keep_session_notice_thread(std::string title, std::string message) {
  shell::notify_user(std::move(title), std::move(message), shell::NoticeLevel::Info);
}

void sync_keep_login_to_form_data(engine::SystemContext& ctx) {
  for (auto [e, state] : ctx.query<const widgets::CheckboxState>()
                             .with<ui::screen::KeepLoginCheckbox>()
                             .changed<widgets::CheckboxState>()) {
    auto form = ctx.resource_mut<library::LoginFormData>();
    if (!form) return;
    // The old value is taken before the write because the notice depends on the transition: false
    // to true shows it, true to true and true to false do not. A box built already ticked while
    // `keep_login` is true therefore stays quiet.
    const bool was = form.get().keep_login;
    if (was != state.checked) form->keep_login = state.checked;
    if (!state.checked || was) continue;
    const locale::Language language = locale::current_language(ctx.world);
    std::string title = locale::translate_in(language, "dialog-attention");
    std::string message = locale::translate_in(language, "login-keep-session-warning");
    // Starting a thread can throw. The lambda captures copies of the texts, so the originals are
    // still intact for the fallback in the handler.
    try {
      // Counted from the hop to the thread on, so a wait for the notices cannot end before it.
      std::thread([title, message, held = shell::PendingNotice()]() mutable {
        keep_session_notice_thread(std::move(title), std::move(message));
      }).detach();
    } catch (const std::system_error&) {
      // Without a thread the notice is still due; notify_user itself never waits.
      shell::notify_user(std::move(title), std::move(message), shell::NoticeLevel::Info);
    }
  }
}

// Sets the limit once, in the run that first sees the marker; later runs leave `max_len` alone.
void limit_password_inputs(engine::SystemContext& ctx) {
  for (auto [e, input] : ctx.query<TextInput>().added<ui::screen::PasswordInput>())
    input->max_len = k_password_max_chars;
  for (auto [e, input] : ctx.query<TextInput>().added<ui::screen::PasswordConfirmInput>())
    input->max_len = k_password_max_chars;
}

}  // namespace orvix::launcher::ui::signin
