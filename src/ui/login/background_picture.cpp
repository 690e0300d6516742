/*
 * Carries the background picture from the worker's channel to the screen. Each poll empties the
 * channel under its lock, then, with the lock released, records a finished check, drops a finished
 * receiver, decodes the newest picture and puts it on the container nodes. BackgroundImageLoader
 * holds the state shared between polls.
 */
#include "src/ui/login/background_picture.hpp"

#include <optional>
#include <vector>

#include "orvix/engine/log.hpp"
#include "orvix/engine/ui/components.hpp"
#include "src/networking/network_client.hpp"
#include "src/ui/login/components.hpp"
#include "src/ui/login/resources.hpp"

namespace orvix::launcher::ui::login {

namespace eui = engine::ui;
namespace msg = networking::background_message;

void poll_background_image(engine::SystemContext& ctx) {
  auto loader_mut = ctx.resource_mut<BackgroundImageLoader>();
  if (!loader_mut || !loader_mut.get().receiver) return;
  // Written past change detection, so a poll that finds nothing does not mark the loader as
  // changed.
  auto& loader = loader_mut.bypass_change_detection();
  auto log = log::get(k_login_systems_log_target);

  std::optional<std::vector<std::uint8_t>> picture;
  bool checked = false;
  auto& channel = *loader.receiver;
  bool worker_gone = false;
  {
    // Trying the lock keeps the frame from waiting for the sender; queued messages stay there for
    // a later poll.
    std::unique_lock lock(channel.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    while (!channel.items.empty()) {
      networking::BackgroundImageMessage message = std::move(channel.items.front());
      channel.items.pop_front();
      if (auto* image = std::get_if<msg::Image>(&message)) {
        // Only the newest picture of a frame is decoded.
        picture = std::move(image->bytes);
      } else if (std::holds_alternative<msg::Checked>(message)) {
        checked = true;
      } else if (auto* failure = std::get_if<msg::NotChecked>(&message)) {
        log->warn("Background image not checked: {}", failure->text);
      }
    }
    // Read under the same lock as the drain: when it is true the queue has just been emptied, so
    // dropping the receiver below loses no queued message.
    worker_gone = channel.sender_done;
  }
  // NotChecked only logs, so a failed check leaves the game out of this set.
  if (checked && loader.mark_checked) loader.checked_games.insert(games::GameId::Vantorel);
  if (worker_gone) loader.receiver.reset();
  if (!picture) return;

  auto assets = ctx.resource_mut<eui::UiAssets>();
  if (!assets) return;
  auto image = assets.bypass_change_detection().image_from_bytes(*picture, eui::Sampling::Nearest, "background");
  picture.reset();
  if (!image) {
    log->warn("Failed to decode background image: {}", image.error());
    // Returning here leaves loader.image and the nodes as they were, so an earlier picture stays
    // on screen.
    return;
  }
  loader.image = *image;
  for (engine::Entity e : ctx.query<const BackgroundImageContainer>().entities())
    ctx.commands.entity(e).insert(eui::ImageNode{*image});
  log->info("Background image loaded successfully");
}

void handle_background_tab_clicks(engine::SystemContext& ctx) {
  if (!ctx.resource<ActiveGameTab>()) return;
  const auto* form = ctx.resource<LoginFormData>();
  const auto* session = ctx.resource<SessionData>();
  const auto* client = ctx.resource<networking::NetworkClient>();
  const bool in_flight = (form && form->loading) || (session && session->logging_in);
  const bool retrying = client && client->retrying && client->retrying->load();
  if (in_flight && !retrying) return;
  // One game, one tab, always the active one: a press selects what is already selected, so
  // nothing changes (the active tab, the colours, the panel and the picture stay).
}

}  // namespace orvix::launcher::ui::login
