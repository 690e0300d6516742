// Measures the package paths against stock tools on the same files:
//   download from nginx (digest computed while receiving)  vs  curl -o
//   the reuse check's SHA-256                               vs  openssl dgst -sha256
//   streaming decryption, file to file                      vs  the one-shot path and
//                                                               openssl enc -chacha20 (no tag)
//   extraction of a 2,000-file archive                      vs  unzip -q
//   judging every link of a finished 2,000-file tree        vs  its whole extraction
// Usage: packages_bench FOLDER. Inputs are generated into FOLDER once, after a free-space check.
#include <fcntl.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nginx_server.hpp"
#include "orvix/build_settings.hpp"
#include "package_builder.hpp"
#include "src/base/folder_beneath.hpp"
#include "src/base/small_files.hpp"
#include "src/locale/locale.hpp"
#include "src/packages/digest.hpp"
#include "src/packages/package_crypto.hpp"
#include "src/packages/package_download.hpp"
#include "src/packages/package_extract.hpp"

namespace fs = std::filesystem;
using namespace orvix::launcher;

namespace {

constexpr std::uint64_t k_gib = 1ull << 30;

double seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of three runs, so that a cold cache or a stray process does not decide.
double best(
    const std::function<void()>& f, const std::function<void()>& reset = [] {}) {
  double b = 1e9;
  for (int i = 0; i < 3; ++i) {
    reset();
    b = std::min(b, seconds(f));
  }
  return b;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

void random_file(const fs::path& path, std::uint64_t size, unsigned seed) {
  if (fs::exists(path) && fs::file_size(path) == size) return;
  std::mt19937_64 rng(seed);
  std::vector<std::uint64_t> buf(1 << 17);
  FILE* f = std::fopen(path.c_str(), "wbe");
  for (std::uint64_t done = 0; done < size;) {
    for (auto& w : buf) w = rng();
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buf.size() * 8));
    std::fwrite(buf.data(), 1, n, f);
    done += n;
  }
  std::fclose(f);
}

// 2,000 files, about 500 MB compressed: two thirds random data, the rest repetitive text.
void make_archive(const fs::path& path) {
  if (fs::exists(path)) return;
  std::mt19937_64 rng(11);
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  std::vector<std::string> blobs;
  for (int i = 0; i < 2000; ++i) {
    std::size_t size = i % 50 == 0 ? 4'000'000 + rng() % 4'000'000 : 50'000 + rng() % 400'000;
    std::string data(size, '\0');
    if (i % 3 != 2) {
      for (auto& c : data) c = static_cast<char>(rng());
    } else {
      for (std::size_t k = 0; k < size; ++k)
        data[k] = "the quick brown fox jumps over the lazy dog "[(k + i) % 44];
    }
    blobs.push_back(std::move(data));
    zip_source_t* src = zip_source_buffer(za, blobs.back().data(), blobs.back().size(), 0);
    std::string name = "dir" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".bin";
    zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE);
    zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, (0100644u) << 16);
  }
  zip_close(za);
}

// XChaCha20 as ChaCha20: the HChaCha20 subkey of the key and the nonce's first 16 bytes, and a
// 12-byte nonce of four zero bytes and the nonce's last 8.
struct ChaChaKey {
  unsigned char subkey[32];
  unsigned char n12[12] = {};
};

ChaChaKey chacha_key(std::string_view key_b64, const unsigned char (&nonce)[24]) {
  unsigned char key[32];
  std::size_t key_len = 0;
  sodium_base642bin(key, sizeof key, key_b64.data(), key_b64.size(), nullptr, &key_len, nullptr,
                    sodium_base64_VARIANT_ORIGINAL);
  ChaChaKey k;
  crypto_core_hchacha20(k.subkey, nonce, key, nullptr);
  std::memcpy(k.n12 + 4, nonce + 16, 8);
  return k;
}

std::string hex(std::span<const unsigned char> bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
  out.pop_back();
  return out;
}

// Seals a large file without holding it: ChaCha20 from block 1 under the HChaCha20 subkey, and
// Poly1305 (keyed by block 0) over the ciphertext, its padding and the lengths.
void seal_streaming(const fs::path& plain, const fs::path& sealed, std::string_view key_b64) {
  unsigned char nonce[24];
  randombytes_buf(nonce, sizeof nonce);
  auto [subkey, n12] = chacha_key(key_b64, nonce);
  unsigned char block0[64] = {};
  crypto_stream_chacha20_ietf(block0, sizeof block0, n12, subkey);
  crypto_onetimeauth_poly1305_state st;
  crypto_onetimeauth_poly1305_init(&st, block0);
  FILE* in = std::fopen(plain.c_str(), "rbe");
  FILE* out = std::fopen(sealed.c_str(), "wbe");
  std::fwrite(nonce, 1, sizeof nonce, out);
  std::vector<unsigned char> buf(1 << 20);
  std::uint64_t done = 0;
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), in)) > 0; done += n) {
    crypto_stream_chacha20_ietf_xor_ic(buf.data(), buf.data(), n, n12,
                                       static_cast<std::uint32_t>(1 + done / 64), subkey);
    crypto_onetimeauth_poly1305_update(&st, buf.data(), n);
    std::fwrite(buf.data(), 1, n, out);
  }
  unsigned char zeros[16] = {};
  crypto_onetimeauth_poly1305_update(&st, zeros, (16 - done % 16) % 16);
  unsigned char lengths[16] = {};
  for (int i = 0; i < 8; ++i) lengths[8 + i] = static_cast<unsigned char>(done >> (8 * i));
  crypto_onetimeauth_poly1305_update(&st, lengths, sizeof lengths);
  unsigned char tag[16];
  crypto_onetimeauth_poly1305_final(&st, tag);
  std::fwrite(tag, 1, sizeof tag, out);
  std::fclose(in);
  std::fclose(out);
}

// The archive at `path`, opened as the install job opens a package.
orvix::Expected<packages::ZipArchive, std::string> open_archive(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return orvix::unexpected(std::string(std::strerror(errno)));
  return packages::ZipArchive::open_fd(fd);
}

void put_le(std::string& bytes, std::size_t at, std::uint64_t v, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An end record of no comment that names a directory of `size` bytes at offset 0 holding as
// many entries as fit: a reader that reads the directory of each such record reads the file.
std::string whole_file_end_record(std::uint64_t size) {
  std::string r = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  put_le(r, 8, 0xFFFE, 2), put_le(r, 10, 0xFFFE, 2), put_le(r, 12, size, 4);
  return r;
}

long child_peak_rss_kib(const std::function<void()>& f) {
  pid_t pid = ::fork();
  if (pid == 0) {
    f();
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER [download|sha256|decrypt|extract|links|refuse]\n", argv[0]);
    return 2;
  }
  auto want = [&](std::string_view section) { return argc == 2 || section == argv[2]; };
  fs::path dir = argv[1];
  fs::create_directories(dir);
  struct statvfs vfs {};
  ::statvfs(dir.c_str(), &vfs);
  std::uint64_t free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (free_bytes < 10 * k_gib) {
    std::fprintf(stderr, "need 10 GiB free in %s, have %.1f GiB\n", dir.c_str(),
                 double(free_bytes) / double(k_gib));
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as soon as it is measured
  if (sodium_init() < 0) return 1;
  std::printf("cores: %u\n", std::thread::hardware_concurrency());

  // The judgement of every link after an extraction, set against the extraction itself: 2,000
  // small files in 40 folders of 7, and 200 links, a quarter of them chains through other links.
  if (want("links")) {
    std::vector<orvix::testing::ZipEntry> entries;
    for (int i = 0; i < 2000; ++i) {
      entries.push_back(orvix::testing::file_entry("dir" + std::to_string(i % 40) + "/sub" +
                                                       std::to_string(i % 7) + "/file" + std::to_string(i) +
                                                       ".bin",
                                                   std::string(1024, static_cast<char>('a' + i % 26))));
    }
    for (int k = 0; k < 200; ++k) {
      std::string folder = "dir" + std::to_string(k % 40) + "/sub" + std::to_string(k % 7);
      std::string target = k % 4 == 3
                               ? "../../dir" + std::to_string((k - 1) % 40) + "/link" + std::to_string(k - 1)
                               : "../../dir" + std::to_string((k + 3) % 40) + "/sub" +
                                     std::to_string((k + 3) % 7) + "/file" + std::to_string(k + 3) + ".bin";
      entries.push_back(orvix::testing::link_entry(folder + "/link" + std::to_string(k), target));
    }
    for (int k = 0; k < 200; ++k) {
      if (k % 4 == 2) {
        entries.push_back(
            orvix::testing::link_entry("dir" + std::to_string(k % 40) + "/link" + std::to_string(k),
                                       "sub" + std::to_string(k % 7) + "/link" + std::to_string(k)));
      }
    }
    const std::string zip = orvix::testing::build_zip(entries);
    fs::path out = dir / "links-tree";
    double extraction = best(
        [&] {
          auto a = packages::ZipArchive::open_memory(
              {reinterpret_cast<const unsigned char*>(zip.data()), zip.size()});
          if (auto r = packages::extract_package(std::move(*a), out); !r)
            std::fprintf(stderr, "%s\n", locale::translate(r.error()).c_str());
        },
        [&] { fs::remove_all(out); });
    auto root = base::open_folder(out);
    std::size_t leading_out = 0;
    double judging = best([&] {
      auto found = base::links_leading_out(root->get(), {});
      leading_out = found ? found->size() : 0;
    });
    std::printf(
        "links: judging the 250 links of 2000 files %.2f ms, the whole extraction %.2f ms (%.1f %%), %zu "
        "lead out\n",
        judging * 1e3, extraction * 1e3, 100.0 * judging / extraction, leading_out);
    fs::remove_all(out);
    if (argc == 3) return 0;
  }

  fs::path www = dir / "www";
  fs::create_directories(www);
  fs::path package = www / "package.bin";
  random_file(package, k_gib, 1);

  // Download: our thread (digest on its own thread) against curl -o, both from nginx.
  if (want("download")) {
    orvix::testing::NginxServer nginx(www, dir / "nginx");
    if (!nginx.running()) {
      std::fprintf(stderr, "%s\n", nginx.error().c_str());
      return 1;
    }
    auto digest = packages::file_sha256(package);
    packages::Release release;
    release.version = "1.0.0";
    release.arch = "x64";
    release.url = nginx.base_url() + "/package.bin";
    release.sha256 = packages::digest_hex(*digest);
    release.signature = orvix::testing::sign_b64(
        orvix::testing::dev_signing_keys(), std::string(reinterpret_cast<const char*>(digest->data()), 32));
    packages::DownloadSettings settings;
    settings.downloads_dir = dir / "downloads";
    fs::path target = settings.downloads_dir / packages::package_file_name(release);
    fs::path ca = dir / "ca.pem";
    (void)base::write_whole_file(ca, orvix::testing::dev_certificate().ca_pem);
    double ours = best(
        [&] {
          packages::GameTasks tasks;
          packages::package_download_thread(packages::PackageDownloadJob{tasks.sender, release, false},
                                            settings);
        },
        [&] { fs::remove(target); });
    double curl = best([&] {
      run("curl -s --cacert '" + ca.string() + "' -o '" + (dir / "curl.bin").string() + "' " + release.url);
    });
    std::printf("download 1 GiB from nginx: ours %.2f s, curl -o %.2f s, ratio %.2f\n", ours, curl,
                ours / curl);
    fs::remove(dir / "curl.bin");
    fs::remove(target);
  }

  // The reuse check's digest.
  if (want("sha256")) {
    double ours = best([&] { (void)packages::file_sha256(package); });
    double openssl = best([&] { run("openssl dgst -sha256 '" + package.string() + "' > /dev/null"); });
    std::printf("sha256 1 GiB: ours %.2f s, openssl dgst %.2f s, ratio %.2f\n", ours, openssl,
                ours / openssl);
  }

  // Decryption, file to file, both ways.
  if (want("decrypt")) {
    std::string key(orvix::build::k_package_cipher_key);
    auto seal = [&](const fs::path& plain, const fs::path& sealed) {
      if (!fs::exists(sealed)) seal_streaming(plain, sealed, key);
    };
    fs::path sealed = dir / "package.sealed";
    seal(package, sealed);
    fs::path out = dir / "package.plain";
    auto streaming = [&](const fs::path& in_path) {
      int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
      int o = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      (void)packages::decrypt_package_file(in, o, key);
      ::close(in);
      ::close(o);
    };
    double ours = best([&] { streaming(sealed); });
    double one_shot = best([&] {
      // The one-shot path holds the whole file in memory: bounded at twice the 1 GiB it is made of.
      auto bytes = base::read_regular_file(sealed, std::size_t{1} << 31);
      auto plain = packages::decrypt_package(
          std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()), key);
      (void)base::write_whole_file(
          out, std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    });
    std::printf("decrypt 1 GiB file to file: streaming %.2f s, one-shot %.2f s, ratio %.2f\n", ours, one_shot,
                ours / one_shot);
    // The stock tool's one-shot pass over the same ciphertext: ChaCha20 from block 1 (its IV is
    // the block counter, little-endian, then the 12-byte nonce), without the tag check.
    {
      unsigned char nonce[24];
      FILE* f = std::fopen(sealed.c_str(), "rbe");
      bool read = f && std::fread(nonce, 1, sizeof nonce, f) == sizeof nonce;
      if (f) std::fclose(f);
      if (!read) return 1;
      auto k = chacha_key(key, nonce);
      unsigned char iv[16] = {1, 0, 0, 0};
      std::memcpy(iv + 4, k.n12, sizeof k.n12);
      fs::path cipher_text = dir / "package.chacha20";
      if (!fs::exists(cipher_text))
        run("tail -c +25 '" + sealed.string() + "' | head -c -16 > '" + cipher_text.string() + "'");
      std::string command = "openssl enc -d -chacha20 -K " + hex(k.subkey) + " -iv " + hex(iv) + " -in '" +
                            cipher_text.string() + "' -out '" + out.string() + "'";
      double openssl = best([&] { run(command); });
      bool same = packages::file_sha256(out) == packages::file_sha256(package);
      std::printf("decrypt 1 GiB: ours streaming %.2f s, openssl enc -chacha20 %.2f s%s, ratio %.2f\n", ours,
                  openssl, same ? "" : " (NOT the same plaintext)", ours / openssl);
      fs::remove(cipher_text);
    }
    fs::path big = dir / "package2.bin";
    fs::path big_sealed = dir / "package2.sealed";
    if (!fs::exists(big_sealed)) {
      random_file(big, 2 * k_gib, 2);
      seal(big, big_sealed);
      fs::remove(big);
    }
    long rss = child_peak_rss_kib([&] { streaming(big_sealed); });
    std::printf("streaming decryption of 2 GiB: peak resident %.1f MiB\n", double(rss) / 1024.0);
    fs::remove(out);
  }

  // The refusal of a 100 MB package with 100 end records after its own against the extraction of
  // the clean package: once each record's comment covers the rest (the first one is judged),
  // once only the last one ends the file, naming a directory of the whole file, and once the
  // last one names the clean directory with a size that runs to it.
  if (want("refuse")) {
    std::vector<orvix::testing::ZipEntry> entries;
    std::mt19937_64 rng(5);
    for (int i = 0; i < 4000; ++i) {
      std::string data(25'000, '\0');
      for (auto& c : data) c = static_cast<char>(rng());
      entries.push_back(
          orvix::testing::file_entry("dir" + std::to_string(i % 40) + "/f" + std::to_string(i), data));
      entries.back().stored = true;
    }
    const std::string clean = orvix::testing::build_zip(entries);
    const std::string fake = whole_file_end_record(clean.size() - 22);
    std::string covered = clean, last = clean;
    for (int i = 0; i < 100; ++i) {
      covered += fake;
      put_le(covered, covered.size() - 2, 22 * (99 - i), 2);
      last += fake;
    }
    put_le(covered, clean.size() - 2, 22 * 100, 2);
    // The last record names the clean directory, its size running to that record: every entry
    // of it is read and judged before the bytes after its last record refuse it.
    std::string directory = last;
    const std::size_t real_end = clean.size() - 22;
    std::uint64_t cd_offset = 0;
    for (int i = 3; i >= 0; --i)
      cd_offset = cd_offset << 8 | static_cast<unsigned char>(clean[real_end + 16 + i]);
    const std::size_t final_at = directory.size() - 22;
    put_le(directory, final_at + 8, entries.size(), 2), put_le(directory, final_at + 10, entries.size(), 2);
    put_le(directory, final_at + 12, final_at - cd_offset, 4), put_le(directory, final_at + 16, cd_offset, 4);
    const fs::path clean_zip = dir / "refuse-clean.zip", out = dir / "refuse-out";
    for (const auto& [name, bytes] :
         {std::pair{"refuse-clean.zip", &clean}, std::pair{"refuse-covered.zip", &std::as_const(covered)},
          std::pair{"refuse-last.zip", &std::as_const(last)},
          std::pair{"refuse-directory.zip", &std::as_const(directory)}}) {
      FILE* f = std::fopen((dir / name).c_str(), "wbe");
      std::fwrite(bytes->data(), 1, bytes->size(), f);
      std::fclose(f);
    }
    const double install = best(
        [&] {
          auto a = open_archive(clean_zip);
          if (!a || !packages::extract_package(std::move(*a), out))
            std::fprintf(stderr, "clean package refused\n");
        },
        [&] { fs::remove_all(out); });
    for (const char* name : {"refuse-covered.zip", "refuse-last.zip", "refuse-directory.zip"}) {
      std::string reason;
      const double refused = best([&] {
        auto a = open_archive(dir / name);
        reason = a ? std::string("OPENED") : a.error();
      });
      std::printf(
          "refuse %.0f MB with 100 end records (%s): %.3f s (%s), clean extraction %.2f s, ratio %.3f\n",
          double(clean.size()) / 1e6, name, refused, reason.c_str(), install, refused / install);
    }
    fs::remove_all(out);
    for (const char* name :
         {"refuse-clean.zip", "refuse-covered.zip", "refuse-last.zip", "refuse-directory.zip"})
      fs::remove(dir / name);
  }

  // Extraction of 2,000 files against unzip -q into the same file system.
  if (want("extract")) {
    fs::path archive = dir / "mixed.zip";
    make_archive(archive);
    fs::path ours_dir = dir / "extract-ours";
    fs::path unzip_dir = dir / "extract-unzip";
    double ours = best(
        [&] {
          auto a = open_archive(archive);
          (void)packages::extract_package(std::move(*a), ours_dir);
        },
        [&] { fs::remove_all(ours_dir); });
    double unzip =
        best([&] { run("unzip -q -o '" + archive.string() + "' -d '" + unzip_dir.string() + "'"); },
             [&] { fs::remove_all(unzip_dir); });
    std::printf("extract %.0f MB in 2000 files: ours %.2f s, unzip -q %.2f s, ratio %.2f\n",
                double(fs::file_size(archive)) / 1e6, ours, unzip, ours / unzip);
    fs::remove_all(ours_dir);
    fs::remove_all(unzip_dir);
  }
  return 0;
}
