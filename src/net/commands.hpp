// Execution of one `NetworkCommand`: which server, which message, which answer mapping, and the
// logout conversation. Owns `run_command`; the queue and retries are the connection task's.
// Includes Asio.
#pragma once

#include <optional>

#include "src/net/exchange.hpp"
#include "src/net/network_types.hpp"

namespace orvix::launcher::net {

/// Runs one command over its own connection and maps the result; nothing for `Disconnect`
/// and `Logout`. Reads and replaces `flow` as the command requires.
asio::awaitable<std::optional<AuthNetworkResponse>> run_command(NetworkCommand command, FlowContext& flow);

/// Ends the session of `refresh_token` on the server: refresh, then `SignOut`. Logs the outcome,
/// then signals `done`.
asio::awaitable<void> run_logout(command::Logout logout);

}  // namespace orvix::launcher::net
