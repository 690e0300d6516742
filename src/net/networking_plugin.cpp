/*
 * Puts the network client into the world, then registers two pre-update systems. One turns queued
 * outcomes into events; the other waits for a visible window and a quiet frame, then lets the
 * HTTPS library load, once.
 */
#include "src/net/networking_plugin.hpp"

#include <cstdlib>

#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/window.hpp"
#include "src/net/https_client.hpp"
#include "src/net/network_client.hpp"
#include "src/net/request_error.hpp"

namespace orvix::launcher::net {

void dispatch_network_responses(orvix::engine::SystemContext& context) {
  const auto* client = context.resource<NetworkClient>();
  if (client == nullptr) return;
  std::lock_guard lock(client->responses->mutex);
  while (auto response = client->responses->receiver.try_receive()) context.send(std::move(*response));
}

void release_https_library_once_shown(orvix::engine::SystemContext& context) {
  struct Released {
    bool done = false;
  };
  auto& released = context.local<Released>();
  if (released.done) return;
  const auto* window = context.resource<orvix::engine::platform::WindowInfo>();
  if (window == nullptr || !window->visible) return;
  // Not before a still frame: the frames that build the screen start threads, which would wait
  // for the loader.
  const bool still = context.last_run() != 0 && context.world.last_write() <= context.last_run();
  // With last_run at 40, a last_write of 38 counts as still and 41 does not; a last_run of 0 never
  // does.
  if (!still) return;
  released.done = true;
  release_https_library();
}

void NetworkingPlugin::build(orvix::engine::App& app) {
  // A client already in the world is kept, so one inserted before the plugin is built is used
  // instead of starting another thread.
  if (!app.world().has_resource<NetworkClient>()) {
    auto client = start_network_client();
    if (!client) {
      orvix::log::get(k_vantorel_log_target)->critical("the asynchronous runtime could not be created: {}", client.error());
      std::abort();
    }
    app.insert_resource(std::move(*client));
  }
  app.add_event<AuthNetworkResponse>();
  app.add_systems(orvix::engine::stage::PreUpdate, ORVIX_SYSTEM(dispatch_network_responses));
  app.add_systems(orvix::engine::stage::PreUpdate, ORVIX_SYSTEM(release_https_library_once_shown));
}

}  // namespace orvix::launcher::net
