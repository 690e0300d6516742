/*
 * Restores the saved session into SessionData and then requests the Launcher state. The current
 * session comes first and a legacy one is migrated only in its absence; after that a logout notice
 * clears the result, or a handed-back session replaces it. The state change is requested even when
 * SessionData does not exist.
 */
#include "src/ui/login/initial_load.hpp"

#include <variant>

#include "orvix/engine/log.hpp"
#include "src/core/handoff.hpp"
#include "src/core/saved_session.hpp"
#include "src/games/pending_ban_modal.hpp"
#include "src/states/app_state.hpp"
#include "src/ui/login/log_targets.hpp"
#include "src/ui/login/resources.hpp"

namespace orvix::launcher::ui::login {

std::optional<core::FallbackSession> migrate_legacy_session() {
  return migrate_legacy_session(core::load_fallback_session(core::k_legacy_session_game_id));
}

// Returns the legacy session whether or not the save worked, so this run can use it either way.
// The old copy is cleared only after the new one is saved, so a failed save does not cost the user
// the session.
std::optional<core::FallbackSession> migrate_legacy_session(std::optional<core::FallbackSession> legacy) {
  if (!legacy) return std::nullopt;
  auto saved = core::save_session_checked(legacy->refresh_token, legacy->player_id, legacy->nickname);
  if (saved) {
    core::clear_session(core::k_legacy_session_game_id);
    orvix::log::get(k_login_log_target)
        ->info("Session migrated from {} to {}", core::k_legacy_session_game_id, core::k_session_game_id);
  } else {
    // The legacy copy is the only one on disk: keep it until the session is cleared for good.
    core::keep_legacy_session_copy();
  }
  return legacy;
}

void setup_initial_load(engine::SystemContext& ctx) {
  auto session = ctx.resource_mut<SessionData>();
  if (session) {
    core::StartupSessions saved = core::load_startup_sessions();
    auto loaded = std::move(saved.current);
    if (!loaded) loaded = migrate_legacy_session(std::move(saved.legacy));
    if (loaded) {
      session->refresh_token = std::move(loaded->refresh_token);
      session->player_id = loaded->player_id;
      session->nickname = std::move(loaded->nickname);
      session->persistent = true;
    }
    // Checked before the handed-back session: once a logout is found, take_return_session is not
    // called, so it cannot bring the ended session back.
    core::LogoutSlot logout = core::take_logout_notice();
    if (!std::holds_alternative<core::NoLogoutSlot>(logout)) {
      // The game ended the session: forget it everywhere, token wiped.
      core::clear_saved_session();
      // Also undoes what was loaded into the resource above. Of the logout kinds, only a BanNotice
      // goes on to queue a modal.
      clear_session_data(*session);
      if (auto* notice = std::get_if<core::BanNotice>(&logout))
        ctx.commands.insert_resource(games::PendingBanModal{std::move(*notice)});
    } else if (auto back = core::take_return_session()) {
      // A handed-back token that is not kept between runs is dropped here, wiped with `back`.
      if (back->persistent) {
        session->refresh_token = std::move(back->refresh_token);
        session->player_id = back->player_id;
        session->nickname = std::move(back->nickname);
        session->persistent = true;
      }
    }
  }
  ctx.set_next_state(states::AppState::Launcher);
}

}  // namespace orvix::launcher::ui::login
