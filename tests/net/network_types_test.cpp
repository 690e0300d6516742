#include "src/net/network_types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace orvix::launcher::net {
namespace {

using namespace std::chrono_literals;

// The logout waiter counts a reply channel as finished when it was signalled or when nobody can
// signal it any more: a command dropped with a closed queue must not hold the exit for 8 s.
TEST(DoneSignal, FinishedWhenSignalledOrEverySenderIsGone) {
  struct Case {
    const char* name;
    bool signal;
    bool drop_copy;
    bool drop_original;
    bool finished;
  };
  const Case cases[] = {
      {"open, nothing done", false, false, false, false},
      {"signalled", true, false, false, true},
      {"one of two copies dropped", false, true, false, false},
      {"the original dropped, a copy alive", false, false, true, false},
      {"every copy dropped", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [sender, receiver] = make_done_signal();
    std::optional<DoneSender> original(std::move(sender));
    std::optional<DoneSender> copy(*original);
    if (c.signal) copy->signal();
    if (c.drop_copy) copy.reset();
    if (c.drop_original) original.reset();
    EXPECT_EQ(receiver.finished(), c.finished);
    EXPECT_EQ(receiver.wait_for(0ms), c.finished);
    EXPECT_EQ(receiver.signalled(), c.signal);
  }
}

TEST(DoneSignal, AssignmentAndMovesKeepTheCount) {
  auto [a, receiver] = make_done_signal();
  auto [b, other] = make_done_signal();
  std::optional<DoneSender> moved(std::move(a));
  DoneSender assigned = b;
  assigned = *moved;  // b's count drops back to its one original
  moved.reset();
  EXPECT_FALSE(receiver.finished());
  EXPECT_FALSE(other.finished());
  { DoneSender gone = std::move(assigned); }
  EXPECT_TRUE(receiver.finished());
  EXPECT_FALSE(other.finished());
}

TEST(DoneSignal, AWaiterWakesWhenTheLastSenderIsDroppedOnAnotherThread) {
  auto [sender, receiver] = make_done_signal();
  std::thread dropper([s = std::move(sender)]() mutable { DoneSender last = std::move(s); });
  EXPECT_TRUE(receiver.wait_for(10s));
  dropper.join();
}

}  // namespace
}  // namespace orvix::launcher::net
