/*
 * Fetches a game's background image on a worker thread and hands it to the screen through a locked
 * queue. The job first sends the cached image, if one is readable, then offers its SHA-256 to the
 * server, which can answer that nothing changed instead of sending the data. A download runs as a
 * coroutine on a private `io_context` and may take several attempts; bytes already received carry
 * over from one to the next. A new image is checked against its digest, written to the cache and
 * then sent. The worker marks the channel as done last, whatever happened before.
 */
#include "src/net/background_image.hpp"

#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "orvix/engine/log.hpp"
#include "orvix/protocol/log_form.hpp"
#include "src/base/file_io.hpp"
#include "src/net/exchange.hpp"

namespace orvix::launcher::net {

namespace {

namespace server = protocol::server;
namespace client = protocol::client;

constexpr const char* k_maintenance_text = "servidor em manutenção";

std::string failure_text(const RequestError& error) {
  return error.kind == RequestError::Kind::Maintenance ? k_maintenance_text : error.text;
}

Sha256 sha256(const std::uint8_t* data, std::size_t size) {
  Sha256 digest{};
  unsigned int length = 0;
  EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

// The bytes received so far, kept across the attempts of one download.
struct PartialImage {
  // Digest the server announced with the chunks; it identifies the image when resuming and is
  // checked once all bytes are there.
  Sha256 digest{};
  // Full size as announced, already checked to be above 0 and within the image limit.
  std::uint32_t total = 0;
  // Always a gapless start of the image, so its size is both the offset expected next and the one
  // to resume from.
  std::vector<std::uint8_t> bytes;
};

std::string unexpected_text(const protocol::ServerMessage& message) {
  return "resposta inesperada: " + protocol::fmt_server_message(message);
}

// Steps of one attempt after the connection stands; bounded by the attempt limit.
asio::awaitable<Expected<BackgroundDownloadOutcome, std::string>> attempt(ServerConnection& connection,
                                                                          const std::optional<Sha256>& offered,
                                                                          std::optional<PartialImage>& partial) {
  // Messages are named before each co_await: GCC 12 destroys temporaries of a co_await
  // expression twice.
  protocol::ClientMessage hello = client::Hello{k_protocol_version, client_name()};
  if (auto sent = co_await write_frame(connection, hello); !sent)
    co_return unexpected(failure_text(sent.error()));
  auto answer = co_await read_frame(connection);
  if (!answer) co_return unexpected(failure_text(answer.error()));
  if (const auto* rejected = std::get_if<server::Rejected>(&*answer)) co_return unexpected(failure_text(rejection_error(rejected->reason)));
  if (!std::holds_alternative<server::HelloAck>(*answer)) co_return unexpected(unexpected_text(*answer));

  // Bounds the outer loop, so a server that keeps sending without completing an image cannot hold
  // the connection in it forever.
  std::size_t requests = 0;
  for (;;) {
    if (requests == k_background_requests_per_connection) co_return unexpected(std::string("too many requests for a single image"));
    // Without a partial image the cached digest is offered from offset 0; with one, the request
    // names that image and asks for what follows the bytes held.
    client::LauncherBackgroundRequest request{offered, 0};
    if (partial) request = {partial->digest, static_cast<std::uint32_t>(partial->bytes.size())};
    if (auto sent = co_await write_frame(connection, request); !sent) co_return unexpected(failure_text(sent.error()));
    ++requests;
    std::size_t expected = 0;
    std::size_t received = 0;
    for (;;) {
      auto message = co_await read_frame(connection);
      if (!message) co_return unexpected(failure_text(message.error()));
      // This and "not modified" are results, not failures, so they end the download without
      // another attempt.
      if (std::holds_alternative<server::LauncherBackgroundUnavailable>(*message)) co_return background::Unavailable{};
      if (std::holds_alternative<server::LauncherBackgroundNotModified>(*message)) co_return background::NotModified{};
      auto* chunk = std::get_if<server::LauncherBackgroundChunk>(&*message);
      if (chunk == nullptr) co_return unexpected(unexpected_text(*message));
      // Checked before anything is stored, since `total_len` decides how much memory is reserved
      // below.
      if (chunk->total_len == 0 || chunk->total_len > k_background_image_limit || chunk->data.size() > k_background_chunk_limit)
        co_return unexpected(fmt::format("invalid chunk ({} of {} bytes)", chunk->data.size(), chunk->total_len));
      // An offset of 0, another digest or another size starts the image over. If a different image
      // begins in the middle, the chunk is then refused as out of order, but its digest stays in
      // `partial`, so the next attempt asks for that image from the start.
      if (chunk->offset == 0 || !partial || partial->digest != chunk->sha256 || partial->total != chunk->total_len) {
        partial = PartialImage{chunk->sha256, chunk->total_len, {}};
        partial->bytes.reserve(chunk->total_len);
      }
      std::size_t held = partial->bytes.size();
      // The sum is formed in `std::size_t`, so a large 32-bit offset cannot wrap around and pass
      // the check. Empty chunks are refused because they would make no progress.
      if (chunk->data.empty() || chunk->offset != held || std::size_t(chunk->offset) + chunk->data.size() > partial->total)
        co_return unexpected(fmt::format("out-of-order chunk (offset {}, expected {})", chunk->offset, held));
      // The first chunk fixes how many belong to this request: the remaining bytes, this chunk
      // included, divided by the chunk limit, rounded up and capped. Two and a half chunk limits
      // remaining give 3.
      if (received == 0) {
        std::size_t remaining = partial->total - chunk->offset;
        expected = std::min(k_background_chunks_per_request, (remaining + k_background_chunk_limit - 1) / k_background_chunk_limit);
      }
      partial->bytes.insert(partial->bytes.end(), chunk->data.begin(), chunk->data.end());
      ++received;
      if (partial->bytes.size() == partial->total) {
        // Taken out of `partial` before the digest check, so that after a mismatch the next
        // attempt starts afresh instead of resuming from bad bytes.
        PartialImage done = std::move(*partial);
        partial.reset();
        if (sha256(done.bytes.data(), done.bytes.size()) != done.digest) co_return unexpected(std::string("background SHA-256 mismatch"));
        co_return background::Image{std::move(done.bytes)};
      }
      // The request is used up but the image is not complete; the outer loop asks for the rest
      // from the new offset.
      if (received >= expected) break;
    }
  }
}

asio::awaitable<Expected<BackgroundDownloadOutcome, std::string>> download_background(std::string host, std::uint16_t port,
                                                                                      std::optional<Sha256> offered) {
  // Lives outside the attempts, which change it in place, so even one cut off by the time limit
  // leaves its bytes for the next.
  std::optional<PartialImage> partial;
  std::string last_failure;
  for (int i = 0; i < k_background_attempts; ++i) {
    auto connection = co_await connect_to_server(host, port);
    if (!connection) {
      last_failure = failure_text(connection.error());
      continue;
    }
    // Two layers: the outer one is empty when the time limit struck, the inner one holds the
    // attempt's own outcome.
    auto result = co_await within(network_limits().background_attempt, attempt(**connection, offered, partial));
    co_await close_connection(**connection);
    // Puts a failed inner result in place of the missing one, so the lines below can treat a
    // timeout like any other failure.
    if (!result) result = unexpected(std::string("connection timed out"));
    if (*result) co_return std::move(**result);
    last_failure = std::move(result->error());
    orvix::log::get(k_vantorel_log_target)->debug("Vantorel: background download interrupted: {}", last_failure);
  }
  co_return unexpected(std::move(last_failure));
}

// Only a regular file of at most the largest image a download accepts can be a cached image (a
// larger one was not written here); anything else, a link included, counts as no cache, and the
// read is bounded.
std::optional<std::vector<std::uint8_t>> read_cache(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link at the final name, and O_NONBLOCK keeps the open from waiting if the
  // name is a pipe. The type is then checked on the open descriptor, so it concerns the very file
  // that is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // The sign is tested first, because a negative count cast to `std::size_t` would become huge.
    // The size is checked before the bytes are added, which also covers a file that grows while
    // being read.
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > k_background_image_limit) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// Writes through "img.part" and renames it over the cache file, so a reader never sees half a file.
// The temporary file is created afresh: whatever stood at its name (a planted link, a second name
// of a file elsewhere) is removed, never written through.
Expected<Ok, std::string> replace_cache(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return unexpected(error.message());
  // Placed in the cache file's own folder because a rename cannot cross file systems.
  auto part = path.parent_path() / "img.part";
  auto created = base::create_fresh_file(part);
  if (!created) return unexpected(std::string(std::strerror(created.error())));
  // From here on this function owns the descriptor and has to close it on every way out.
  int fd = created->release();
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A write may take only part of the data, hence the loop; one that takes nothing counts as an
    // I/O error, so the loop cannot spin.
    if (n <= 0) {
      // Saved before `close`, which may overwrite `errno`.
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      return unexpected(std::string(std::strerror(e)));
    }
    written += static_cast<std::size_t>(n);
  }
  // Closing can still report a failed write; returning here leaves the previous cache file in
  // place.
  if (::close(fd) != 0) return unexpected(std::string(std::strerror(errno)));
  std::filesystem::rename(part, path, error);
  if (error) return unexpected(error.message());
  return Ok{};
}

}  // namespace

// Blocks the calling thread until the coroutine has finished. An exception thrown inside it comes
// out of `future.get()`, so the caller has to be ready for one.
Expected<BackgroundDownloadOutcome, std::string> download_background_blocking(const std::string& host, std::uint16_t port,
                                                                              std::optional<Sha256> offered) {
  asio::io_context io(1);
  auto future = asio::co_spawn(io, download_background(host, port, offered), asio::use_future);
  io.run();
  return future.get();
}

// Messages sent after the receiver has gone are dropped, so a worker may finish its job without
// checking for that.
void BackgroundImageChannel::send(BackgroundImageMessage message) {
  std::lock_guard lock(mutex);
  if (!receiver_gone) items.push_back(std::move(message));
}

// Never waits for a message. An empty result says only that nothing is queued now; whether more
// can come is told by `sender_done`.
std::optional<BackgroundImageMessage> BackgroundImageChannel::try_receive() {
  std::lock_guard lock(mutex);
  if (items.empty()) return std::nullopt;
  BackgroundImageMessage out = std::move(items.front());
  items.pop_front();
  return out;
}

// Sets the flag and clears the queue under one lock, so no image can be queued in between and stay
// in memory.
void BackgroundImageChannel::drop_receiver() {
  std::lock_guard lock(mutex);
  receiver_gone = true;
  items.clear();
}

std::filesystem::path background_cache_file(const std::filesystem::path& data_folder, std::string_view game) {
  return data_folder / "cache" / (std::string(game) + "-background.img");
}

namespace {

void run_job(BackgroundImageJob& job, BackgroundImageChannel& channel) {
  auto cached = read_cache(job.cache_file);
  // Sent before the server is contacted, so the screen need not wait for the network. The bytes
  // are copied because their digest is needed below.
  if (cached) channel.send(background_message::Image{*cached});
  // Ends without a message about the check; the receiver sees only the cached image, if any, and
  // then `sender_done`.
  if (!job.server || !job.ask_server) return;
  const auto& target = *job.server;
  if (job.game != "vantorel") {
    channel.send(background_message::NotChecked{
        fmt::format("{}: no server serves the background ({}:{})", job.game, target.host, target.port)});
    return;
  }
  std::optional<Sha256> offered;
  if (cached) offered = sha256(cached->data(), cached->size());
  // Only a starting value for the `try` block to replace; the `catch` branch returns, so it is
  // never reported.
  Expected<BackgroundDownloadOutcome, std::string> result = unexpected(std::string());
  try {
    result = download_background_blocking(target.host, target.port, offered);
  } catch (const std::exception& e) {
    channel.send(background_message::NotChecked{std::string("asynchronous runtime: ") + e.what()});
    return;
  }
  if (!result) {
    channel.send(background_message::NotChecked{fmt::format("{}: {}", job.game, result.error())});
  } else if (std::holds_alternative<background::Unavailable>(*result)) {
    channel.send(background_message::NotChecked{fmt::format("{} server has no background image", job.game)});
  } else if (std::holds_alternative<background::NotModified>(*result)) {
    channel.send(background_message::Checked{});
  } else {
    auto& image = std::get<background::Image>(*result);
    // Must come before the bytes are moved into the message. A failed save is only logged, and the
    // image is shown all the same.
    if (auto saved = replace_cache(job.cache_file, image.bytes); !saved)
      orvix::log::get(k_background_log_target)->warn("Failed to cache {} background: {}", job.game, saved.error());
    channel.send(background_message::Image{std::move(image.bytes)});
    channel.send(background_message::Checked{});
  }
}

}  // namespace

// Entry point of the worker. Being `noexcept`, it would end the whole program if an exception got
// out, so everything `run_job` throws is stopped here.
void background_image_worker(BackgroundImageJob job) noexcept {
  auto channel = job.channel;
  try {
    run_job(job, *channel);
  } catch (...) {
    // Nothing of a failed worker may reach the screen's thread.
  }
  // Set after the last message and under the queue's lock, so a reader that sees the flag while
  // holding the lock finds every message already queued.
  std::lock_guard lock(channel->mutex);
  channel->sender_done = true;
}

}  // namespace orvix::launcher::net
