// The package keys, the sealed package container and the package signature: decoding the
// build's key texts, decrypting containers (whole in memory, or streamed file to file) and
// verifying the Ed25519 signature over a package digest. Owns the cryptography only; what a
// caller deletes or reports after a failure is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/expected.hpp"
#include "orvix/secret_string.hpp"
#include "src/base/result.hpp"

namespace orvix::launcher::packages {

/// Layout of a sealed container: nonce, ciphertext, tag. The smallest holds an empty archive.
inline constexpr std::size_t k_container_nonce_bytes = 24;
inline constexpr std::size_t k_container_tag_bytes = 16;
inline constexpr std::size_t k_container_min_bytes = k_container_nonce_bytes + k_container_tag_bytes;

/// The 32 key bytes of a base64 key text (white space around it trimmed), or nothing with a
/// WARN naming `label` ("cipher key", "public key") when it is empty or not 32 bytes.
std::optional<SecretBytes> key_from_base64(std::string_view key_text, std::string_view label);

/// Decrypts a whole container in memory with `cipher_key_text`, or the message
/// "install-error-decrypt". Reference form of `decrypt_package_file`.
Expected<std::vector<unsigned char>, base::Error> decrypt_package(std::span<const unsigned char> container,
                                                                  std::string_view cipher_key_text);
/// The same with the build's cipher key.
Expected<std::vector<unsigned char>, base::Error> decrypt_package(std::span<const unsigned char> container);

/// Why a streamed decryption failed: reading the container, writing the plaintext (each with
/// the system's error text, as a plain text), or the container itself (no key, too short, bad
/// tag; the message "install-error-decrypt").
struct DecryptFileError {
  enum class Kind { Read, Write, Decrypt } kind;
  base::Error message;
};

/// Decrypts the container read from `container_fd` into `plain_fd` in two passes without
/// holding either in memory: the tag is checked over the whole ciphertext first, and only an
/// authentic container is decrypted. Both descriptors are read and written from offset 0 with
/// positional I/O; `plain_fd` is truncated to the plaintext length.
Expected<Ok, DecryptFileError> decrypt_package_file(int container_fd, int plain_fd,
                                                    std::string_view cipher_key_text);
/// The same with the build's cipher key.
Expected<Ok, DecryptFileError> decrypt_package_file(int container_fd, int plain_fd);

/// Checks the base64 Ed25519 `signature` over `message` (the 32 raw digest bytes) with
/// `public_key_text`, in the strict form; any failure is the message "install-error-signature".
Expected<Ok, base::Error> verify_package_signature(std::span<const unsigned char> message,
                                                   const std::optional<std::string>& signature,
                                                   std::string_view public_key_text);
/// The same with the build's signing public key.
Expected<Ok, base::Error> verify_package_signature(std::span<const unsigned char> message,
                                                   const std::optional<std::string>& signature);

}  // namespace orvix::launcher::packages
