// The server-status worker against the fake game server: what it reports for each answer and
// that it always clears the poll's in-flight flag.
#include "src/library/server_status.hpp"

#include <gtest/gtest.h>

#include "game_messages.hpp"
#include "orvix/engine/log.hpp"
#include "src/net/request_error.hpp"

namespace orvix::launcher::library {
namespace {

using testing::GameServer;
using testing::Script;
namespace step = testing::step;
namespace server = protocol::server;

// Runs the worker on the calling thread, so once it returns the flag can be checked without
// waiting. The flag starts true, as if a poll were under way. Draining leaves `tasks` empty for
// another call, and std::get throws if anything but a ServerStatus was queued.
std::vector<packages::ServerStatus> run_worker(std::uint16_t port, packages::GameTasks& tasks) {
  auto in_flight = std::make_shared<std::atomic<bool>>(true);
  server_status_worker({{packages::GameId::Vantorel, "127.0.0.1", port}}, tasks.sender, in_flight);
  EXPECT_FALSE(in_flight->load());
  std::vector<packages::ServerStatus> out;
  while (auto task = tasks.try_recv()) out.push_back(std::get<packages::ServerStatus>(*task));
  return out;
}

TEST(ServerStatusWorker, Outcomes) {
  using testing::accept_hello;
  using testing::send;
  struct Case {
    const char* name;
    Script script;
    // Empty differs from false: false demands one message saying there is no maintenance, empty
    // demands that nothing was queued, as for a version mismatch.
    std::optional<bool> maintenance;  // nothing: no message
    // 1 when the hello is refused, 2 once the status request follows, 3 when a ping comes first
    // and the script waits for one more frame before it sends the status.
    std::size_t frames;               // client frames the server saw
  };
  const Case cases[] = {
      {"online", accept_hello({step::Expect{}, send(server::ServerStatus{false})}), false, 2},
      {"maintenance", accept_hello({step::Expect{}, send(server::ServerStatus{true})}), true, 2},
      {"hello refused for maintenance", {step::Expect{}, send(server::Rejected{protocol::reject_reason::Maintenance{}})}, true, 1},
      {"hello refused as outdated", {step::Expect{}, send(server::Rejected{protocol::reject_reason::VersionMismatch{10}})}, std::nullopt, 1},
      {"hello refused as full", {step::Expect{}, send(server::Rejected{protocol::reject_reason::ServerFull{}})}, std::nullopt, 1},
      {"ping before the answer", accept_hello({step::Expect{}, send(server::Ping{5, 0}), step::Expect{}, send(server::ServerStatus{false})}), false, 3},
      {"other answer", accept_hello({step::Expect{}, send(server::LoginCodeSent{})}), std::nullopt, 2},
      {"kicked", accept_hello({step::Expect{}, send(server::Kicked{protocol::DisconnectReason::ServerShutdown})}), std::nullopt, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameServer server;
    server.add_script(c.script);
    packages::GameTasks tasks;
    auto sent = run_worker(server.port(), tasks);
    if (c.maintenance) {
      // Ends the test on a wrong count, since sent[0] does not exist in an empty vector.
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].maintenance, *c.maintenance);
    } else {
      EXPECT_TRUE(sent.empty());
    }
    ASSERT_TRUE(server.wait_for_connections(1));
    EXPECT_EQ(server.connections()[0].frames.size(), c.frames);
  }
}

TEST(ServerStatusWorker, SilentServerAndRefusedConnection) {
  net::NetworkLimits limits;
  // Keeps the wait short for the server that takes the request and sends nothing back.
  limits.status = std::chrono::milliseconds(300);
  net::override_limits_for_testing(limits);
  GameServer server;
  server.add_script(testing::accept_hello({step::Expect{}}));
  packages::GameTasks tasks;
  EXPECT_TRUE(run_worker(server.port(), tasks).empty());
  EXPECT_TRUE(run_worker(testing::closed_port(), tasks).empty());
  // Puts the default limits back for later tests; the checks above are EXPECTs, so a failed one
  // still reaches this line.
  net::override_limits_for_testing(net::NetworkLimits{});
}

TEST(ServerStatusWorker, ClosedLibraryQueueIsIgnored) {
  GameServer server;
  server.add_script(testing::accept_hello({step::Expect{}, testing::send(server::ServerStatus{true})}));
  auto tasks = std::make_unique<packages::GameTasks>();
  packages::GameTaskSender sender = tasks->sender;
  // Destroys the receiver while the copied sender lives on: the worker's result has nowhere to go,
  // yet the flag must still be cleared.
  tasks.reset();
  auto in_flight = std::make_shared<std::atomic<bool>>(true);
  server_status_worker({{packages::GameId::Vantorel, "127.0.0.1", server.port()}}, sender, in_flight);
  EXPECT_FALSE(in_flight->load());
}

}  // namespace
}  // namespace orvix::launcher::library
