#include "src/library/client_notices.hpp"

#include "orvix/engine/log.hpp"
#include "src/shell/notify.hpp"
#include "src/locale/texts.hpp"

namespace orvix::launcher::games {

void notify_game_already_running() {
  orvix::log::get(k_games_log_target)->info("Game client already running on this computer — launch refused");
  core::notify_user(text("game-already-running-title"), text("game-already-running"), core::NoticeLevel::Info);
}

void notify_close_game_to_update() {
  orvix::log::get(k_games_log_target)->info("Game client running outside the launcher — install/update refused");
  core::notify_user(text("game-already-running-title"), text("game-running-close-to-update"), core::NoticeLevel::Info);
}

}  // namespace orvix::launcher::games
