#include "src/ui/screen/initial_load.hpp"

#include <variant>

#include "orvix/engine/log.hpp"
#include "src/session/handoff.hpp"
#include "src/session/saved_session.hpp"
#include "src/library/pending_ban_modal.hpp"
#include "src/shell/app_state.hpp"
#include "src/ui/screen/log_targets.hpp"
#include "src/library/resources.hpp"

namespace orvix::launcher::ui::screen {

// The shared resources the first frames read.
using namespace library;

std::optional<session::FallbackSession> migrate_legacy_session() {
  return migrate_legacy_session(session::load_fallback_session(session::k_legacy_session_game_id));
}

std::optional<session::FallbackSession> migrate_legacy_session(std::optional<session::FallbackSession> legacy) {
  if (!legacy) return std::nullopt;
  auto saved = session::save_session_checked(legacy->refresh_token, legacy->player_id, legacy->nickname);
  if (saved) {
    session::clear_session(session::k_legacy_session_game_id);
    orvix::log::get(k_login_log_target)
        ->info("Session migrated from {} to {}", session::k_legacy_session_game_id, session::k_session_game_id);
  } else {
    // The legacy copy is the only one on disk: keep it until the session is cleared for good.
    session::keep_legacy_session_copy();
  }
  return legacy;
}

void setup_initial_load(engine::SystemContext& ctx) {
  auto session = ctx.resource_mut<SessionData>();
  if (session) {
    session::StartupSessions saved = session::load_startup_sessions();
    auto loaded = std::move(saved.current);
    if (!loaded) loaded = migrate_legacy_session(std::move(saved.legacy));
    if (loaded) {
      session->refresh_token = std::move(loaded->refresh_token);
      session->player_id = loaded->player_id;
      session->nickname = std::move(loaded->nickname);
      session->persistent = true;
    }
    session::LogoutSlot logout = session::take_logout_notice();
    if (!std::holds_alternative<session::NoLogoutSlot>(logout)) {
      // The game ended the session: forget it everywhere, token wiped.
      session::clear_saved_session();
      clear_session_data(*session);
      if (auto* notice = std::get_if<session::BanNotice>(&logout))
        ctx.commands.insert_resource(library::PendingBanModal{std::move(*notice)});
    } else if (auto back = session::take_return_session()) {
      // A handed-back token that is not kept between runs is dropped here, wiped with `back`.
      if (back->persistent) {
        session->refresh_token = std::move(back->refresh_token);
        session->player_id = back->player_id;
        session->nickname = std::move(back->nickname);
        session->persistent = true;
      }
    }
  }
  ctx.set_next_state(shell::AppState::Launcher);
}

}  // namespace orvix::launcher::ui::screen
