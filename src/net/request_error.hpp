// Failures of one connection step or request to the game server, and the time limits of every
// step. Owns the error kinds and the limits; does not decide what a caller makes of a failure.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orvix::launcher::net {

/// Target of the server connection's log lines.
inline constexpr std::string_view k_vantorel_log_target = "orvix_launcher::networking::vantorel";

/// Why a connection step or a request failed; the kind tells the connection task whether a
/// retry makes sense.
struct RequestError {
  enum class Kind {
    /// The server refused because it is in maintenance; carries no text.
    Maintenance,
    /// The server could not be reached in time or refused TCP; the pending request is retried.
    Unreachable,
    /// Final failure: trying again would fail the same way.
    Failed,
  };
  Kind kind = Kind::Failed;
  /// Already translated text in the current language (empty for `Maintenance`).
  std::string text;

  static RequestError maintenance() { return {Kind::Maintenance, {}}; }
  static RequestError unreachable(std::string text) { return {Kind::Unreachable, std::move(text)}; }
  static RequestError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  friend bool operator==(const RequestError&, const RequestError&) = default;
};

/// `Failed` with the translated "network-connection-failed" carrying the I/O error's text.
RequestError connection_failed_error(std::string_view error_text);

/// Every time limit of the server connection. Production values are the defaults; tests
/// shorten the one limit they exercise through `override_limits_for_testing`.
struct NetworkLimits {
  using ms = std::chrono::milliseconds;
  /// TCP connection, name resolution included.
  ms connect{10000};
  /// TLS handshake, counted from the open TCP connection.
  ms handshake{10000};
  /// Hello to reply of one request.
  ms reply{30000};
  /// Wait of the connection task before it runs an unreachable request again.
  ms retry{15000};
  /// One logout conversation, from the established connection.
  ms logout{10000};
  /// One status query, from the established connection.
  ms status{10000};
  /// One background-image attempt, from the established connection.
  ms background_attempt{25000};
  /// Orderly close of any connection.
  ms close{2000};
  /// Legal documents: connection, then the whole exchange.
  ms legal_connect{10000};
  ms legal_total{20000};
};

/// The limits in force. Read from any thread.
const NetworkLimits& network_limits();

/// Replaces the limits; only for tests, before any worker that reads them starts.
void override_limits_for_testing(const NetworkLimits& limits);

}  // namespace orvix::launcher::net
