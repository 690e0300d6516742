/*
 * Decrypts XChaCha20-Poly1305 package containers and checks Ed25519 package signatures. A
 * container is the nonce, the ciphertext and the tag, in that order. In memory, libsodium's
 * combined call does all the work; for files the same construction is built from its parts, so
 * that a large package passes through one fixed buffer, first to check the tag and then to
 * decrypt. Keys arrive as base64 text through key_from_base64, which also initialises libsodium
 * and therefore has to run before any other use of the library here.
 */
#include "src/packages/package_crypto.hpp"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvix/build_settings.hpp"
#include "orvix/engine/log.hpp"
#include "src/base/result.hpp"
#include "src/base/text.hpp"

namespace orvix::launcher::packages {

namespace {

constexpr std::string_view k_log_target = "orvix_launcher::core::crypto";
// Streaming chunk: a multiple of the 64-byte ChaCha20 block, so the block counter advances
// exactly by chunk / 64 between calls.
constexpr std::size_t k_chunk = 1 << 20;
static_assert(k_chunk % 64 == 0);

// sodium_init gives 0 the first time, 1 when already done and -1 on failure. The static runs it
// once, even with several threads, and a failure is remembered for the life of the process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

base::Error decrypt_error() { return base::Error("install-error-decrypt"); }
base::Error signature_error() { return base::Error("install-error-signature"); }

// Accepts only padded standard base64 that decodes to exactly `expected` bytes: 44 characters for
// a 32-byte key, 88 for a 64-byte signature. The `end` test refuses trailing characters, and no
// characters are skipped, so callers trim white space first. The buffer has room for both lengths;
// a larger `expected` gives nothing.
std::optional<SecretBytes> decode_base64(std::string_view text, std::size_t expected) {
  unsigned char buf[96];
  std::size_t len = 0;
  const char* end = nullptr;
  bool ok = expected <= sizeof buf &&
            sodium_base642bin(buf, sizeof buf, text.data(), text.size(), nullptr, &len, &end,
                              sodium_base64_VARIANT_ORIGINAL) == 0 &&
            end == text.data() + text.size() && len == expected;
  std::optional<SecretBytes> out;
  if (ok) out.emplace(buf, buf + len);
  // Runs on failure too, since a partly decoded key may be in the buffer.
  sodium_memzero(buf, sizeof buf);
  return out;
}

// The per-container keys of XChaCha20-Poly1305: the HChaCha20 subkey and the 12-byte IETF
// nonce (four zero bytes and the nonce's last eight).
struct ContainerKeys {
  SecretBytes subkey = SecretBytes(crypto_core_hchacha20_OUTPUTBYTES);
  unsigned char nonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
};

// Needs a 32-byte key and a 24-byte nonce. Nonce bytes 0 to 15 go into the subkey, and bytes 16 to
// 23 land at positions 4 to 11 of the short nonce, whose first four bytes stay zero.
ContainerKeys derive(const SecretBytes& key, const unsigned char* nonce24) {
  ContainerKeys k;
  crypto_core_hchacha20(k.subkey.data(), nonce24, key.data(), nullptr);
  std::memcpy(k.nonce + 4, nonce24 + 16, 8);
  return k;
}

// Poly1305 over the ciphertext as RFC 8439 lays it out with empty associated data: the
// ciphertext, zero padding to 16 bytes, then both lengths as little-endian 64-bit numbers.
class TagCheck {
 public:
  explicit TagCheck(const ContainerKeys& k) {
    // The keystream block with counter 0; its first 32 bytes are the one-time Poly1305 key, which
    // is why the data itself is encrypted from counter 1.
    SecretBytes block0(64, 0);
    crypto_stream_chacha20_ietf(block0.data(), block0.size(), k.nonce, k.subkey.data());
    crypto_onetimeauth_poly1305_init(&state_, block0.data());
  }
  ~TagCheck() { sodium_memzero(&state_, sizeof state_); }
  void update(const unsigned char* data, std::size_t n) {
    crypto_onetimeauth_poly1305_update(&state_, data, n);
    length_ += n;
  }
  // Finishes the state, so it may be called once only, after the last update.
  bool matches(const unsigned char* tag) {
    static const unsigned char zeros[16] = {};
    // For 20 bytes of ciphertext this adds 12 zeros. For 32 bytes the inner term is 16, and the
    // outer remainder turns it into none.
    crypto_onetimeauth_poly1305_update(&state_, zeros, (16 - length_ % 16) % 16);
    unsigned char lengths[16] = {};
    std::uint64_t ct = length_;
    // The first eight bytes stay zero as the length of the empty associated data. A ciphertext of
    // 300 bytes puts 44 at index 8 and 1 at index 9.
    for (int i = 0; i < 8; ++i) lengths[8 + i] = static_cast<unsigned char>(ct >> (8 * i));
    crypto_onetimeauth_poly1305_update(&state_, lengths, sizeof lengths);
    unsigned char computed[crypto_onetimeauth_poly1305_BYTES];
    crypto_onetimeauth_poly1305_final(&state_, computed);
    // Compares in constant time, so the duration does not tell how many bytes matched.
    return crypto_verify_16(computed, tag) == 0;
  }

 private:
  crypto_onetimeauth_poly1305_state state_{};
  std::uint64_t length_ = 0;
};

std::string errno_text(int e) { return std::strerror(e); }

// Reads exactly `n` bytes at `offset`; false with errno set (EIO for a short file).
bool read_at(int fd, unsigned char* buf, std::size_t n, off_t offset) {
  // A read may return fewer bytes than asked, so the loop moves on until all are there. pread
  // leaves the descriptor's own position alone, which lets both passes use absolute offsets
  // without seeking.
  while (n > 0) {
    ssize_t r = ::pread(fd, buf, n, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;
      return false;
    }
    buf += r, n -= static_cast<std::size_t>(r), offset += r;
  }
  return true;
}

// The counterpart of read_at: continues after short writes, retries after a signal, and sets
// ENOSPC when nothing was written, because a return of 0 leaves errno unset.
bool write_at(int fd, const unsigned char* buf, std::size_t n, off_t offset) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, buf, n, offset);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    buf += w, n -= static_cast<std::size_t>(w), offset += w;
  }
  return true;
}

}  // namespace

// The label only names the key in the warnings; the key text itself is not logged. The length of
// 32 bytes fits both the cipher key and an Ed25519 public key.
std::optional<SecretBytes> key_from_base64(std::string_view key_text, std::string_view label) {
  auto log = orvix::log::get(k_log_target);
  std::string_view text = base::trim_white_space(key_text);
  if (text.empty()) {
    log->warn("package {} not configured in core/crypto", label);
    return std::nullopt;
  }
  if (!sodium_ready()) return std::nullopt;
  auto key = decode_base64(text, 32);
  if (!key) log->warn("package {} is invalid (expected 32 bytes in base64)", label);
  return key;
}

Expected<std::vector<unsigned char>, base::Error> decrypt_package(std::span<const unsigned char> container,
                                                                  std::string_view cipher_key_text) {
  auto key = key_from_base64(cipher_key_text, "cipher key");
  // The size test also keeps the subtraction below from wrapping. A container of exactly the
  // minimum size holds an empty package, which is still authenticated.
  if (!key || container.size() < k_container_min_bytes) return unexpected(decrypt_error());
  std::size_t plain_len = container.size() - k_container_min_bytes;
  if (plain_len > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX) return unexpected(decrypt_error());
  std::vector<unsigned char> plain(plain_len);
  unsigned long long written = 0;
  // The tag is expected directly behind the ciphertext, so the input is everything after the
  // nonce. There is no associated data.
  int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
      plain.data(), &written, nullptr, container.data() + k_container_nonce_bytes,
      container.size() - k_container_nonce_bytes, nullptr, 0, container.data(), key->data());
  if (rc != 0) return unexpected(decrypt_error());
  return plain;
}

Expected<std::vector<unsigned char>, base::Error> decrypt_package(std::span<const unsigned char> container) {
  return decrypt_package(container, build::k_package_cipher_key);
}

// The container must stay unchanged during the call, since both passes read it and only the first
// checks the tag. An I/O error in the second pass can leave part of the package in `plain_fd`, so
// the caller may use that file only after success.
Expected<Ok, DecryptFileError> decrypt_package_file(int container_fd, int plain_fd,
                                                    std::string_view cipher_key_text) {
  using Kind = DecryptFileError::Kind;
  // Reads errno when called, so it has to follow the failed call directly.
  auto fail_io = [](Kind kind) {
    return unexpected(DecryptFileError{kind, base::Error::plain(errno_text(errno))});
  };
  auto fail_decrypt = [] { return unexpected(DecryptFileError{Kind::Decrypt, decrypt_error()}); };

  auto key = key_from_base64(cipher_key_text, "cipher key");
  if (!key) return fail_decrypt();
  struct stat st {};
  if (::fstat(container_fd, &st) != 0) return fail_io(Kind::Read);
  auto total = static_cast<std::uint64_t>(st.st_size);
  // Too short for a nonce and a tag is a bad container, not an I/O failure, and is reported as
  // such.
  if (total < k_container_min_bytes) return fail_decrypt();
  std::uint64_t ct_len = total - k_container_min_bytes;
  if (ct_len > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX) return fail_decrypt();

  unsigned char nonce[k_container_nonce_bytes];
  unsigned char tag[k_container_tag_bytes];
  // With a 24-byte nonce and a 16-byte tag, a 1000-byte container has 960 bytes of ciphertext at
  // offset 24 and its tag at offset 984.
  if (!read_at(container_fd, nonce, sizeof nonce, 0) ||
      !read_at(container_fd, tag, sizeof tag, static_cast<off_t>(total - k_container_tag_bytes))) {
    return fail_io(Kind::Read);
  }
  ContainerKeys keys = derive(*key, nonce);
  std::vector<unsigned char> buf(k_chunk);

  // Pass 1: authenticate everything before a single plaintext byte is written.
  {
    // Lives only in this block, so its key material is wiped before decryption starts.
    TagCheck check(keys);
    for (std::uint64_t done = 0; done < ct_len;) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(k_chunk, ct_len - done));
      if (!read_at(container_fd, buf.data(), n, static_cast<off_t>(k_container_nonce_bytes + done)))
        return fail_io(Kind::Read);
      check.update(buf.data(), n);
      done += n;
    }
    if (!check.matches(tag)) return fail_decrypt();
  }

  // Pass 2: decrypt from block counter 1 (block 0 made the Poly1305 key).
  if (::ftruncate(plain_fd, 0) != 0) return fail_io(Kind::Write);
  for (std::uint64_t done = 0; done < ct_len;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(k_chunk, ct_len - done));
    if (!read_at(container_fd, buf.data(), n, static_cast<off_t>(k_container_nonce_bytes + done)))
      return fail_io(Kind::Read);
    // Works in place. The second chunk starts at done = 1048576 and so at counter 1 + 16384 =
    // 16385; only the last chunk can be shorter than the buffer, so the division is exact at every
    // start.
    crypto_stream_chacha20_ietf_xor_ic(buf.data(), buf.data(), n, keys.nonce,
                                       static_cast<std::uint32_t>(1 + done / 64), keys.subkey.data());
    if (!write_at(plain_fd, buf.data(), n, static_cast<off_t>(done))) return fail_io(Kind::Write);
    done += n;
  }
  return Ok{};
}

Expected<Ok, DecryptFileError> decrypt_package_file(int container_fd, int plain_fd) {
  return decrypt_package_file(container_fd, plain_fd, build::k_package_cipher_key);
}

// The signature covers `message` as a whole. The reasons for refusal share one error for the user;
// a missing signature and an unusable key are told apart in the log.
Expected<Ok, base::Error> verify_package_signature(std::span<const unsigned char> message,
                                                   const std::optional<std::string>& signature,
                                                   std::string_view public_key_text) {
  if (!signature) {
    orvix::log::get(k_log_target)->warn("package without signature refused (signature is mandatory)");
    return unexpected(signature_error());
  }
  auto key = key_from_base64(public_key_text, "public key");
  if (!key) return unexpected(signature_error());
  // White space around the text is tolerated, but the decoded signature must be exactly 64 bytes,
  // the length the verifier reads.
  auto sig = decode_base64(base::trim_white_space(*signature), crypto_sign_ed25519_BYTES);
  if (!sig) return unexpected(signature_error());
  // libsodium's verifier is the strict form: canonical S, no small-order R or public key.
  if (crypto_sign_ed25519_verify_detached(sig->data(), message.data(), message.size(), key->data()) != 0) {
    return unexpected(signature_error());
  }
  return Ok{};
}

Expected<Ok, base::Error> verify_package_signature(std::span<const unsigned char> message,
                                                   const std::optional<std::string>& signature) {
  return verify_package_signature(message, signature, build::k_package_signing_public_key);
}

}  // namespace orvix::launcher::packages
