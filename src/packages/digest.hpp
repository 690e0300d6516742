// SHA-256 of packages: the running digest, its hexadecimal form, the decoder of the manifest's
// digest text and the digest of a file on disk. Owns nothing but these computations.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::launcher::packages {

/// A SHA-256 digest.
using Digest = std::array<unsigned char, 32>;

/// A running SHA-256 (OpenSSL EVP).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  void update(std::span<const unsigned char> bytes);
  /// The digest of everything fed so far; the state is spent afterwards.
  Digest finish();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

/// 64 lowercase hexadecimal digits, two per byte in byte order.
std::string digest_hex(std::span<const unsigned char> digest);

/// The next byte of a hexadecimal text at `pos` (two digits), advancing `pos`; nothing on a
/// character that is not a hexadecimal digit.
std::optional<unsigned char> next_hex_byte(std::string_view hex, std::size_t& pos);

/// The bytes of a hexadecimal text, trimmed of white space first; nothing when the trimmed
/// length is odd or a character is not a hexadecimal digit.
std::optional<std::vector<unsigned char>> decode_hex(std::string_view text);

/// True when two digest texts are equal ignoring ASCII case.
bool digest_text_equal(std::string_view a, std::string_view b);

/// The SHA-256 of a file, read in 65,536-byte chunks; nothing when it cannot be opened or read,
/// when the name is a link (never read through) or anything but a regular file (a FIFO is never
/// waited for).
std::optional<Digest> file_sha256(const std::filesystem::path& path);

}  // namespace orvix::launcher::packages
