/*
 * Checks that the logout waiter ends the process with status 0, either when no reply is
 * outstanding any more or when the deadline comes. The test keeps the senders and hands the
 * receivers to a waiter that works in the background. Process exit is replaced by a promise and
 * the deadline runs on a virtual clock, so real time only bounds how long a test waits.
 */
#include "src/library/logout_exit.hpp"

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "orvix/engine/log.hpp"

namespace orvix::launcher::library {
namespace {

using namespace std::chrono_literals;
using net::DoneReceiver;
using net::DoneSender;
using net::make_done_signal;

// The exit hook captures this object, so a test must see the exit before its Waiter goes out of
// scope.
struct Waiter {
  std::shared_ptr<orvix::engine::VirtualClock> clock = std::make_shared<orvix::engine::VirtualClock>();
  std::promise<int> exited;
  // Must stay declared after the promise it is initialised from.
  std::future<int> status = exited.get_future();

  void start(std::vector<DoneReceiver> replies) {
    LogoutWaitSettings settings;
    settings.clock = clock;
    // A promise takes one value, so a second exit call would throw instead of passing unnoticed.
    settings.exit_process = [this](int s) { exited.set_value(s); };
    settings.poll_interval = 1ms;
    auto deadline = clock->now() + std::chrono::duration_cast<orvix::engine::Nanos>(k_logout_deadline);
    ASSERT_TRUE(start_logout_waiter(std::move(replies), deadline, std::move(settings)));
  }
  // Waits in real time, which does not bring the virtual deadline any nearer.
  bool ended_within(std::chrono::milliseconds limit) { return status.wait_for(limit) == std::future_status::ready; }
};

TEST(LogoutWaiter, EndsWithZeroOnceEveryReplyIsSignalledOrDropped) {
  struct Case {
    const char* name;
    int signalled;
    int dropped;
  };
  const Case cases[] = {{"no logout at all", 0, 0}, {"two answered", 2, 0}, {"one answered, one abandoned", 1, 1}, {"both abandoned", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvix::log::Capture logs;
    Waiter w;
    std::vector<DoneReceiver> receivers;
    // Optional, so that reset() can destroy a sender without signalling, which is how a logout is
    // abandoned.
    std::vector<std::optional<DoneSender>> senders;
    for (int i = 0; i < c.signalled + c.dropped; ++i) {
      auto [s, r] = make_done_signal();
      senders.emplace_back(std::move(s));
      receivers.push_back(std::move(r));
    }
    w.start(std::move(receivers));
    // With no replies to wait for, the waiter may end at once, so the check that it is still
    // waiting applies to the other rows only.
    if (c.signalled + c.dropped > 0) {
      EXPECT_FALSE(w.ended_within(30ms));
    }
    for (int i = 0; i < c.signalled; ++i) senders[i]->signal();
    for (int i = c.signalled; i < c.signalled + c.dropped; ++i) senders[i].reset();
    ASSERT_TRUE(w.ended_within(10s));  // on the virtual clock no time has passed
    EXPECT_EQ(w.status.get(), 0);
    EXPECT_EQ(logs.at(spdlog::level::info, "orvix_launcher::games").size(), 1u);
    EXPECT_EQ(logs.find("Logout finished — launcher exiting").size(), 1u);
  }
}

TEST(LogoutWaiter, EndsAtTheDeadlineWithALogoutStillPending) {
  Waiter w;
  auto [sender, receiver] = make_done_signal();
  std::vector<DoneReceiver> receivers;
  receivers.push_back(std::move(receiver));
  w.start(std::move(receivers));
  // One millisecond short of 8 s the waiter must still hold on; the next step reaches 8000 ms and
  // ends it with the reply still pending.
  w.clock->advance(7999ms);
  EXPECT_FALSE(w.ended_within(50ms));
  w.clock->advance(1ms);
  ASSERT_TRUE(w.ended_within(10s));
  EXPECT_EQ(w.status.get(), 0);
}

}  // namespace
}  // namespace orvix::launcher::library
