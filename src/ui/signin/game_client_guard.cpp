#include "src/ui/signin/game_client_guard.hpp"

#include <system_error>
#include <thread>

#include "orvix/engine/log.hpp"
#include "src/locale/locale.hpp"
#include "src/shell/notify.hpp"
#include "src/library/game_client_probe.hpp"
#include "src/ui/screen/log_targets.hpp"

namespace orvix::launcher::ui::signin {

void login_blocked_notice_thread(std::string title, std::string message) {
  shell::notify_user(std::move(title), std::move(message), shell::NoticeLevel::Info);
}

bool block_login_if_game_running() {
  if (!library::game_client_running()) return false;
  orvix::log::get(ui::screen::k_login_systems_log_target)
      ->info("Login blocked: a game client is running on this computer");
  // Translated here, on the main thread, so the notice speaks the language shown right now.
  std::string title = locale::translate("login-blocked-game-running-title");
  std::string message = locale::translate("login-blocked-game-running");
  try {
    // Counted from the hop to the thread on, so a wait for the notices cannot end before it.
    std::thread([title, message, held = shell::PendingNotice()]() mutable {
      login_blocked_notice_thread(std::move(title), std::move(message));
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the user must still learn why nothing happens.
    shell::notify_user(std::move(title), std::move(message), shell::NoticeLevel::Info);
  }
  return true;
}

}  // namespace orvix::launcher::ui::signin
