// The server-status query behind the game library's maintenance poll: one connection, hello,
// `ServerStatusQuery`, one answer. Owns the query and its worker thread; does not decide how
// often to ask (the poll does) and never goes through the connection task.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/packages/game_task.hpp"

namespace orvix::launcher::library {

/// The result of one query; every failure is `Unknown`.
enum class ServerStatusOutcome : std::uint8_t { Online = 0, Maintenance = 1, Unknown = 2 };

/// One server to ask, for one game.
struct StatusTarget {
  packages::GameId game = packages::GameId::Vantorel;
  /// Trimmed, never empty.
  std::string host;
  std::uint16_t port = 0;
};

/// Asks `host`:`port` on a runtime of its own (blocking the calling thread).
ServerStatusOutcome query_server_status_blocking(const std::string& host, std::uint16_t port);

/// Body of the poll's worker thread: one query per target; `Online` and `Maintenance` are sent
/// as `GameTask::ServerStatus`, `Unknown` sends nothing. Clears `in_flight` last, whatever
/// happened, and catches everything.
void server_status_worker(std::vector<StatusTarget> targets, packages::GameTaskSender sender,
                          std::shared_ptr<std::atomic<bool>> in_flight) noexcept;

}  // namespace orvix::launcher::library
