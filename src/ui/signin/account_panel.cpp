/*
 * Builds the sidebar's panel for a connected account and swaps it with the login form as the
 * session changes. SessionData is the shared state: the panel is filled from it, the loss of its
 * refresh token brings the form back, and signing out clears it. A swap queues the removal of
 * everything under the content wrapper and then spawns the new content there. The quick-access
 * button and the sign-out link get their text and colours from systems that look up their marker
 * components.
 */
#include "src/ui/signin/account_panel.hpp"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "orvix/engine/ui/components.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/session/saved_session.hpp"
#include "src/packages/game_id.hpp"
#include "src/library/game_library.hpp"
#include "src/net/network_client.hpp"
#include "src/shell/app_state.hpp"
#include "src/ui/screen/components.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/copy_id.hpp"
#include "src/ui/screen/forms.hpp"
#include "src/ui/screen/node_writes.hpp"
#include "src/ui/signin/submit_button.hpp"
#include "src/ui/widgets/components.hpp"

namespace orvix::launcher::ui::signin {

namespace eui = engine::ui;
using engine::Entity;

namespace {

/// Side of each square of the copy icon, and how far the front one is set off the back one.
constexpr float k_copy_square = 13.5F;
constexpr float k_copy_offset = 5.0F;

eui::Text panel_text(const ui::widgets::UiTheme& theme, std::string text, ui::widgets::Color color) {
  return eui::Text::plain(std::move(text), theme.font_regular, theme.font_lg, color);
}

/// The copy button: two outlined squares, the front one filled with the sidebar's colour so
/// that it hides the back one's corner.
void spawn_copy_button(engine::ChildBuilder& row, const ui::widgets::UiTheme& theme, std::string id) {
  eui::Node button;
  // Two squares of 13.5 set off by 5 span 18.5; the extra 4 leaves 2 pixels on each side, 22.5 in
  // all.
  button.width = eui::Val::px(k_copy_square + k_copy_offset + 4.0F);
  button.height = eui::Val::px(k_copy_square + k_copy_offset + 4.0F);
  button.margin.left = theme.space_sm;
  row.spawn(button, ui::screen::CopyIdButton{std::move(id)}, widgets::UiButton{}, eui::Interaction{},
            eui::BackgroundColor{ui::widgets::Color::transparent()})
      .with_children([&](engine::ChildBuilder& icon) {
        // The back square comes first, at 2, and the front one at 7, ending at 20.5. The order
        // matters: the front one has to cover the other's corner.
        for (float offset : {2.0F, 2.0F + k_copy_offset}) {
          eui::Node square;
          square.position = eui::PositionType::Absolute;
          square.inset.left = eui::Val::px(offset);
          square.inset.top = eui::Val::px(offset);
          square.width = eui::Val::px(k_copy_square);
          square.height = eui::Val::px(k_copy_square);
          square.border = eui::Edges::all(1.5F);
          // Only the second offset is above 2, so only the front square is filled. Its alpha is
          // forced to 1, as a translucent panel colour would let the back outline show through.
          const ui::widgets::Color fill =
              offset > 2.0F ? theme.panel.with_alpha(1.0F) : ui::widgets::Color::transparent();
          icon.spawn(square, ui::screen::CopyIdIconPiece{}, eui::BackgroundColor{fill},
                     eui::BorderColor{theme.text_muted}, eui::BorderRadius::all(2.0F));
        }
      });
}

// Does nothing without a network client, and the result of the send is dropped on purpose: signing
// out goes on either way.
void send_disconnect(engine::SystemContext& ctx) {
  if (const auto* client = ctx.resource<net::NetworkClient>())
    (void)client->commands.send(net::command::Disconnect{});
}

// Kept in the system's local storage so that the dots carry on from one frame to the next.
struct QuickAccessLoading {
  LoadingAnimation animation;
};

struct LastSeenTab {
  std::optional<packages::GameId> game;
};

}  // namespace

// Pads with zeros to six characters: 42 becomes "000042", while a longer number such as 1234567 is
// kept whole.
std::string padded_public_id(std::int32_t public_id) { return fmt::format("{:06}", public_id); }

// Works from the session as it is at this moment, so a later change does not reach the nodes by
// itself. A missing nickname leaves an empty line, and a missing public id leaves out the whole
// row with its copy button.
void spawn_account_panel(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                         const library::SessionData& session) {
  eui::Node panel;
  panel.width = eui::Val::percent(100.0F);
  panel.flex_grow = 1.0F;
  panel.flex_direction = eui::FlexDirection::Column;
  panel.justify_content = eui::JustifyContent::Center;
  panel.align_items = eui::AlignItems::Center;
  panel.row_gap = theme.space_xs;
  // Keeps the panel's centre where the quick-access block had it, above the game panel's room.
  panel.padding.bottom = 1.2F * theme.font_sm + 2.0F * theme.space_sm + 1.2F * theme.font_xxl + theme.space_sm + 80.0F +
                         1.0F + theme.space_xl - 40.0F;
  parent.spawn(panel, ui::screen::AccountPanel{}).with_children([&](engine::ChildBuilder& column) {
    column.spawn(eui::Node{}, panel_text(theme, "", theme.text_secondary),
                 locale::Tr{"account-connected-as"});
    column.spawn(eui::Node{}, panel_text(theme, session.nickname.value_or(""), theme.text));
    if (session.public_id) {
      std::string id = padded_public_id(*session.public_id);
      eui::Node row;
      row.align_items = eui::AlignItems::Center;
      column.spawn(row).with_children([&](engine::ChildBuilder& r) {
        // The label has to be built before the next line moves `id` away. The copy button gets the
        // padded number without the "ID " in front.
        r.spawn(eui::Node{}, panel_text(theme, "ID " + id, theme.text_secondary));
        spawn_copy_button(r, theme, std::move(id));
      });
    }
    ui::screen::spawn_switch_account_link(column, theme, "account-sign-out");
  });
}

// Hiding the back button and resetting the form come before the check for theme and session, so
// they happen even when the panel cannot be built.
void switch_to_account_panel(engine::SystemContext& ctx) {
  for (Entity e : ctx.query<>().with<ui::screen::BackButton>().entities())
    ui::screen::set_visibility_if_changed(ctx.world, e, eui::Visibility::Hidden);
  if (auto form = ctx.resource_mut<library::LoginFormData>()) {
    auto& f = form.write();
    // Cleared here so that a form shown later does not open with an old message or still look
    // busy.
    f.validation_message.reset();
    f.loading = false;
  }
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* session = ctx.resource<library::SessionData>();
  if (!theme || !session) return;
  for (Entity wrapper : ctx.query<>().with<ui::screen::SidebarContentWrapper>().entities()) {
    // Commands are queued and run in order. The removal must be queued before the panel is
    // spawned, or it would take the new panel away as well.
    ctx.commands.entity(wrapper).despawn_descendants();
    engine::ChildBuilder children(ctx.commands, wrapper);
    spawn_account_panel(children, *theme, *session);
  }
}

void replace_quick_access_on_token_loss(engine::SystemContext& ctx) {
  // Runs on changes of the session data only, so the entity queries below are not made in every
  // frame.
  if (!ctx.resource_changed<library::SessionData>()) return;
  const auto* session = ctx.resource<library::SessionData>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  // A session that still has its refresh token keeps its panel, and so does a blocked one even
  // without a token.
  if (!session || !theme || session->refresh_token || session->blocked) return;
  // Goes on only if the quick-access button or the account panel is there to be replaced; other
  // sidebar content is left alone.
  if (ctx.query<>().with<ui::screen::QuickAccessButton>().empty() &&
      ctx.query<>().with<ui::screen::AccountPanel>().empty())
    return;
  // A form already on screen is not rebuilt, which would throw away what was typed into it.
  if (!ctx.query<>().with<ui::screen::FormContainer>().empty()) return;
  for (Entity wrapper : ctx.query<>().with<ui::screen::SidebarContentWrapper>().entities()) {
    ctx.commands.entity(wrapper).despawn_descendants();
    engine::ChildBuilder children(ctx.commands, wrapper);
    ui::screen::spawn_form_container(children, *theme);
  }
}

void update_quick_access_button_loading(engine::SystemContext& ctx) {
  const auto* session = ctx.resource<library::SessionData>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* time = ctx.resource<engine::Time>();
  if (!session || !theme) return;
  auto& animation = ctx.local<QuickAccessLoading>().animation;
  // While a login runs this passes in every frame to move the dots. Afterwards it passes only when
  // the session data changes, which is what puts the nickname and the normal colour back.
  if (!session->logging_in && !ctx.resource_changed<library::SessionData>()) return;
  const auto nicknames = ctx.query<>().with<ui::screen::QuickAccessNickname>().entities();
  const auto buttons = ctx.query<>().with<ui::screen::QuickAccessButton>().entities();
  if (session->logging_in) {
    // Without a Time resource the step is zero, so the dots stand still but the muted colour is
    // still set.
    animation.advance(time ? time->delta_secs() : 0.0F);
    const eui::TextContent dots{std::string(k_loading_dots[animation.dots])};
    for (Entity e : nicknames) ui::screen::set_text_if_changed(ctx.world, e, dots);
    for (Entity e : buttons) ui::screen::set_background_if_changed(ctx.world, e, theme->accent_muted);
    return;
  }
  // Makes the next login start its dots from the beginning and not from where the last one
  // stopped.
  animation.reset();
  if (session->nickname) {
    const eui::TextContent nickname(*session->nickname);
    for (Entity e : nicknames) ui::screen::set_text_if_changed(ctx.world, e, nickname);
  }
  for (Entity e : buttons) ui::screen::set_background_if_changed(ctx.world, e, theme->accent);
}

// Signs out in full: the saved session, the one in memory, the per-game sessions and a pending
// launch all go before the state changes to EmailInput. Leaving one out would let the old
// account's data outlive the sign-out.
void handle_switch_account_click(engine::SystemContext& ctx) {
  bool pressed = false;
  for (auto [link, interaction] :
       ctx.query<const eui::Interaction>().with<ui::screen::SwitchAccountLink>().changed<eui::Interaction>())
    pressed = pressed || ui::screen::is_pressed(interaction);
  if (!pressed) return;
  // The stored copy goes as well as the one in memory, so the account is not left behind on disk
  // or wherever it was saved.
  session::clear_saved_session();
  if (auto session = ctx.resource_mut<library::SessionData>()) library::clear_session_data(session.write());
  if (auto sessions = ctx.resource_mut<library::GameSessions>()) sessions->sessions.clear();
  // A launch waiting for this session is abandoned with it.
  ctx.commands.remove_resource<library::PendingLaunch>();
  // Sent after the session data has been cleared, so nothing here may need the old session for the
  // disconnect.
  send_disconnect(ctx);
  ctx.set_next_state(shell::LoginState::EmailInput);
}

void handle_switch_account_hover(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!theme) return;
  bool lit = false;
  const auto links = ctx.query<>().with<ui::screen::SwitchAccountLink>().entities();
  for (Entity link : links) {
    // The link's own background stays transparent whatever the pointer does; hovering shows in the
    // underline alone.
    ui::screen::set_background_if_changed(ctx.world, link, ui::widgets::Color::transparent());
    if (const auto* interaction = ctx.world.get<eui::Interaction>(link))
      lit = lit || ui::screen::is_hovered_or_pressed(*interaction);
  }
  if (links.empty()) return;
  // One colour for all underlines: a single hovered or pressed link lights every one of them, and
  // they go transparent again once no link is touched.
  const ui::widgets::Color underline = lit ? theme->text_secondary : ui::widgets::Color::transparent();
  for (Entity e : ctx.query<>().with<ui::screen::SwitchAccountUnderline>().entities())
    ui::screen::set_background_if_changed(ctx.world, e, underline);
}

void swap_session_on_tab_change(engine::SystemContext& ctx) {
  if (const auto* tab = ctx.resource<ui::screen::ActiveGameTab>()) ctx.local<LastSeenTab>().game = tab->game;
}

}  // namespace orvix::launcher::ui::signin
