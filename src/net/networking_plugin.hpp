// The server connection's plugin: the network client, its connection task and the system that
// drains its answers into events. Owns only their registration; the workers of the status
// poll, the background image and the legal documents are started by the modules that need them.
#pragma once

#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/ecs/context.hpp"

namespace orvix::launcher::net {

/// Registers the network client and the server connection's systems.
struct NetworkingPlugin {
  void build(orvix::engine::App& app);
};

/// Pre-update, every state: moves every waiting outcome into one `AuthNetworkResponse` event, in
/// the order they were queued.
void dispatch_network_responses(orvix::engine::SystemContext& context);

/// Pre-update, every state: in the first still frame (nothing written since the last) after the
/// window is shown, lets the HTTPS library load (`release_https_library`), which the launcher
/// holds back while its window opens and its screen is built.
void release_https_library_once_shown(orvix::engine::SystemContext& context);

}  // namespace orvix::launcher::net
