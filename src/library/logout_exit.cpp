/*
 * Waits on a detached thread for the logout replies, then ends the process. The starter moves the
 * receivers, deadline and settings into that thread, which polls until no unfinished receiver is
 * left or the deadline is reached.
 */
#include "src/library/logout_exit.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "orvix/engine/log.hpp"
#include "src/shell/process_exit.hpp"
#include "src/library/client_notices.hpp"

namespace orvix::launcher::library {

void logout_exit_thread(std::vector<net::DoneReceiver> replies, orvix::engine::Nanos deadline,
                        LogoutWaitSettings settings) {
  while (true) {
    std::erase_if(replies, [](const net::DoneReceiver& r) { return r.finished(); });
    // The clock is read once per round, so with the 50 ms default the exit can come about that
    // much after the deadline.
    if (replies.empty() || settings.clock->now() >= deadline) break;
    // sleep_for resumes an interrupted sleep for the rest of the time.
    std::this_thread::sleep_for(settings.poll_interval);
  }
  orvix::log::get(k_games_log_target)->info("Logout finished — launcher exiting");
  if (settings.exit_process) {
    settings.exit_process(0);
    return;
  }
  shell::end_process_now(0);
}

Expected<Ok, std::string> start_logout_waiter(std::vector<net::DoneReceiver> replies,
                                              orvix::engine::Nanos deadline, LogoutWaitSettings settings) {
  try {
    std::thread waiter(logout_exit_thread, std::move(replies), deadline, std::move(settings));
    // Linux refuses a thread name above 15 bytes, so the 17-byte constant becomes
    // "orvix-logout-ex".
    std::string name(k_logout_thread_name.substr(0, 15));
    ::pthread_setname_np(waiter.native_handle(), name.c_str());
    // Destroying a thread object that is still joinable would terminate the process.
    waiter.detach();
    return Ok{};
  } catch (const std::system_error& e) {
    return unexpected(std::string(e.what()));
  }
}

}  // namespace orvix::launcher::library
