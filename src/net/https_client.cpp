#include "src/net/https_client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "orvix/build_settings.hpp"
#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "src/base/result.hpp"
#include "src/base/shared_library.hpp"

namespace orvix::launcher::net {

std::string built_in_service_ca_pem() { return std::string(build::k_service_ca_pem); }

namespace {

using Clock = std::chrono::steady_clock;

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// libcurl is opened on first use, not linked: it and the two dozen libraries it brings would
// otherwise be loaded, their constructors run, before the launcher's window can open. Every call
// goes through this table.
struct CurlApi {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
};

struct LoadedCurl {
  CurlApi api;
  std::string error;  // why libcurl cannot be used, when it cannot
};

// While the launcher's window opens, the first client waits here instead of loading libcurl.
// The hold ends at its release or its limit, whichever comes first.
struct LoadHold {
  std::mutex mutex;
  std::condition_variable released;
  /// Read without the lock: once the hold is over, a client takes no lock.
  std::atomic<bool> held{false};
  bool ever_released = false;
  Clock::time_point until;
};

LoadHold& load_hold() {
  static LoadHold hold;
  return hold;
}

void wait_for_load_release() {
  LoadHold& hold = load_hold();
  if (!hold.held.load(std::memory_order_acquire)) return;
  // The hold can last seconds, which no frame may spend: clients are made on workers. Should
  // one be made on the frame thread all the same, it loads the library at once.
  assert(!orvix::engine::platform::on_frame_thread() &&
         "an HTTPS client made on the frame thread waits for the hold");
  if (orvix::engine::platform::on_frame_thread()) return;
  std::unique_lock lock(hold.mutex);
  if (!hold.released.wait_until(lock, hold.until, [&] { return !hold.held.load(); }))
    hold.held.store(false, std::memory_order_release);  // the limit passed
}

const LoadedCurl& loaded_curl() {
  wait_for_load_release();
  static const LoadedCurl loaded = [] {
    LoadedCurl l;
    base::SharedLibrary library("libcurl.so.4");
    CurlApi& a = l.api;
    library.bind(a.global_init, "curl_global_init");
    library.bind(a.easy_init, "curl_easy_init");
    library.bind(a.easy_cleanup, "curl_easy_cleanup");
    library.bind(a.easy_reset, "curl_easy_reset");
    library.bind(a.easy_setopt, "curl_easy_setopt");
    library.bind(a.easy_perform, "curl_easy_perform");
    library.bind(a.easy_getinfo, "curl_easy_getinfo");
    library.bind(a.easy_strerror, "curl_easy_strerror");
    l.error = library.error();
    if (l.error.empty() && a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      l.error = "could not initialise libcurl";
    return l;
  }();
  return loaded;
}

const CurlApi& curl_api() { return loaded_curl().api; }

// Every socket the client opens is close-on-exec, so a started game never inherits it.
curl_socket_t open_cloexec_socket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

void hold_https_library(std::chrono::milliseconds limit) {
  LoadHold& hold = load_hold();
  std::lock_guard lock(hold.mutex);
  if (hold.ever_released) return;
  hold.until = Clock::now() + limit;
  hold.held.store(true, std::memory_order_release);
}

void release_https_library() {
  LoadHold& hold = load_hold();
  {
    std::lock_guard lock(hold.mutex);
    if (hold.ever_released) return;
    hold.ever_released = true;
    hold.held.store(false, std::memory_order_release);
  }
  hold.released.notify_all();
  try {
    std::thread([] { (void)loaded_curl(); }).detach();
  } catch (const std::system_error& error) {
    // Nothing is lost: the first client loads the library on its own thread instead.
    orvix::log::get(k_https_log_target)
        ->warn("Could not start the thread that loads the HTTPS library ({}); the first request loads it",
               error.what());
  }
}

Expected<Ok, base::Error> require_https(std::string_view url, bool allow_http) {
  if (starts_with_ascii_nocase(url, "https://")) return Ok{};
  if (allow_http && starts_with_ascii_nocase(url, "http://")) return Ok{};
  return unexpected(base::Error("install-error-insecure-url", {base::arg("url", std::string(url))}));
}

struct HttpsClient::Impl {
  HttpsClientOptions options;
  CURL* curl = nullptr;
  ~Impl() {
    if (curl) curl_api().easy_cleanup(curl);
  }
};

namespace {

// The state of one transfer, shared with libcurl's callbacks.
struct Transfer {
  const HttpsClientOptions* options = nullptr;
  CURL* curl = nullptr;
  const HttpsClient::HeadHandler* on_head = nullptr;
  const HttpsClient::BodyHandler* on_body = nullptr;
  Clock::time_point deadline = Clock::time_point::max();
  bool head_done = false;
  bool block_has_location = false;
  std::optional<std::uint64_t> header_length;
  ResponseHead head;
  std::uint64_t received = 0;
  // Why a callback stopped the transfer, when one did.
  std::optional<HttpFailure> stop;
  // What a callback threw, caught before it could reach libcurl's frames, and where; turned
  // into the transfer's failure once libcurl has returned.
  std::exception_ptr thrown;
  HttpFailureStage thrown_stage = HttpFailureStage::Request;
  // Stall window: bytes counted at its start and when it started.
  Clock::time_point window_start = Clock::now();
  std::uint64_t window_bytes = 0;
};

// The failure of a transfer a handler stopped with `message`.
HttpFailure handler_stop(HttpFailureStage stage, base::Error message) {
  HttpFailure failure{stage, message.is_plain() ? std::string(message.text_arg("text")) : message.key, true,
                      false};
  failure.handler_error = std::move(message);
  return failure;
}

bool header_is(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' && starts_with_ascii_nocase(line, name);
}

std::size_t header_body(Transfer& t, char* data, std::size_t size, std::size_t count) {
  std::string_view line(data, size * count);
  std::size_t n = line.size();
  if (t.head_done) return n;  // trailers
  if (line.starts_with("HTTP/")) {
    t.block_has_location = false;
    t.header_length.reset();
    return n;
  }
  if (header_is(line, "location")) t.block_has_location = true;
  if (header_is(line, "content-length")) {
    std::string_view v = line.substr(15);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    std::uint64_t value = 0;
    bool digits = false;
    for (char c : v) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      digits = true;
    }
    if (digits) t.header_length = value;
  }
  if (line != "\r\n" && line != "\n") return n;

  long status = 0;
  curl_api().easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status / 100 == 1) return n;
  if (status / 100 == 3 && t.block_has_location && t.options->follow_redirects)
    return n;  // followed by the library
  t.head_done = true;
  t.head.status = status;
  curl_off_t length = -1;
  curl_api().easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) {
    t.head.content_length = static_cast<std::uint64_t>(length);
  } else if (t.header_length) {
    t.head.content_length = t.header_length;
  }
  if (status >= 400 && status <= 599) {
    t.stop = HttpFailure{HttpFailureStage::Request, "HTTP status " + std::to_string(status), false, false};
    return 0;
  }
  // The body gets a fresh request deadline of its own.
  if (t.options->request_timeout) t.deadline = Clock::now() + *t.options->request_timeout;
  if (t.on_head && *t.on_head) {
    auto verdict = (*t.on_head)(t.head);
    if (!verdict) {
      t.stop = handler_stop(HttpFailureStage::Request, std::move(verdict.error()));
      return 0;
    }
  }
  return n;
}

std::size_t write_body(Transfer& t, char* data, std::size_t size, std::size_t count) {
  std::size_t n = size * count;
  t.received += n;
  // libcurl does not enforce a size limit on bodies without a declared length.
  if (t.options->max_body_bytes != 0 && t.received > t.options->max_body_bytes) {
    t.stop = HttpFailure{HttpFailureStage::Body,
                         "response body exceeds " + std::to_string(t.options->max_body_bytes) + " bytes",
                         false, false};
    return CURL_WRITEFUNC_ERROR;
  }
  if (t.on_body && *t.on_body && n > 0) {
    auto verdict = (*t.on_body)(std::span(reinterpret_cast<const unsigned char*>(data), n));
    if (!verdict) {
      t.stop = handler_stop(HttpFailureStage::Body, std::move(verdict.error()));
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return n;
}

int progress_body(Transfer& t) {
  auto now = Clock::now();
  HttpFailureStage stage = t.head_done ? HttpFailureStage::Body : HttpFailureStage::Request;
  if (now >= t.deadline) {
    auto ms = t.options->request_timeout ? t.options->request_timeout->count() : 0;
    t.stop = HttpFailure{stage, "operation timed out after " + std::to_string(ms) + " ms", false, false};
    return 1;
  }
  if (t.options->stall_timeout) {
    auto limit = *t.options->stall_timeout;
    auto elapsed = now - t.window_start;
    if (elapsed >= limit) {
      // Fewer than one byte per second over the whole window counts as a stalled transfer.
      auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 1000;
      if (t.received - t.window_bytes < static_cast<std::uint64_t>(std::max<long long>(seconds, 1))) {
        t.stop = HttpFailure{
            stage, "no data received for " + std::to_string(limit.count()) + " ms (transfer stalled)", false,
            true};
        return 1;
      }
      t.window_start = now;
      t.window_bytes = t.received;
    }
  }
  return 0;
}

// No exception may unwind through libcurl's C frames: each callback keeps what its body
// threw (any type, std::bad_alloc too) and answers with its stop code, and `get` makes the
// transfer's failure of it. Keeping it allocates nothing, so it cannot throw in turn.
template <class Body>
auto guarded(Transfer& t, HttpFailureStage stage, decltype(std::declval<Body>()()) stop_code,
             Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    if (!t.thrown) {
      t.thrown = std::current_exception();
      t.thrown_stage = stage;
    }
    return stop_code;
  }
}

// The head is complete once the header callback has seen its blank line; a head handler that
// throws fails the request, as one that refuses does.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  return guarded(t, HttpFailureStage::Request, std::size_t{0},
                 [&] { return header_body(t, data, size, count); });
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  return guarded(t, HttpFailureStage::Body, std::size_t{CURL_WRITEFUNC_ERROR},
                 [&] { return write_body(t, data, size, count); });
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  return guarded(t, t.head_done ? HttpFailureStage::Body : HttpFailureStage::Request, 1,
                 [&] { return progress_body(t); });
}

// The failure of a transfer whose callback threw, logged once.
HttpFailure failure_of_thrown(const Transfer& t) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(t.thrown);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  orvix::log::get(k_https_log_target)->error("HTTPS transfer stopped: a callback threw ({})", what);
  HttpFailure failure{t.thrown_stage, "transfer stopped by an internal error: " + what, false, false};
  failure.internal = true;
  return failure;
}

}  // namespace

HttpsClient::HttpsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpsClient::HttpsClient(HttpsClient&&) noexcept = default;
HttpsClient& HttpsClient::operator=(HttpsClient&&) noexcept = default;
HttpsClient::~HttpsClient() = default;

Expected<HttpsClient, std::string> HttpsClient::create(HttpsClientOptions options) {
  if (const auto& loaded = loaded_curl(); !loaded.error.empty()) return unexpected(loaded.error);
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->curl = curl_api().easy_init();
  if (!impl->curl) return unexpected(std::string("could not create the HTTPS client"));
  return HttpsClient(std::move(impl));
}

Expected<ResponseHead, HttpFailure> HttpsClient::get(std::string_view url, const HeadHandler& on_head,
                                                     const BodyHandler& on_body) {
  CURL* c = impl_->curl;
  const auto& o = impl_->options;
  const CurlApi& api = curl_api();
  api.easy_reset(c);
  Transfer t;
  t.options = &o;
  t.curl = c;
  t.on_head = &on_head;
  t.on_body = &on_body;
  if (o.request_timeout) t.deadline = Clock::now() + *o.request_timeout;

  char errors[CURL_ERROR_SIZE] = {};
  std::string url_text(url);
  const char* protocols = o.allow_http ? "http,https" : "https";
  api.easy_setopt(c, CURLOPT_URL, url_text.c_str());
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  // A redirect may never leave the allowed protocols, so it can never downgrade to http.
  api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, o.follow_redirects ? 1L : 0L);
  api.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!o.ca_pem.empty()) {
    curl_blob blob{const_cast<char*>(o.ca_pem.data()), o.ca_pem.size(), CURL_BLOB_COPY};
    api.easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    // Debian's build also trusts /etc/ssl/certs unless the CA path is cleared.
    api.easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
  api.easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(k_receive_buffer));
  api.easy_setopt(c, CURLOPT_USERAGENT, "orvix-launcher");
  api.easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_cloexec_socket);
  api.easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  api.easy_setopt(c, CURLOPT_HEADERDATA, &t);
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  api.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = api.easy_perform(c);
  if (t.thrown) return unexpected(failure_of_thrown(t));
  if (t.stop) return unexpected(std::move(*t.stop));
  if (code != CURLE_OK) {
    std::string text = errors[0] != '\0' ? std::string(errors) : std::string(api.easy_strerror(code));
    HttpFailure failure{t.head_done ? HttpFailureStage::Body : HttpFailureStage::Request, text, false, false};
    failure.partial = code == CURLE_PARTIAL_FILE;
    return unexpected(std::move(failure));
  }
  if (!t.head_done) {
    // An answer that ended with its head (a redirect without a target, say) still has a status.
    long status = 0;
    api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400 && status <= 599) {
      return unexpected(
          HttpFailure{HttpFailureStage::Request, "HTTP status " + std::to_string(status), false, false});
    }
    t.head.status = status;
  }
  return t.head;
}

Expected<std::string, HttpFailure> HttpsClient::get_text(std::string_view url) {
  std::string body;
  auto result = get(url, {}, [&](std::span<const unsigned char> chunk) -> HandlerResult {
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return Ok{};
  });
  if (!result) return unexpected(std::move(result.error()));
  return body;
}

}  // namespace orvix::launcher::net
