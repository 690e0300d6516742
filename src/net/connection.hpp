// One TLS 1.3 connection to the game server: resolve, TCP, handshake with the pinned
// certificate, length-prefixed frames of raw bytes, deadlines and the orderly close. Owns the
// transport; does not know the messages (exchange.cpp does). Includes Asio: only the few
// networking sources that run on a runtime include it.
#pragma once

// GCC 12 takes the frame allocator of Asio's coroutines for a mismatched new/delete pair, a
// known false positive of that compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/expected.hpp"
#include "orvix/secret_string.hpp"
#include "src/net/request_error.hpp"
#include "src/net/server_pin.hpp"

namespace orvix::launcher::net {

/// Largest payload of a received frame.
inline constexpr std::size_t k_max_frame_payload = 65536;

/// One established connection. The TLS configuration and the verifier belong to it alone,
/// so nothing (session tickets included) carries over to the next connection.
struct ServerConnection {
  explicit ServerConnection(const asio::any_io_executor& executor, PinnedServerVerification verification);
  PinnedServerVerification verification;
  asio::ssl::context tls;
  asio::ssl::stream<asio::ip::tcp::socket> stream;
};
using ConnectionPtr = std::unique_ptr<ServerConnection>;

/// Connects to `host`:`port` (trimmed) within the connect and handshake limits and checks the
/// server certificate against `pins`. Every failure is a `RequestError` with the log lines of
/// the connection steps.
asio::awaitable<Expected<ConnectionPtr, RequestError>> connect_to_server(std::string_view host, std::uint16_t port,
                                                                         std::vector<std::string> pins = built_in_pins());

/// Sends one frame: the 4-byte little-endian length and `payload` in one buffer.
asio::awaitable<Expected<Ok, RequestError>> write_frame_bytes(ServerConnection& connection,
                                                              std::span<const unsigned char> payload);

/// Reads one frame's payload (1 to 65,536 bytes); the buffer is wiped when released.
asio::awaitable<Expected<SecretBytes, RequestError>> read_frame_bytes(ServerConnection& connection);

/// Sends close_notify and shuts down the sending side, within the close limit; never fails.
asio::awaitable<void> close_connection(ServerConnection& connection);

/// Runs `operation` with a time limit: its result, or nothing when the limit passed first
/// (the operation is then cancelled and has finished when this returns). Unlike `op || timer`,
/// a fast failure is reported as that failure, not as a time-out.
template <class T>
asio::awaitable<std::optional<T>> within(std::chrono::steady_clock::duration limit, asio::awaitable<T> operation) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, limit);
  auto [order, exception, value, timer_error] =
      co_await asio::experimental::make_parallel_group(asio::co_spawn(executor, std::move(operation), asio::experimental::deferred),
                                                       timer.async_wait(asio::experimental::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)timer_error;
  if (order[0] != 0) co_return std::nullopt;
  if (exception) std::rethrow_exception(exception);
  co_return std::optional<T>(std::move(value));
}

}  // namespace orvix::launcher::net
