#include "src/ui/screen/background_picture.hpp"

#include <SDL2/SDL_thread.h>

#include <chrono>
#include <future>
#include <optional>
#include <system_error>
#include <vector>

#include "orvix/engine/log.hpp"
#include "orvix/engine/ui/components.hpp"
#include "src/net/network_client.hpp"
#include "src/ui/screen/components.hpp"
#include "src/library/resources.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
namespace msg = net::background_message;

namespace {

/// Shows the decoded picture, or keeps the one shown when the bytes did not decode.
void show_decoded(engine::SystemContext& ctx, library::BackgroundImageLoader& loader,
                  Expected<eui::RgbaPixels, std::string> decoded) {
  auto log = log::get(k_login_systems_log_target);
  if (!decoded) {
    log->warn("Failed to decode background image: {}", decoded.error());
    return;
  }
  auto image = std::make_shared<eui::ImageAsset>("background", eui::Sampling::Nearest);
  image->set_ready(std::move(*decoded));
  loader.image = image;
  for (engine::Entity e : ctx.query<const BackgroundImageContainer>().entities())
    ctx.commands.entity(e).insert(eui::ImageNode{image});
  log->info("Background image loaded successfully");
}

/// Decodes `bytes` on a thread of its own; decodes them here when no thread can be started.
std::shared_ptr<std::future<Expected<eui::RgbaPixels, std::string>>> decode_off_thread(
    std::vector<std::uint8_t> bytes) {
  using Decoded = Expected<eui::RgbaPixels, std::string>;
  auto bytes_ptr = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
  try {
    return std::make_shared<std::future<Decoded>>(std::async(std::launch::async, [bytes_ptr]() -> Decoded {
      Decoded decoded = unexpected(std::string("image decoding failed"));
      try {
        decoded = eui::decode_image(*bytes_ptr);
      } catch (const std::exception& e) {
        decoded = unexpected(std::string(e.what()));
      }
      // SDL keeps an error text for each thread that set one; this thread is not SDL's.
      SDL_TLSCleanup();
      return decoded;
    }));
  } catch (const std::system_error&) {
    std::promise<Decoded> here;
    here.set_value(eui::decode_image(*bytes_ptr));
    return std::make_shared<std::future<Decoded>>(here.get_future());
  }
}

}  // namespace

void poll_background_image(engine::SystemContext& ctx) {
  auto loader_mut = ctx.resource_mut<library::BackgroundImageLoader>();
  if (!loader_mut) return;
  auto& loader = loader_mut.bypass_change_detection();
  if (loader.decoding) {
    if (loader.decoding->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    auto decoding = std::move(loader.decoding);
    show_decoded(ctx, loader, decoding->get());
  }
  if (!loader.receiver) return;
  auto log = log::get(k_login_systems_log_target);

  std::optional<std::vector<std::uint8_t>> picture;
  bool checked = false;
  auto& channel = *loader.receiver;
  bool worker_gone = false;
  {
    std::unique_lock lock(channel.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    while (!channel.items.empty()) {
      net::BackgroundImageMessage message = std::move(channel.items.front());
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
    worker_gone = channel.sender_done;
  }
  if (checked && loader.mark_checked) loader.checked_games.insert(packages::GameId::Vantorel);
  if (worker_gone) loader.receiver.reset();
  if (!picture) return;
  loader.decoding = decode_off_thread(std::move(*picture));
}

void handle_background_tab_clicks(engine::SystemContext& ctx) {
  if (!ctx.resource<ActiveGameTab>()) return;
  const auto* form = ctx.resource<library::LoginFormData>();
  const auto* session = ctx.resource<library::SessionData>();
  const auto* client = ctx.resource<net::NetworkClient>();
  const bool in_flight = (form && form->loading) || (session && session->logging_in);
  const bool retrying = client && client->retrying && client->retrying->load();
  if (in_flight && !retrying) return;
  // One game, one tab, always the active one: a press selects what is already selected, so
  // nothing changes (the active tab, the colours, the panel and the picture stay).
}

}  // namespace orvix::launcher::ui::screen
