/*
 * Replaces the contents of the sign-in area when the sign-in state changes. The code and password
 * switches look up the theme and hand a builder to `rebuild_form_container`, which empties each
 * container and lets the builder fill it. The e-mail switch first looks at the entities on screen
 * and may leave them as they are. No state is kept here: marker components and the session
 * resource decide, and the back button is set even when no theme is available.
 */
#include "src/ui/signin/form_switch.hpp"

#include <vector>

#include "orvix/engine/ui/components.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/ui/screen/components.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/forms.hpp"
#include "src/ui/screen/node_writes.hpp"

namespace orvix::launcher::ui::signin {

namespace eui = engine::ui;
using engine::Entity;

namespace {

void set_back_button(engine::SystemContext& ctx, eui::Visibility visibility) {
  for (Entity e : ctx.query<>().with<ui::screen::BackButton>().entities())
    ui::screen::set_visibility_if_changed(ctx.world, e, visibility);
}

/// Replaces everything under `parent` by what `builder` makes.
void replace_children(engine::SystemContext& ctx, Entity parent, const ui::widgets::UiTheme& theme,
                      FormBuilder builder) {
  // Must come before the builder runs, as the new form hangs under the same parent and would be
  // removed with the old one.
  ctx.commands.entity(parent).despawn_descendants();
  engine::ChildBuilder children(ctx.commands, parent);
  builder(children, theme);
}

eui::Text code_form_text(const ui::widgets::UiTheme& theme, ui::widgets::Color color) {
  return eui::Text::plain("", theme.font_regular, theme.font_lg, color);
}

}  // namespace

void rebuild_form_container(engine::SystemContext& ctx, const ui::widgets::UiTheme& theme,
                            FormBuilder builder) {
  set_back_button(ctx, eui::Visibility::Inherited);
  for (Entity container : ctx.query<>().with<ui::screen::FormContainer>().entities())
    replace_children(ctx, container, theme, builder);
}

void spawn_code_form(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme) {
  eui::Node title;
  title.margin.bottom = theme.space_sm;
  parent.spawn(title, code_form_text(theme, theme.text), locale::Tr{"code-form-title"});
  eui::Node label;
  label.margin.bottom = theme.space_md;
  parent.spawn(label, code_form_text(theme, theme.text_secondary), locale::Tr{"code-form-label"});

  eui::Node row;
  row.width = eui::Val::percent(100.0F);
  row.justify_content = eui::JustifyContent::Center;
  row.align_items = eui::AlignItems::Center;
  row.column_gap = theme.space_sm;
  row.margin.bottom = theme.space_md;
  parent.spawn(row).with_children([&](engine::ChildBuilder& cells) {
    // `k` starts again at 0 in the second group, so a cell is known by group and index together:
    // the fourth cell is `Second`, 0.
    for (std::size_t k = 0; k < 3; ++k)
      ui::screen::spawn_code_cell(cells, theme, ui::screen::CodeGroup::First, k);
    for (std::size_t k = 0; k < 3; ++k)
      ui::screen::spawn_code_cell(cells, theme, ui::screen::CodeGroup::Second, k);
  });
  ui::screen::spawn_code_resend_row(parent, theme);
  ui::screen::spawn_submit_button(parent, theme, ui::screen::LoginAction::SubmitCode, "code-form-submit");
  ui::screen::spawn_keep_login_row(parent, theme);
}

void switch_to_email_form(engine::SystemContext& ctx) {
  // Done ahead of the exits below, so the button is hidden also when the form stays as it is.
  set_back_button(ctx, eui::Visibility::Hidden);
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!theme) return;
  const auto containers = ctx.query<>().with<ui::screen::FormContainer>().entities();
  if (!containers.empty()) {
    // The e-mail form is recognised by the absence of the other forms' inputs. When neither is
    // found the function returns, since a rebuild would throw away what the user has typed.
    const bool other_form = !ctx.query<>().with<ui::screen::CodeInputFirst>().empty() ||
                            !ctx.query<>().with<ui::screen::PasswordConfirmInput>().empty();
    if (!other_form) return;
    for (Entity container : containers)
      replace_children(ctx, container, *theme, ui::screen::spawn_login_form);
    return;
  }
  const auto* session = ctx.resource<library::SessionData>();
  const bool token = session && session->refresh_token.has_value();
  // Token and block are both needed to stay. A block whose token is gone, or a token without a
  // block, goes on to the loop, which empties the whole wrapper before the new container is built.
  if (token && !ctx.query<>().with<ui::screen::QuickAccessButton>().empty()) return;
  for (Entity wrapper : ctx.query<>().with<ui::screen::SidebarContentWrapper>().entities())
    replace_children(ctx, wrapper, *theme, ui::screen::spawn_form_container);
}

void switch_to_code_form(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  // Without a theme nothing can be built, so the old form stays and the button alone changes. The
  // two password switches below do the same.
  if (!theme) return set_back_button(ctx, eui::Visibility::Inherited);
  rebuild_form_container(ctx, *theme, spawn_code_form);
}

void switch_to_create_password_form(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!theme) return set_back_button(ctx, eui::Visibility::Inherited);
  rebuild_form_container(ctx, *theme, ui::screen::build_create_password_form);
}

void switch_to_reset_password_form(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!theme) return set_back_button(ctx, eui::Visibility::Inherited);
  rebuild_form_container(ctx, *theme, ui::screen::build_reset_password_form);
}

}  // namespace orvix::launcher::ui::signin
