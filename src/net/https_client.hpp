// The blocking HTTPS client of the update service (manifest, packages, legal documents) and
// the address check every download applies. Owns transport rules (https only, verification
// always on, deadlines, one 64 KiB receive buffer); does not interpret any body.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvix/expected.hpp"
#include "src/base/result.hpp"

namespace orvix::launcher::net {

/// Accepts `url` when it begins with "https://" (ASCII case ignored) or, with `allow_http`,
/// "http://"; otherwise the message "install-error-insecure-url" with `url` as given.
Expected<Ok, base::Error> require_https(std::string_view url, bool allow_http);

/// How one client connects and how long it waits.
/// The CA certificate (PEM) this build trusts for the update service: the loopback service's in
/// the dev build, none in production. Kept out of line so that only one file depends on the
/// settings generated for each build folder.
std::string built_in_service_ca_pem();

/// Target of the HTTPS client's own log lines.
inline constexpr std::string_view k_https_log_target = "orvix_launcher::networking::https";

/// Holds back the loading of the library beneath the HTTPS client (libcurl, opened on first use)
/// until `release_https_library`, or at most `limit`: a client created meanwhile, on a worker,
/// waits. The launcher holds it while its window opens and draws its first frame. Loading maps
/// and relocates two dozen libraries, and while the loader does, the window's page faults and
/// thread starts wait for it: about as long as the window's whole start-up took again. A client
/// made on the frame thread never waits (a debug build stops there: clients belong on workers).
void hold_https_library(std::chrono::milliseconds limit);

/// Lets clients waiting on `hold_https_library` through, and loads the library on a thread of
/// its own so that the first client finds it loaded (when that thread cannot start, a WARN on
/// `k_https_log_target` and the first client loads it). Later calls do nothing.
void release_https_library();

struct HttpsClientOptions {
  /// Limit for the TCP connection and TLS handshake.
  std::chrono::milliseconds connect_timeout{15000};
  /// When set, runs once until the response head has arrived and once more, afresh, for the body.
  std::optional<std::chrono::milliseconds> request_timeout;
  /// When set, the transfer is aborted once fewer than one byte per second arrived for this long.
  std::optional<std::chrono::milliseconds> stall_timeout;
  /// Also allow plain http:// (for the request and for redirects); never on by default.
  bool allow_http = false;
  /// Extra CA certificate (PEM) that alone is trusted; empty trusts the system store. The dev
  /// build carries the loopback service's CA; production carries none.
  std::string ca_pem{built_in_service_ca_pem()};
  /// Follow redirects (within the allowed protocols); off, a 3xx answer is the final response.
  bool follow_redirects = true;
  /// A body longer than this is refused; 0 means no limit.
  std::uint64_t max_body_bytes = 0;
};

/// The final response's status line and declared length.
struct ResponseHead {
  long status = 0;
  /// The exact body length the response declares, when it declares one.
  std::optional<std::uint64_t> content_length;
};

/// Where a request failed: before the response head was complete, or while reading the body.
enum class HttpFailureStage { Request, Body };

/// A failed request: its stage and the transport's text (for a handler's stop, the key or plain
/// text of the handler's message, which is `handler_error`).
struct HttpFailure {
  HttpFailureStage stage = HttpFailureStage::Request;
  std::string text;
  /// The transfer was stopped by a head or body handler, not by the network.
  bool by_handler = false;
  /// The stall limit ran out.
  bool stalled = false;
  /// The connection closed before the declared body length had arrived.
  bool partial = false;
  /// A handler (or the client itself) threw: the transfer was stopped at once, the exception
  /// kept from libcurl's frames, one ERROR logged on `k_https_log_target`, and `text` names it.
  bool internal = false;
  /// The message a head or body handler stopped the transfer with (set with `by_handler`).
  base::Error handler_error;
};

/// A handler's verdict: go on, or stop the transfer with a message.
using HandlerResult = Expected<Ok, base::Error>;

/// One blocking HTTPS client. Not shared between threads; each job builds its own.
class HttpsClient {
 public:
  /// Called once with the final response head (a status from 400 to 599 never reaches it).
  using HeadHandler = std::function<HandlerResult(const ResponseHead&)>;
  /// Called with each received chunk, at most 65,536 bytes.
  using BodyHandler = std::function<HandlerResult(std::span<const unsigned char>)>;

  /// Builds a client; fails with the library's own error text.
  static Expected<HttpsClient, std::string> create(HttpsClientOptions options);

  HttpsClient(HttpsClient&&) noexcept;
  HttpsClient& operator=(HttpsClient&&) noexcept;
  ~HttpsClient();

  /// GET `url` with no headers of our own, streaming the body to the handlers.
  Expected<ResponseHead, HttpFailure> get(std::string_view url, const HeadHandler& on_head,
                                          const BodyHandler& on_body);
  /// GET `url` and collect the whole body as text.
  Expected<std::string, HttpFailure> get_text(std::string_view url);

 private:
  struct Impl;
  explicit HttpsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// The receive buffer size every transfer uses.
inline constexpr std::size_t k_receive_buffer = 65536;

}  // namespace orvix::launcher::net
