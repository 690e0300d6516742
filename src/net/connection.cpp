#include "src/net/connection.hpp"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "orvix/engine/log.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::net {

namespace {

constexpr auto k_tuple = asio::experimental::as_tuple(asio::use_awaitable);

std::string_view trim(std::string_view text) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Letters, digits, hyphens and underscores in dot-separated labels of 1 to 63 characters,
// at most 253 in all, one trailing dot allowed: the forms a resolver accepts as a host name.
bool is_dns_name(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      if (label == 0 || label > 63) return false;
      if (host[i - 1] == '-' || host[i - label] == '-') return false;
      label = 0;
      continue;
    }
    char c = host[i];
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
    ++label;
  }
  return true;
}

// Replaces chain building: the leaf's digest is the whole trust decision. OpenSSL still
// verifies the handshake signature with the leaf's key afterwards.
int check_pinned_certificate(X509_STORE_CTX* store, const PinnedServerVerification* verification) {
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (leaf == nullptr) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  unsigned char* der = nullptr;
  int size = i2d_X509(leaf, &der);
  if (size <= 0) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  // Freed on every way out, a throw from the check included.
  const auto free_der = [](unsigned char* p) { OPENSSL_free(p); };
  std::unique_ptr<unsigned char, decltype(free_der)> owned(der, free_der);
  bool accepted = verification->check_server_certificate({der, static_cast<std::size_t>(size)});
  if (!accepted) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return 1;
}

// OpenSSL's C frames call this: nothing thrown (an allocation failure in the check included)
// leaves through them. A throw refuses the certificate, so the handshake fails with the
// verification error, and one ERROR says why.
int verify_pinned_certificate(X509_STORE_CTX* store, void* arg) noexcept {
  try {
    return check_pinned_certificate(store, static_cast<const PinnedServerVerification*>(arg));
  } catch (...) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    try {
      std::string what = "unknown exception";
      try {
        throw;
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      orvix::log::get(k_vantorel_log_target)->error("Server certificate check stopped: it threw ({})", what);
    } catch (...) {
      // Not even the line could be written; the refusal stands on its own.
    }
    return 0;
  }
}

// TLS 1.3 only, our suites, groups and signature schemes in order; no resumption of any kind.
void configure_tls(asio::ssl::context& tls, PinnedServerVerification& verification) {
  SSL_CTX* ctx = tls.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
  SSL_CTX_set_ciphersuites(ctx, "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256");
  SSL_CTX_set1_groups_list(ctx, "X25519:P-256:P-384");
  SSL_CTX_set1_sigalgs_list(ctx,
                            "ECDSA+SHA384:ECDSA+SHA256:ed25519:rsa_pss_rsae_sha512:rsa_pss_rsae_sha384:"
                            "rsa_pss_rsae_sha256:RSA+SHA512:RSA+SHA384:RSA+SHA256");
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, verify_pinned_certificate, &verification);
}

struct TcpOutcome {
  std::error_code error;
  bool resolved_nothing = false;
};

// What one name lookup found, written by its thread and read by the connection after the
// lookup has signalled that it ended.
struct Lookup {
  std::mutex mutex;
  std::error_code error;
  asio::ip::tcp::resolver::results_type endpoints;
};

// Runs getaddrinfo on a thread of its own and waits for it beside the event loop. The system
// lookup cannot be cancelled, so when the connect limit passes the wait ends and the thread is
// abandoned: it finishes on its own, keeps only its share of `Lookup` alive and signals through
// a descriptor of its own, so it never touches the runtime, which may be gone by then.
asio::awaitable<std::error_code> resolve_abandonable(const std::string& host, std::uint16_t port,
                                                     std::shared_ptr<Lookup> lookup) {
  const int ready = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (ready < 0) co_return std::error_code(errno, std::system_category());
  const int signal = ::fcntl(ready, F_DUPFD_CLOEXEC, 0);
  if (signal < 0) {
    const int e = errno;
    ::close(ready);
    co_return std::error_code(e, std::system_category());
  }
  asio::posix::stream_descriptor ended(co_await asio::this_coro::executor);
  asio::error_code assign_error;
  ended.assign(ready, assign_error);
  if (assign_error) {
    ::close(ready);
    ::close(signal);
    co_return assign_error;
  }
  try {
    std::thread([lookup, host, service = std::to_string(port), signal] {
      asio::io_context own;
      asio::ip::tcp::resolver resolver(own);
      asio::error_code error;
      auto endpoints = resolver.resolve(host, service, error);
      {
        std::lock_guard lock(lookup->mutex);
        lookup->error = error;
        lookup->endpoints = std::move(endpoints);
      }
      const std::uint64_t one = 1;
      (void)!::write(signal, &one, sizeof one);
      ::close(signal);
    }).detach();
  } catch (const std::system_error& e) {
    ::close(signal);
    co_return e.code();
  }
  auto [wait_error] = co_await ended.async_wait(asio::posix::stream_descriptor::wait_read, k_tuple);
  if (wait_error) co_return wait_error;
  std::lock_guard lock(lookup->mutex);
  co_return lookup->error;
}

asio::awaitable<TcpOutcome> open_tcp(asio::ip::tcp::socket& socket, std::string host, std::uint16_t port) {
  asio::error_code ec;
  asio::ip::address address = asio::ip::make_address(host, ec);
  if (!ec) {
    auto [error] = co_await socket.async_connect({address, port}, k_tuple);
    co_return TcpOutcome{error};
  }
  auto lookup = std::make_shared<Lookup>();
  if (auto resolve_error = co_await resolve_abandonable(host, port, lookup))
    co_return TcpOutcome{resolve_error};
  asio::ip::tcp::resolver::results_type endpoints;
  {
    std::lock_guard lock(lookup->mutex);
    endpoints = lookup->endpoints;
  }
  if (endpoints.empty()) co_return TcpOutcome{{}, true};
  auto [connect_error, endpoint] = co_await asio::async_connect(socket, endpoints, k_tuple);
  (void)endpoint;
  co_return TcpOutcome{connect_error};
}

asio::awaitable<std::error_code> handshake(asio::ssl::stream<asio::ip::tcp::socket>& stream) {
  auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::client, k_tuple);
  co_return error;
}

bool is_end_of_stream(const std::error_code& error) {
  return error == asio::error::eof || error == asio::ssl::error::stream_truncated;
}

}  // namespace

ServerConnection::ServerConnection(const asio::any_io_executor& executor, PinnedServerVerification v)
    : verification(std::move(v)),
      tls(asio::ssl::context::tls_client),
      stream(executor, (configure_tls(tls, verification), tls)) {}

asio::awaitable<Expected<ConnectionPtr, RequestError>> connect_to_server(std::string_view raw_host,
                                                                         std::uint16_t port,
                                                                         std::vector<std::string> pins) {
  auto log = orvix::log::get(k_vantorel_log_target);
  std::string host(trim(raw_host));
  if (host.empty())
    co_return unexpected(RequestError::failed(locale::translate("network-server-not-configured")));

  auto executor = co_await asio::this_coro::executor;
  auto connection = std::make_unique<ServerConnection>(executor, make_pinned_verification(std::move(pins)));

  asio::error_code not_address;
  asio::ip::make_address(host, not_address);
  bool dns_name = not_address && is_dns_name(host);
  if (not_address && !dns_name)
    co_return unexpected(
        RequestError::failed(locale::translate_with_args("network-invalid-address", {{"host", host}})));

  auto& socket = connection->stream.next_layer();
  auto tcp = co_await within(network_limits().connect, open_tcp(socket, host, port));
  if (!tcp) co_return unexpected(RequestError::unreachable(locale::translate("network-connect-timeout")));
  if (tcp->error || tcp->resolved_nothing) {
    std::string text =
        tcp->resolved_nothing ? std::string("could not resolve to any address") : tcp->error.message();
    log->error("Vantorel: connection to {}:{} failed: {}", host, port, text);
    co_return unexpected(RequestError::unreachable(
        locale::translate_with_args("network-connection-failed", {{"error", text}})));
  }

  asio::error_code nodelay_error;
  socket.set_option(asio::ip::tcp::no_delay(true), nodelay_error);
  if (nodelay_error) co_return unexpected(connection_failed_error(nodelay_error.message()));

  if (dns_name) SSL_set_tlsext_host_name(connection->stream.native_handle(), host.c_str());
  auto tls = co_await within(network_limits().handshake, handshake(connection->stream));
  if (!tls) co_return unexpected(RequestError::unreachable(locale::translate("network-connect-timeout")));
  if (*tls) {
    std::string text = tls->message();
    log->error("Vantorel: TLS handshake with {}:{} failed: {}", host, port, text);
    co_return unexpected(connection_failed_error(text));
  }
  co_return std::move(connection);
}

asio::awaitable<Expected<Ok, RequestError>> write_frame_bytes(ServerConnection& connection,
                                                              std::span<const unsigned char> payload) {
  if (payload.size() > 0xffffffffULL)
    co_return unexpected(RequestError::failed(locale::translate("network-message-too-large")));
  SecretBytes frame(4 + payload.size());
  auto n = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
  if (!payload.empty()) std::memcpy(frame.data() + 4, payload.data(), payload.size());
  auto [error, written] =
      co_await asio::async_write(connection.stream, asio::buffer(frame.data(), frame.size()), k_tuple);
  if (!error && written != frame.size()) error = asio::error::eof;
  if (error) co_return unexpected(connection_failed_error(error.message()));
  co_return Ok{};
}

asio::awaitable<Expected<SecretBytes, RequestError>> read_frame_bytes(ServerConnection& connection) {
  unsigned char header[4] = {};
  auto [header_error, got] = co_await asio::async_read(connection.stream, asio::buffer(header), k_tuple);
  (void)got;
  if (header_error) {
    if (is_end_of_stream(header_error))
      co_return unexpected(RequestError::failed(locale::translate("network-server-closed")));
    co_return unexpected(connection_failed_error(header_error.message()));
  }
  std::uint32_t n = std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 |
                    std::uint32_t(header[2]) << 16 | std::uint32_t(header[3]) << 24;
  if (n == 0 || n > k_max_frame_payload)
    co_return unexpected(RequestError::failed(locale::translate("network-invalid-response")));
  SecretBytes payload(n);
  auto [payload_error, read] =
      co_await asio::async_read(connection.stream, asio::buffer(payload.data(), n), k_tuple);
  (void)read;
  if (payload_error) co_return unexpected(connection_failed_error(payload_error.message()));
  co_return std::move(payload);
}

namespace {
asio::awaitable<bool> shutdown_tls(ServerConnection& connection) {
  // Marks the peer's close_notify as already seen, so that the shutdown sends ours and
  // completes without waiting for an answer the server may never give.
  SSL_set_shutdown(connection.stream.native_handle(), SSL_RECEIVED_SHUTDOWN);
  auto [error] = co_await connection.stream.async_shutdown(k_tuple);
  (void)error;
  co_return true;
}
}  // namespace

asio::awaitable<void> close_connection(ServerConnection& connection) {
  auto done = co_await within(network_limits().close, shutdown_tls(connection));
  (void)done;
  asio::error_code ignored;
  connection.stream.next_layer().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  connection.stream.next_layer().close(ignored);
}

}  // namespace orvix::launcher::net
