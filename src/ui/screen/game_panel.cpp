/*
 * Turns the game's status, the session and the sign-in state into what the panel shows and what a
 * press on its button does. The decisions sit in maintenance_block, play_refused and
 * action_label_key, which touch no nodes; the systems fetch resources, ask these functions and
 * write the answers to nodes found by marker component. Systems that need the game library do
 * nothing until that resource exists, while a missing session is replaced by a default one. Texts,
 * colours and layout values are compared before they are written, so an unchanged frame does not
 * mark nodes as changed.
 */
#include "src/ui/screen/game_panel.hpp"

#include <vector>

#include "orvix/engine/ui/components.hpp"
#include "src/locale/locale.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
namespace gs = library::game_status;
using packages::GameId;
using shell::LoginState;

namespace {

// The one game this panel serves. The systems and action_label_key look up its library entry
// through this constant, whereas maintenance_block and play_refused judge whichever entry they are
// given.
constexpr GameId k_game = GameId::Vantorel;

// The fallback is a function-local static, so the returned reference stays valid after the call
// and callers need no null check.
const library::SessionData& session_or_default(const engine::SystemContext& ctx) {
  static const library::SessionData k_none;
  const auto* session = ctx.resource<library::SessionData>();
  return session ? *session : k_none;
}

template <class V>
bool holds(const library::GameStatus& status) {
  return std::holds_alternative<V>(status);
}

// The progress bar's value while something downloads, for the game or for the launcher.
std::optional<float> shown_progress(const library::GameLibrary& library, const library::GameStatus& status) {
  if (const auto* d = std::get_if<gs::Downloading>(&status)) return d->progress;
  if (holds<gs::LauncherUpdateRequired>(status)) {
    // The launcher's own download reaches the bar only under LauncherUpdateRequired; in another
    // status it is ignored, even while it runs.
    if (const auto* d = std::get_if<library::launcher_update::Downloading>(&library.launcher_update))
      return d->progress;
  }
  return std::nullopt;
}

// Pressed counts as well as Hovered, so the tooltip does not vanish while the button is held down.
bool any_pointer_on(engine::SystemContext& ctx) {
  for (auto [e, state] : ctx.query<const eui::Interaction>().with<GameActionButton>())
    if (state.state != eui::Interaction::None) return true;
  return false;
}

}  // namespace

bool maintenance_block(const library::GameEntry& entry, const library::SessionData& session) {
  // The role match is exact, and an absent penalty_status also differs from "Zk", so the block
  // applies to a session without one. An entry in another status, such as UpdateAvailable, is not
  // blocked even with its maintenance flag set.
  return holds<gs::Installed>(library::status_or_checking(entry)) && entry.maintenance &&
         session.penalty_status != std::optional<std::string>("Zk");
}

bool play_refused(const library::GameEntry& entry, const library::SessionData& session,
                  std::optional<LoginState> login_state) {
  if (!holds<gs::Installed>(library::status_or_checking(entry))) return false;
  // An empty login_state compares unequal to LoggedIn, so an unknown sign-in state refuses play as
  // well.
  return login_state != LoginState::LoggedIn || maintenance_block(entry, session);
}

std::string_view action_label_key(const library::GameLibrary& library, const library::SessionData& session,
                                  bool pending_launch) {
  const library::GameEntry& entry = library::game_entry(library, k_game);
  // Has to come before the visit: the status is Installed here, and the visitor would answer with
  // the play or opening label.
  if (maintenance_block(entry, session)) return "game-action-maintenance";
  struct Visitor {
    const library::GameLibrary& library;
    const library::GameEntry& entry;
    bool pending_launch;
    // While entry.updating is set, the downloading, ready and installing steps share one label:
    // Installing gives "game-action-updating" then, and "game-action-installing" otherwise.
    std::string_view updating_or(std::string_view key) const { return entry.updating ? "game-action-updating" : key; }
    std::string_view operator()(const gs::Checking&) const { return "game-action-checking"; }
    // Unavailable covers two situations: with a manifest error the label offers a retry, without
    // one it says the game is coming soon.
    std::string_view operator()(const gs::Unavailable&) const {
      return library.manifest_error ? "game-action-retry" : "game-action-coming-soon";
    }
    std::string_view operator()(const gs::NotInstalled&) const { return "game-action-download"; }
    std::string_view operator()(const gs::Downloading&) const { return updating_or("game-action-downloading"); }
    std::string_view operator()(const gs::ReadyToInstall&) const { return updating_or("game-action-install"); }
    std::string_view operator()(const gs::Installing&) const { return updating_or("game-action-installing"); }
    std::string_view operator()(const gs::Installed&) const {
      return pending_launch ? "game-action-opening" : "game-action-play";
    }
    std::string_view operator()(const gs::UpdateAvailable&) const { return "game-action-update"; }
    std::string_view operator()(const gs::Running&) const { return "game-action-running"; }
    std::string_view operator()(const gs::Failed&) const { return "game-action-retry"; }
    std::string_view operator()(const gs::LauncherUpdateRequired&) const {
      if (holds_alternative<library::launcher_update::Idle>(library.launcher_update))
        return "game-action-update-launcher";
      if (holds_alternative<library::launcher_update::Failed>(library.launcher_update))
        return "game-action-retry";
      // Reached by launcher update states other than Idle and Failed, Downloading among them.
      return "game-action-updating";
    }
  };
  // The visitor returns views of string literals, so the result does not depend on the lifetime of
  // the visited status. A new status alternative needs its own overload here, or std::visit does
  // not compile.
  return std::visit(Visitor{library, entry, pending_launch}, library::status_or_checking(entry));
}

bool set_span_text(engine::World& world, engine::Entity node, std::string_view text) {
  auto t = world.get_mut<eui::Text>(node);
  // A node without Text, or with no spans, is left alone and reported as not written. Comparing
  // through get() first means write() is reached only for a real difference.
  if (!t || t.get().spans.empty() || t.get().spans[0].text.view() == text) return false;
  t.write().spans[0].text = std::string(text);
  return true;
}

void sync_game_panels(engine::SystemContext& ctx) {
  const auto* library = ctx.resource<library::GameLibrary>();
  if (!library) return;
  const library::SessionData& session = session_or_default(ctx);
  const bool pending = ctx.resource<library::PendingLaunch>() != nullptr;
  const locale::Language language = locale::current_language(ctx.world);
  // Without the memo resource this guard is skipped and the texts are made again on each call.
  if (auto memo = ctx.resource_mut<GamePanelMemo>()) {
    const GamePanelMemo& last = memo.get();
    // Freshly spawned nodes still hold their initial content, so they need filling even when the
    // data behind them has not changed since the last build.
    const bool new_nodes = !ctx.query<const GameActionText>().added<GameActionText>().entities().empty() ||
                           !ctx.query<const GameStatusText>().added<GameStatusText>().entities().empty() ||
                           !ctx.query<const GameStatusChip>().added<GameStatusChip>().entities().empty() ||
                           !ctx.query<const GameProgressTrack>().added<GameProgressTrack>().entities().empty() ||
                           !ctx.query<const GameProgressFill>().added<GameProgressFill>().entities().empty();
    if (last.valid && last.pending_launch == pending && last.language == language && !new_nodes &&
        !ctx.resource_changed<library::GameLibrary>() && !ctx.resource_changed<library::SessionData>())
      return;
    // The memo is bookkeeping, so it is updated without being flagged as changed. The fields are
    // stored before the texts are made, and a later call compares against them.
    auto& next = memo.bypass_change_detection();
    next.valid = true;
    next.pending_launch = pending;
    next.language = language;
    ++next.builds;
  }
  const library::GameEntry& entry = library::game_entry(*library, k_game);
  const library::GameStatus status = library::status_or_checking(entry);

  const std::string label = locale::translate_in(language, action_label_key(*library, session, pending));
  for (engine::Entity e : ctx.query<const GameActionText, const eui::Text>().entities()) set_span_text(ctx.world, e, label);

  const std::string line = library::game_status_text(*library, k_game, language);
  for (engine::Entity e : ctx.query<const GameStatusText, const eui::Text>().entities()) set_span_text(ctx.world, e, line);
  // An empty status line collapses the chip through display. hide_blocked_game_panel uses
  // visibility on the same chip, so the two systems do not overwrite each other.
  for (auto [e, node] : ctx.query<eui::Node>().with<GameStatusChip>())
    node.set_if_changed(&eui::Node::display, line.empty() ? eui::Display::None : eui::Display::Flex);

  const std::optional<float> progress = shown_progress(*library, status);
  for (auto [e, node] : ctx.query<eui::Node>().with<GameProgressTrack>())
    node.set_if_changed(&eui::Node::visibility, progress ? eui::Visibility::Inherited : eui::Visibility::Hidden);
  // Progress is a fraction: 0.42 gives a width of 42 %. With no download the fill falls back to 0
  // % and its track is hidden above.
  for (auto [e, node] : ctx.query<eui::Node>().with<GameProgressFill>())
    node.set_if_changed(&eui::Node::width, eui::Val::percent(progress.value_or(0.0F) * 100.0F));
}

void handle_game_action_clicks(engine::SystemContext& ctx) {
  const auto* library = ctx.resource<library::GameLibrary>();
  if (!library || !ctx.resource<ActiveGameTab>()) return;
  const library::SessionData& session = session_or_default(ctx);
  const library::GameEntry& entry = library::game_entry(*library, k_game);
  const auto login_state = ctx.state<LoginState>();
  // The changed filter makes this act on the transition to Pressed, so holding the button down
  // does not send a request each frame.
  for (auto [e, state] : ctx.query<const eui::Interaction>().with<GameActionButton>().changed<eui::Interaction>()) {
    if (state.state != eui::Interaction::Pressed) continue;
    // Sign-in matters only for an installed game; a signed-out player can still ask for a
    // download, an update or a retry. Together with the maintenance check below this matches
    // play_refused, so a change to one must be made in both.
    if (holds<gs::Installed>(library::status_or_checking(entry)) && login_state != LoginState::LoggedIn)
      continue;
    if (maintenance_block(entry, session)) continue;
    // A blocked session stops requests in every status, a case play_refused does not cover.
    if (session.blocked) continue;
    ctx.send(library::GameActionRequest{k_game});
  }
}

void update_game_action_tooltip(engine::SystemContext& ctx) {
  const auto* library = ctx.resource<library::GameLibrary>();
  if (!library) return;
  const library::SessionData& session = session_or_default(ctx);
  const library::GameEntry& entry = library::game_entry(*library, k_game);
  // Maintenance takes precedence: a signed-out player facing the block is told about maintenance,
  // not about signing in. The key is set even while the tooltip is hidden, so its text is already
  // right when it appears.
  const char* key = maintenance_block(entry, session) ? "game-action-maintenance-tooltip" : "game-login-required";
  for (auto [e, tr] : ctx.query<locale::Tr>().with<GameActionTooltipText>())
    tr.set_if_changed(&locale::Tr::key, key);

  const bool show = any_pointer_on(ctx) && play_refused(entry, session, ctx.state<LoginState>());
  for (auto [e, node] : ctx.query<eui::Node>().with<GameActionTooltip>())
    node.set_if_changed(&eui::Node::visibility, show ? eui::Visibility::Inherited : eui::Visibility::Hidden);
}

void handle_game_action_hover(engine::SystemContext& ctx) {
  const auto* library = ctx.resource<library::GameLibrary>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!library || !theme) return;
  const bool refused =
      play_refused(library::game_entry(*library, k_game), session_or_default(ctx), ctx.state<LoginState>());
  // Targets are gathered first and applied after the query loop, because the second step fetches
  // components through the world while the loop is still reading backgrounds.
  std::vector<std::pair<engine::Entity, ui::widgets::Color>> recolour;
  for (auto [e, state, background] : ctx.query<const eui::Interaction, const eui::BackgroundColor>().with<GameActionButton>()) {
    ui::widgets::Color target = theme->accent;
    // Refusal outranks the pointer, so a refused button shows the muted colour whether hovered,
    // pressed or idle.
    if (refused) {
      target = theme->accent_muted;
    } else if (state.state == eui::Interaction::Pressed) {
      target = theme->accent_pressed;
    } else if (state.state == eui::Interaction::Hovered) {
      target = theme->accent_hover;
    }
    // The background decides for the whole button: the slanted pieces and the label are revisited
    // only when it differs from the target.
    if (background.color != target) recolour.emplace_back(e, target);
  }
  for (auto [button, colour] : recolour) {
    ctx.world.get_mut<eui::BackgroundColor>(button).set_if_changed(eui::BackgroundColor{colour});
    for (engine::Entity child : ctx.world.children(button)) {
      if (ctx.world.has<TabDiagonalPiece>(child)) {
        if (auto image = ctx.world.get_mut<eui::ImageNode>(child)) image.set_if_changed(&eui::ImageNode::tint, colour);
      }
      if (ctx.world.has<GameActionText>(child)) {
        if (auto text = ctx.world.get_mut<eui::Text>(child); text && !text.get().spans.empty()) {
          // The refused alpha of 0.6 replaces the theme's own alpha rather than scaling it;
          // otherwise the theme's value is restored.
          const ui::widgets::Color label =
              theme->text_on_accent.with_alpha(refused ? 0.6F : theme->text_on_accent.a);
          if (text.get().spans[0].color != label) text.write().spans[0].color = label;
        }
      }
    }
  }
}

void hide_blocked_game_panel(engine::SystemContext& ctx) {
  if (!ctx.resource<ActiveGameTab>()) return;
  // A missing session counts as the default one. Inherited hands visibility back to the parent
  // instead of forcing the node to show.
  const auto visibility = session_or_default(ctx).blocked ? eui::Visibility::Hidden : eui::Visibility::Inherited;
  for (auto [e, node] : ctx.query<eui::Node>().with<GameActionButton>()) node.set_if_changed(&eui::Node::visibility, visibility);
  for (auto [e, node] : ctx.query<eui::Node>().with<GameStatusChip>()) node.set_if_changed(&eui::Node::visibility, visibility);
}

void update_bundle_version(engine::SystemContext& ctx) {
  const auto* library = ctx.resource<library::GameLibrary>();
  if (!library) return;
  // A label spawned after the last library change would otherwise stay unfilled until the library
  // or the language changed again.
  const bool new_label = !ctx.query<const BundleVersionLabel>().added<BundleVersionLabel>().entities().empty();
  if (!ctx.resource_changed<library::GameLibrary>() && !ctx.resource_changed<locale::CurrentLanguage>() &&
      !new_label)
    return;
  std::string text;
  // A development build hides the published version even when one is known. Otherwise a
  // bundle_version of "1.4.2" reads "v1.4.2", and with neither the text stays empty and the chip
  // collapses below.
  if (library::game_entry(*library, k_game).dev_build) {
    text = locale::translate_in(locale::current_language(ctx.world), "game-status-dev-build");
  } else if (library->bundle_version) {
    text = "v" + *library->bundle_version;
  }
  for (engine::Entity e : ctx.query<const BundleVersionLabel, const eui::Text>().entities()) set_span_text(ctx.world, e, text);
  for (auto [e, node] : ctx.query<eui::Node>().with<BundleVersionChip>())
    node.set_if_changed(&eui::Node::display, text.empty() ? eui::Display::None : eui::Display::Flex);
}

}  // namespace orvix::launcher::ui::screen
