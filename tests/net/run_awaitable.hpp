// Runs one coroutine of the server connection to completion on a fresh single-threaded
// runtime, as a worker thread would, and hands back its result.
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <utility>

namespace orvix::launcher::net::test {

template <class T>
T run_awaitable(asio::awaitable<T> operation) {
  asio::io_context io;
  auto future = asio::co_spawn(io, std::move(operation), asio::use_future);
  io.run();
  return future.get();
}

}  // namespace orvix::launcher::net::test
