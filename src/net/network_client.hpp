// The launcher's single door to the game server: the command queue that systems push to, the
// response queue drained every frame, the shared retrying flag and the runtime that runs the
// connection task. Owns those resources; includes no networking library.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "orvix/expected.hpp"
#include "src/net/network_types.hpp"

namespace orvix::launcher::net {

namespace detail {
struct CommandChannel;
struct Runtime;
/// An unbounded first-in first-out queue of outcomes.
struct ResponseChannel {
  std::mutex mutex;
  std::deque<AuthNetworkResponse> items;
};
}  // namespace detail

/// The sending end of the command queue; pushing never blocks.
class CommandSender {
 public:
  explicit CommandSender(std::shared_ptr<detail::CommandChannel> channel) : channel_(std::move(channel)) {}
  /// Queues `command` after every command pushed before it; hands it back when the connection
  /// task has ended.
  Expected<Ok, NetworkCommand> send(NetworkCommand command) const;

 private:
  std::shared_ptr<detail::CommandChannel> channel_;
};

/// The receiving end of the response queue, taken only by `dispatch_network_responses`.
class ResponseReceiver {
 public:
  explicit ResponseReceiver(std::shared_ptr<detail::ResponseChannel> channel) : channel_(std::move(channel)) {}
  /// The oldest outcome, without waiting.
  std::optional<AuthNetworkResponse> try_receive();

 private:
  std::shared_ptr<detail::ResponseChannel> channel_;
};

/// The network client (resource). Dropping the last copy closes the command queue and stops
/// the runtime; a request in progress is abandoned.
struct NetworkClient {
  CommandSender commands;
  /// Behind a lock so that one system at a time drains it.
  struct LockedResponses {
    explicit LockedResponses(ResponseReceiver r) : receiver(std::move(r)) {}
    std::mutex mutex;
    ResponseReceiver receiver;
  };
  std::shared_ptr<LockedResponses> responses;
  /// True while the connection task waits to retry an unreachable request; only it stores.
  std::shared_ptr<std::atomic<bool>> retrying;
  /// One worker thread running the connection task.
  std::shared_ptr<detail::Runtime> runtime;
};

/// Builds the runtime (one worker thread) and starts the connection task with `run_command`.
/// Fails with a text when the runtime cannot be created.
Expected<NetworkClient, std::string> start_network_client();

}  // namespace orvix::launcher::net
