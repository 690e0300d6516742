/*
 * Asks game servers whether they are under maintenance and passes definite answers on as game
 * tasks. The worker takes its targets one after another; each gets an `io_context` of its own, on
 * which one coroutine connects, exchanges hellos, sends the query and reads a single answer.
 */
#include "src/library/server_status.hpp"

#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "src/net/exchange.hpp"

namespace orvix::launcher::library {

namespace {

namespace server = protocol::server;

asio::awaitable<ServerStatusOutcome> ask(net::ServerConnection& connection) {
  auto hello = co_await exchange_hello(connection);
  // A server may report maintenance by refusing the hello; that refusal is a definite answer,
  // while other hello errors tell nothing.
  if (!hello)
    co_return hello.error().kind == net::RequestError::Kind::Maintenance ? ServerStatusOutcome::Maintenance
                                                                         : ServerStatusOutcome::Unknown;
  protocol::ClientMessage query = protocol::client::ServerStatusQuery{};
  if (!co_await write_frame(connection, query)) co_return ServerStatusOutcome::Unknown;
  auto answer = co_await read_frame(connection);
  if (!answer) co_return ServerStatusOutcome::Unknown;
  if (const auto* status = std::get_if<server::ServerStatus>(&*answer))
    co_return status->maintenance ? ServerStatusOutcome::Maintenance : ServerStatusOutcome::Online;
  co_return ServerStatusOutcome::Unknown;
}

asio::awaitable<ServerStatusOutcome> query_server_status(std::string host, std::uint16_t port) {
  auto connection = co_await net::connect_to_server(host, port);
  if (!connection) co_return ServerStatusOutcome::Unknown;
  // The status limit covers the hello and the query but not the connecting above. An outcome
  // without a value becomes `Unknown`, after the connection has been closed.
  auto outcome = co_await net::within(net::network_limits().status, ask(**connection));
  co_await net::close_connection(**connection);
  co_return outcome.value_or(ServerStatusOutcome::Unknown);
}

// Clears the in-flight flag on every way out, so that a failure can never stop the poll.
struct ClearOnExit {
  std::shared_ptr<std::atomic<bool>> flag;
  ~ClearOnExit() {
    if (flag) flag->store(false);
  }
};

}  // namespace

ServerStatusOutcome query_server_status_blocking(const std::string& host, std::uint16_t port) {
  asio::io_context io(1);
  auto future = asio::co_spawn(io, query_server_status(host, port), asio::use_future);
  // `run` returns once the coroutine has ended, so `get` does not wait; it rethrows an exception
  // that left the coroutine, which the worker catches per target.
  io.run();
  return future.get();
}

void server_status_worker(std::vector<StatusTarget> targets, packages::GameTaskSender sender,
                          std::shared_ptr<std::atomic<bool>> in_flight) noexcept {
  // Declared before the loop, so the flag is cleared only after the last target's result has been
  // sent.
  ClearOnExit clear{std::move(in_flight)};
  for (const auto& target : targets) {
    ServerStatusOutcome outcome = ServerStatusOutcome::Unknown;
    try {
      outcome = query_server_status_blocking(target.host, target.port);
    } catch (...) {
      // A runtime that cannot be built, or anything else: nothing is known.
    }
    // The message carries just a yes or no, so an `Unknown` sent on would read as "no
    // maintenance".
    if (outcome == ServerStatusOutcome::Unknown) continue;
    sender.send(packages::ServerStatus{target.game, outcome == ServerStatusOutcome::Maintenance});
  }
}

}  // namespace orvix::launcher::library
