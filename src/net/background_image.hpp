// The launcher screen's background image: the chunked, digest-checked download from the game
// server with resume across two connections, and the worker that reads and replaces the cache
// file. Owns the download and the cache file; does not show the image (the screen does).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvix/expected.hpp"

namespace orvix::launcher::net {

/// Target of the cache warning.
inline constexpr std::string_view k_background_log_target = "orvix_launcher::networking::background";

/// Largest `data` of one chunk.
inline constexpr std::size_t k_background_chunk_limit = 49152;
/// Chunks the server sends for one request at most.
inline constexpr std::size_t k_background_chunks_per_request = 4;
/// Largest declared image.
inline constexpr std::uint32_t k_background_image_limit = 8388608;
/// Requests on one connection at most.
inline constexpr std::size_t k_background_requests_per_connection = 47;
/// Connections for one download at most.
inline constexpr int k_background_attempts = 2;

using Sha256 = std::array<std::uint8_t, 32>;

namespace background {
/// The complete image, digest verified.
struct Image {
  std::vector<std::uint8_t> bytes;
};
/// The offered digest is current.
struct NotModified {};
/// The server has no background image.
struct Unavailable {};
}  // namespace background
using BackgroundDownloadOutcome = std::variant<background::Image, background::NotModified, background::Unavailable>;

/// Downloads the image from `host`:`port` offering `offered` (the cached image's digest), on a
/// runtime of its own; a failure is the last attempt's text.
Expected<BackgroundDownloadOutcome, std::string> download_background_blocking(const std::string& host, std::uint16_t port,
                                                                              std::optional<Sha256> offered);

/// What the worker tells the screen, in tag order.
namespace background_message {
/// Encoded image bytes to show.
struct Image {
  std::vector<std::uint8_t> bytes;
};
/// The server confirmed the image (current, or newly downloaded).
struct Checked {};
/// Why the image was not confirmed.
struct NotChecked {
  std::string text;
};
}  // namespace background_message
using BackgroundImageMessage = std::variant<background_message::Image, background_message::Checked, background_message::NotChecked>;

/// An unbounded channel from the worker to the screen; a send after the receiver is gone is dropped.
struct BackgroundImageChannel {
  std::mutex mutex;
  std::deque<BackgroundImageMessage> items;
  bool receiver_gone = false;
  /// Set by the worker when it has ended.
  bool sender_done = false;

  void send(BackgroundImageMessage message);
  std::optional<BackgroundImageMessage> try_receive();
  /// Marks the receiving end as gone and drops what is queued.
  void drop_receiver();
};

/// The server to ask.
struct BackgroundServer {
  /// Trimmed, not empty.
  std::string host;
  std::uint16_t port = 0;
};

/// The worker's input.
struct BackgroundImageJob {
  std::shared_ptr<BackgroundImageChannel> channel;
  /// "<data>/cache/<game>-background.img".
  std::filesystem::path cache_file;
  std::string game;
  std::optional<BackgroundServer> server;
  /// False when this game's image was already confirmed in this run.
  bool ask_server = true;
};

/// The cache file's path for `game` below the launcher's data folder.
std::filesystem::path background_cache_file(const std::filesystem::path& data_folder, std::string_view game);

/// Body of the screen's worker thread: cached image, then the server's answer. Catches everything.
void background_image_worker(BackgroundImageJob job) noexcept;

}  // namespace orvix::launcher::net
