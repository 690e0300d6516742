/*
 * Computes SHA-256 over streamed bytes or a file, and converts between bytes and hexadecimal text.
 * Sha256 starts its OpenSSL context on construction, takes input in pieces through update and
 * closes it in finish; file_sha256 drives that same sequence from a descriptor. Malformed text and
 * failed reads come back as an empty optional.
 */
#include "src/packages/digest.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>

#include "src/base/small_files.hpp"
#include "src/base/text.hpp"

namespace orvix::launcher::packages {

struct Sha256::Ctx {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) { EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr); }
// Defaulted here, where Ctx is complete, because unique_ptr needs the full type to delete it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const unsigned char> bytes) { EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size()); }

Digest Sha256::finish() {
  Digest d{};
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx_->md, d.data(), &n);
  return d;
}

std::string digest_hex(std::span<const unsigned char> digest) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char b : digest) {
    out.push_back(k_digits[b >> 4]);
    out.push_back(k_digits[b & 15]);
  }
  return out;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<unsigned char> next_hex_byte(std::string_view hex, std::size_t& pos) {
  if (pos + 2 > hex.size()) return std::nullopt;
  int hi = hex_value(hex[pos]);
  int lo = hex_value(hex[pos + 1]);
  // A bad digit returns before pos moves, so pos still marks the failing pair.
  if (hi < 0 || lo < 0) return std::nullopt;
  pos += 2;
  // For "a7" this gives 10 * 16 + 7 = 167.
  return static_cast<unsigned char>(hi * 16 + lo);
}

std::optional<std::vector<unsigned char>> decode_hex(std::string_view text) {
  // Text that is not valid UTF-8 skips the trim and is still refused, since it holds a byte that
  // is no hexadecimal digit.
  std::string_view hex = base::is_valid_utf8(text) ? base::trim_white_space(text) : text;
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out;
  out.reserve(hex.size() / 2);
  for (std::size_t pos = 0; pos < hex.size();) {
    auto b = next_hex_byte(hex, pos);
    if (!b) return std::nullopt;
    out.push_back(*b);
  }
  return out;
}

bool digest_text_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter because tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::optional<Digest> file_sha256(const std::filesystem::path& path) {
  // A regular file only, never waited for: a FIFO at the name must not hold the worker for good.
  const auto opened = base::open_regular_file(path);
  if (!opened) return std::nullopt;
  const int fd = *opened;
  Sha256 sha;
  std::vector<unsigned char> buf(65536);
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A signal interrupted the read before any data arrived, so it is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // Only the n bytes just read are hashed; the rest of the buffer may hold older data.
    sha.update(std::span(buf.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  // Tested after the close, so a failed read also releases the descriptor and its partial digest
  // is dropped.
  if (!ok) return std::nullopt;
  return sha.finish();
}

}  // namespace orvix::launcher::packages
