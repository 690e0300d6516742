// The game server's certificate check: the SHA-256 digest of its end-entity certificate must
// equal a built-in pin. Owns the pin, its normal form and the comparison; does not build TLS
// connections (connection.cpp plugs this check into each one).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace orvix::launcher::net {

/// Target of the verifier's warning.
inline constexpr std::string_view k_client_log_target = "orvix_launcher::networking::client";

/// The pin as the build carries it, trimmed and with ASCII letters lowered.
std::string normalise_pin(std::string_view pin);

/// The built-in pin in normal form as the only accepted digest (none when it is empty, which
/// refuses every certificate).
std::vector<std::string> built_in_pins();

/// 64 lower-case hex characters of SHA-256 over `der`.
std::string certificate_digest_hex(std::span<const unsigned char> der);

/// The server-certificate check of one connection; immutable once built.
struct PinnedServerVerification {
  /// Accepted certificate digests, each 64 lower-case hex characters.
  std::vector<std::string> pins;
  /// Accepts every certificate when true; nothing in the launcher sets it.
  bool accept_any = false;
  /// The handshake signature schemes verified by the TLS provider, in preference order.
  std::vector<std::string_view> algorithms;

  /// Accepts `end_entity_der` when its digest is pinned; otherwise logs WARN "Server
  /// certificate not pinned: sha256={}" and refuses. Intermediates are never read.
  [[nodiscard]] bool check_server_certificate(std::span<const unsigned char> end_entity_der) const;
  /// The signature schemes offered to the server, in `algorithms` order.
  [[nodiscard]] const std::vector<std::string_view>& supported_signature_schemes() const { return algorithms; }
};

/// A verifier with `pins`, `accept_any` false and the provider's signature schemes.
PinnedServerVerification make_pinned_verification(std::vector<std::string> pins);

/// The signature schemes the TLS client offers, in preference order (OpenSSL names).
const std::vector<std::string_view>& provider_signature_schemes();

}  // namespace orvix::launcher::net

/// Debug form: `PinnedServerVerification { pins: ["…"], accept_any: false, algorithms: […] }`.
template <>
struct fmt::formatter<orvix::launcher::net::PinnedServerVerification> {
  bool alternate = false;
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '#') {
      alternate = true;
      ++it;
    }
    return it;
  }
  auto format(const orvix::launcher::net::PinnedServerVerification& v, fmt::format_context& ctx) const {
    auto out = ctx.out();
    if (!alternate) {
      out = fmt::format_to(out, "PinnedServerVerification {{ pins: [");
      for (std::size_t i = 0; i < v.pins.size(); ++i) out = fmt::format_to(out, "{}\"{}\"", i ? ", " : "", v.pins[i]);
      return fmt::format_to(out, "], accept_any: {}, algorithms: [{}] }}", v.accept_any, fmt::join(v.algorithms, ", "));
    }
    out = fmt::format_to(out, "PinnedServerVerification {{\n    pins: [\n");
    for (const auto& pin : v.pins) out = fmt::format_to(out, "        \"{}\",\n", pin);
    return fmt::format_to(out, "    ],\n    accept_any: {},\n    algorithms: [{}],\n}}", v.accept_any,
                          fmt::join(v.algorithms, ", "));
  }
};
