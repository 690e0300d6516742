// The logout waiter: the thread that ends the process once every logout sent before exit is
// over (answered, failed, or its reply channel dropped) or the 8-second deadline has passed.
// Owns the wait and the exit; sending the logouts is the end-of-session system's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvix/engine/ecs/time.hpp"
#include "orvix/expected.hpp"
#include "src/net/network_types.hpp"

namespace orvix::launcher::library {

/// The waiter thread's name ("orvix-logout-exit", cut to the 15 bytes Linux keeps).
inline constexpr std::string_view k_logout_thread_name = "orvix-logout-exit";
/// How long the sessions may take to end on the server.
inline constexpr std::chrono::seconds k_logout_deadline{8};
/// How often the waiter looks.
inline constexpr std::chrono::milliseconds k_logout_poll_interval{50};

/// What the waiter takes from its surroundings; the defaults are the launcher's own.
struct LogoutWaitSettings {
  /// The monotonic clock the deadline was taken on (the application's `ClockSource`).
  std::shared_ptr<orvix::engine::Clock> clock = std::make_shared<orvix::engine::RealClock>();
  /// Ends the process; tests record the status instead (the waiter then returns).
  std::function<void(int)> exit_process;
  std::chrono::milliseconds poll_interval = k_logout_poll_interval;
};

/// The waiter's body: drops each finished reply channel, and once none is left or `deadline`
/// (on `settings.clock`) has come, logs INFO "Logout finished — launcher exiting" and ends the
/// process with status 0. Returns only when `exit_process` does.
void logout_exit_thread(std::vector<net::DoneReceiver> replies, orvix::engine::Nanos deadline,
                        LogoutWaitSettings settings = {});

/// Starts the waiter on a detached thread named after `k_logout_thread_name`. Error: the
/// system's text when no thread could be started.
Expected<Ok, std::string> start_logout_waiter(std::vector<net::DoneReceiver> replies,
                                              orvix::engine::Nanos deadline,
                                              LogoutWaitSettings settings = {});

}  // namespace orvix::launcher::library
