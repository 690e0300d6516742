/*
 * Each refusal gets one log line and one info-level notice in the user's language; both notices
 * share a title and differ in their body.
 */
#include "src/library/client_notices.hpp"

#include "orvix/engine/log.hpp"
#include "src/locale/locale.hpp"
#include "src/shell/notify.hpp"

namespace orvix::launcher::library {

void notify_game_already_running() {
  orvix::log::get(k_games_log_target)->info("Game client already running on this computer — launch refused");
  shell::notify_user(locale::translate("game-already-running-title"),
                     locale::translate("game-already-running"), shell::NoticeLevel::Info);
}

// Used for downloads and installations alike, which call it before changing any state.
void notify_close_game_to_update() {
  orvix::log::get(k_games_log_target)
      ->info("Game client running outside the launcher — install/update refused");
  shell::notify_user(locale::translate("game-already-running-title"),
                     locale::translate("game-running-close-to-update"), shell::NoticeLevel::Info);
}

}  // namespace orvix::launcher::library
