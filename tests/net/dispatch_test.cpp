// The frame-side end of the network client: outcomes waiting in the response queue become
// events in the next frame, all of them and in order, without a runtime or a server.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "orvix/engine/ecs/app.hpp"
#include "src/net/network_client.hpp"
#include "src/net/networking_plugin.hpp"

namespace orvix::launcher::net {
namespace {

struct Seen {
  std::vector<std::string> texts;
  int frames = 0;
};

void record_responses(engine::SystemContext& ctx) {
  auto& seen = ctx.world.resource_ref<Seen>();
  ++seen.frames;
  for (const auto& response : ctx.events<AuthNetworkResponse>()) {
    if (const auto* error = std::get_if<response::NetworkError>(&response)) {
      seen.texts.push_back(error->text);
    } else {
      seen.texts.push_back("index " + std::to_string(response.index()));
    }
  }
}

TEST(DispatchNetworkResponses, EveryWaitingOutcomeArrivesInOrderInTheNextFrame) {
  auto channel = std::make_shared<detail::ResponseChannel>();
  NetworkClient client{CommandSender{nullptr},
                       std::make_shared<NetworkClient::LockedResponses>(ResponseReceiver{channel}),
                       std::make_shared<std::atomic<bool>>(false), nullptr};
  engine::App app;
  // A client already present is kept: the plugin starts no runtime of its own.
  app.insert_resource(client);
  app.insert_resource(Seen{});
  app.add_plugin(NetworkingPlugin{});
  app.add_systems(engine::stage::Update, ORVIX_SYSTEM(record_responses));

  app.update();
  EXPECT_TRUE(app.world().resource_ref<Seen>().texts.empty());

  {
    std::lock_guard lock(channel->mutex);
    channel->items.emplace_back(response::NetworkError{"first"});
    channel->items.emplace_back(response::Disconnected{});
    channel->items.emplace_back(response::NetworkError{"third"});
  }
  app.update();
  EXPECT_EQ(app.world().resource_ref<Seen>().texts,
            (std::vector<std::string>{"first", "index " + std::to_string(AuthNetworkResponse(response::Disconnected{}).index()),
                                      "third"}));
  {
    std::lock_guard lock(channel->mutex);
    EXPECT_TRUE(channel->items.empty());
  }

  // Each outcome is read once: later frames see only what arrived since.
  app.update();
  EXPECT_EQ(app.world().resource_ref<Seen>().texts.size(), 3u);
  {
    std::lock_guard lock(channel->mutex);
    channel->items.emplace_back(response::NetworkError{"fourth"});
  }
  app.update();
  const auto& seen = app.world().resource_ref<Seen>();
  ASSERT_EQ(seen.texts.size(), 4u);
  EXPECT_EQ(seen.texts.back(), "fourth");
  EXPECT_EQ(seen.frames, 4);
}

}  // namespace
}  // namespace orvix::launcher::net
