// The connection task's entry with an exchangeable command runner, so that tests can drive the
// queue and the retries without a server. Includes Asio; only for networking sources and tests.
#pragma once

#include <functional>

#include "src/net/connection.hpp"
#include "src/net/network_client.hpp"

namespace orvix::launcher::net {

/// Runs one command: `run_command` in the launcher.
using CommandRunner = std::function<asio::awaitable<std::optional<AuthNetworkResponse>>(NetworkCommand, FlowContext&)>;

/// `start_network_client` with another runner.
Expected<NetworkClient, std::string> start_network_client(CommandRunner runner);

}  // namespace orvix::launcher::net
