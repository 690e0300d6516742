/*
 * Checks a server by hashing its certificate's DER bytes and looking the hex digest up in a list
 * of pins. The lookup is an exact string comparison, so both sides must share one form: pins go
 * through normalise_pin, and certificate_digest_hex writes lower-case digits itself. An empty list
 * matches no digest.
 */
#include "src/net/server_pin.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include "orvix/build_settings.hpp"
#include "orvix/engine/log.hpp"

namespace orvix::launcher::net {

std::string normalise_pin(std::string_view pin) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!pin.empty() && blank(pin.front())) pin.remove_prefix(1);
  while (!pin.empty() && blank(pin.back())) pin.remove_suffix(1);
  // Trimming only narrowed the view, so the caller's text is untouched; this copy is what gets
  // lowered.
  std::string out(pin);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return out;
}

std::vector<std::string> built_in_pins() {
  std::string pin = normalise_pin(build::k_server_cert_pin);
  if (pin.empty()) return {};
  return {pin};
}

std::string certificate_digest_hex(std::span<const unsigned char> der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High four bits first, so the byte 0xAF becomes "af".
    out.push_back(k_hex[digest[i] >> 4]);
    out.push_back(k_hex[digest[i] & 0x0f]);
  }
  return out;
}

bool PinnedServerVerification::check_server_certificate(std::span<const unsigned char> end_entity_der) const {
  if (accept_any) return true;
  std::string digest = certificate_digest_hex(end_entity_der);
  if (std::find(pins.begin(), pins.end(), digest) != pins.end()) return true;
  orvix::log::get(k_client_log_target)->warn("Server certificate not pinned: sha256={}", digest);
  return false;
}

const std::vector<std::string_view>& provider_signature_schemes() {
  // Built on the first call and kept for the process's life, so the returned reference stays
  // valid; the views point at string literals.
  static const std::vector<std::string_view> k_schemes = {
      "ecdsa_secp384r1_sha384", "ecdsa_secp256r1_sha256", "ed25519",          "rsa_pss_rsae_sha512", "rsa_pss_rsae_sha384",
      "rsa_pss_rsae_sha256",    "rsa_pkcs1_sha512",       "rsa_pkcs1_sha384", "rsa_pkcs1_sha256"};
  return k_schemes;
}

PinnedServerVerification make_pinned_verification(std::vector<std::string> pins) {
  return PinnedServerVerification{std::move(pins), false, provider_signature_schemes()};
}

}  // namespace orvix::launcher::net
