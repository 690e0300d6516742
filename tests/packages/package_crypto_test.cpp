/*
 * Checks the decoding of the cipher key, the decryption of package containers and the verification
 * of package signatures. Decryption exists in two forms, one on bytes in memory and one between
 * two file descriptors, and the tests feed both the same containers and hold them to the same
 * outcome. Helpers put the streaming form on anonymous memory files, so nothing reaches the disk.
 * Keys, texts and signatures are made during the run, while refusals are judged by error kind,
 * message text and logged warning.
 */
#include "src/packages/package_crypto.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include "orvix/engine/log.hpp"
#include "package_builder.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::packages {
namespace {

using orvix::testing::encrypt_container;
using orvix::testing::make_cipher_key;

// The span only points into the string and copies nothing, so the string must outlive its use. A
// temporary is fine as an argument, as it lives until the end of the full expression that contains
// the call.
std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

std::string random_text(std::size_t n) {
  std::string s(n, '\0');
  randombytes_buf(s.data(), n);
  return s;
}

// An anonymous file holding `content`, for the streaming path.
int memfd_with(const std::string& content) {
  int fd = ::memfd_create("container", MFD_CLOEXEC);
  // The write leaves the file offset at the end of the content. The descriptor is handed over like
  // that, so the decryption cannot count on starting at the current position. The caller closes
  // it.
  EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  return fd;
}

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  ssize_t n;
  off_t off = 0;
  // pread takes its own offset, so the result does not depend on where the decryption left the
  // file position.
  while ((n = ::pread(fd, buf, sizeof buf, off)) > 0) {
    out.append(buf, static_cast<std::size_t>(n));
    off += n;
  }
  return out;
}

// Streaming decryption result: the plaintext, or the error kind.
Expected<std::string, DecryptFileError> stream_decrypt(const std::string& container, const std::string& key) {
  int in = memfd_with(container);
  // The output starts with 24 old bytes. Decrypting a shorter text, such as 0 or 1 bytes, would
  // leave some of them behind if the file were not emptied first, and the comparison with the
  // plaintext would fail.
  int out = memfd_with("stale bytes that must go");
  auto r = decrypt_package_file(in, out, key);
  std::string plain = read_all(out);
  ::close(in);
  ::close(out);
  if (!r) return unexpected(r.error());
  return plain;
}

// A 32-byte key takes 44 characters of base64 with one "=" at the end. White space around it is
// trimmed, but the padding is required. In the text ending in "B=", the last letter sets a bit
// beyond the 256 of the key, which strict decoding refuses. "AAAA" is valid base64 but holds only
// 3 bytes. Blank text counts as not configured, with a warning of its own.
TEST(PackageCrypto, KeyTexts) {
  std::string good = make_cipher_key();
  struct Case {
    std::string text;
    bool ok;
    const char* warning;
  } cases[] = {
      {good, true, nullptr},
      {" \n" + good + "\t ", true, nullptr},
      {"", false, "package cipher key not configured in core/crypto"},
      {"  \n", false, "package cipher key not configured in core/crypto"},
      {good.substr(0, 43), false, "package cipher key is invalid (expected 32 bytes in base64)"},
      {std::string(43, 'A') + "=", true, nullptr},
      {std::string(42, 'A') + "B=", false, "package cipher key is invalid (expected 32 bytes in base64)"},
      {"AAAA", false, "package cipher key is invalid (expected 32 bytes in base64)"},
      {std::string(44, '!'), false, "package cipher key is invalid (expected 32 bytes in base64)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    orvix::log::Capture capture;
    auto key = key_from_base64(c.text, "cipher key");
    EXPECT_EQ(key.has_value(), c.ok);
    // For accepted keys the log is not looked at.
    if (c.warning) {
      ASSERT_EQ(capture.at(spdlog::level::warn, "orvix_launcher::core::crypto").size(), 1u);
      EXPECT_EQ(capture.lines()[0].message, c.warning);
    }
  }
}

TEST(PackageCrypto, StreamingMatchesOneShotOnManyLengths) {
  std::string key = make_cipher_key();
  // The lengths lie on and beside 16, 64 and 1 MiB, where a block or a read buffer may end, and
  // include the empty text. The last one, 2097252 bytes, needs more than two full MiB.
  for (std::size_t n : {0ul, 1ul, 15ul, 16ul, 17ul, 63ul, 64ul, 65ul, 1000ul, (1ul << 20) - 1, 1ul << 20,
                        (1ul << 20) + 1, (2ul << 20) + 100}) {
    SCOPED_TRACE(n);
    std::string plain = random_text(n);
    std::string container = encrypt_container(plain, key);
    auto one_shot = decrypt_package(bytes(container), key);
    ASSERT_TRUE(one_shot);
    EXPECT_EQ(std::string(one_shot->begin(), one_shot->end()), plain);
    auto streamed = stream_decrypt(container, key);
    ASSERT_TRUE(streamed) << streamed.error().message;
    EXPECT_EQ(*streamed, plain);
  }
}

TEST(PackageCrypto, AnyChangedByteOrShortContainerFailsBothPaths) {
  std::string key = make_cipher_key();
  std::string container = encrypt_container(random_text(300), key);
  const base::Error decrypt_text("install-error-decrypt");
  struct Case {
    std::string name;
    std::string container;
  };
  std::vector<Case> cases;
  // The positions cover the first byte, both sides of offset 24, the middle and the last 17 bytes,
  // so a stretch that escaped authentication would show up.
  for (std::size_t at :
       {0ul, 23ul, 24ul, 150ul, container.size() - 17, container.size() - 16, container.size() - 1}) {
    std::string t = container;
    // XOR with a non-zero value always changes the byte, whatever the random data held there.
    t[at] ^= 0x40;
    cases.push_back({"flip " + std::to_string(at), t});
  }
  cases.push_back({"39 bytes", container.substr(0, 39)});
  cases.push_back({"empty", ""});
  // This container is intact in itself; only the key does not fit. The error must be the same as
  // for damaged data.
  cases.push_back({"other key", encrypt_container("x", make_cipher_key())});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto one_shot = decrypt_package(bytes(c.container), key);
    ASSERT_FALSE(one_shot);
    EXPECT_EQ(one_shot.error(), decrypt_text);
    auto streamed = stream_decrypt(c.container, key);
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error().kind, DecryptFileError::Kind::Decrypt);
    EXPECT_EQ(streamed.error().message, decrypt_text);
  }
  // A container made from an empty text is valid and yields empty output, unlike the container of
  // zero bytes refused above.
  auto empty = decrypt_package(bytes(encrypt_container("", key)), key);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(PackageCrypto, NoCipherKeyRefusesEveryContainer) {
  std::string container = encrypt_container("data", make_cipher_key());
  orvix::log::Capture capture;
  EXPECT_FALSE(decrypt_package(bytes(container), ""));
  EXPECT_FALSE(stream_decrypt(container, ""));
  auto lines = capture.find("package cipher key not configured in core/crypto");
  // One warning from each of the two forms.
  EXPECT_EQ(lines.size(), 2u);
}

TEST(PackageCrypto, StreamingReportsUnwritableOutput) {
  std::string key = make_cipher_key();
  // The container is valid and the key fits, so the failure can only come from the output, and its
  // kind must tell it apart from a decryption error.
  int in = memfd_with(encrypt_container("abc", key));
  int out = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // a folder cannot be written
  auto r = decrypt_package_file(in, out, key);
  ::close(in);
  ::close(out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DecryptFileError::Kind::Write);
}

TEST(PackageSignature, StrictBase64AndOnlyTheRawDigestVerifies) {
  auto keys = orvix::testing::make_signing_keys();
  std::string package = "package bytes";
  std::string digest = orvix::testing::sha256_raw(package);
  std::string good = orvix::testing::sign_b64(keys, digest);
  // Cuts at the first "=", so all data characters remain and only the padding is missing.
  std::string unpadded = good.substr(0, good.find('='));
  struct Case {
    std::string name;
    std::optional<std::string> signature;
    std::string public_key;
    bool ok;
  } cases[] = {
      {"good", good, keys.public_key_b64, true},
      {"white space around", " \n" + good + "\r\n ", keys.public_key_b64, true},
      {"without padding", unpadded, keys.public_key_b64, false},
      {"space inside", good.substr(0, 10) + " " + good.substr(10), keys.public_key_b64, false},
      {"over hex text", orvix::testing::sign_b64(keys, orvix::testing::sha256_hex(package)),
       keys.public_key_b64, false},
      {"over the file", orvix::testing::sign_b64(keys, package), keys.public_key_b64, false},
      {"other key", good, orvix::testing::make_signing_keys().public_key_b64, false},
      {"no signing key", good, "", false},
      {"small-order key", good, std::string(43, 'A') + "=", false},
      {"too short", good.substr(0, 84) + "==", keys.public_key_b64, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = verify_package_signature(bytes(digest), c.signature, c.public_key);
    EXPECT_EQ(r.has_value(), c.ok);
    if (!r) {
      EXPECT_EQ(r.error(), base::Error("install-error-signature"));
    }
  }
}

TEST(PackageSignature, MissingSignatureIsRefusedWithItsWarningEvenWithoutAKey) {
  // The second key is empty. Even then the single warning must be about the missing signature, so
  // that check comes before the one for a configured key.
  for (std::string key : {orvix::testing::make_signing_keys().public_key_b64, std::string()}) {
    SCOPED_TRACE(key);
    orvix::log::Capture capture;
    std::string digest(32, 'd');
    EXPECT_FALSE(verify_package_signature(bytes(digest), std::nullopt, key));
    auto lines = capture.at(spdlog::level::warn, "orvix_launcher::core::crypto");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "package without signature refused (signature is mandatory)");
  }
}

// The key arguments are left out here, so the calls use the keys the build carries. The test
// passes only where these match the development keys of the test support.
TEST(PackageSignature, DevBuildCarriesTheDevSigningKey) {
  auto keys = orvix::testing::dev_signing_keys();
  std::string digest(32, 'q');
  EXPECT_TRUE(verify_package_signature(bytes(digest), orvix::testing::sign_b64(keys, digest)));
  std::string container = encrypt_container("zip", orvix::testing::dev_cipher_key());
  EXPECT_TRUE(decrypt_package(bytes(container)));
}

}  // namespace
}  // namespace orvix::launcher::packages
