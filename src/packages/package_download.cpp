#include "src/packages/package_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "src/base/file_io.hpp"
#include "src/base/result.hpp"
#include "src/packages/background_sha256.hpp"
#include "src/packages/digest.hpp"
#include "src/packages/package_crypto.hpp"
#include "src/shell/paths.hpp"

namespace orvix::launcher::packages {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// The one buffer a download holds: received bytes are written and hashed a buffer at a time.
constexpr std::size_t k_write_batch = 65'536;

void discard(const fs::path& part) {
  std::error_code ignored;
  fs::remove(part, ignored);
}

// The reuse check: a package already here that still matches its digest and signature.
bool reusable(const fs::path& package, const Release& release) {
  std::error_code ec;
  // A link at the package's name is never taken for a download (nor read through).
  if (!fs::is_regular_file(fs::symlink_status(package, ec))) {
    if (fs::is_symlink(fs::symlink_status(package, ec))) fs::remove(package, ec);
    return false;
  }
  auto digest = file_sha256(package);
  bool digest_matches = digest && digest_text_equal(digest_hex(*digest), release.sha256);
  auto expected = decode_hex(release.sha256);
  bool signed_ok = expected && packages::verify_package_signature(*expected, release.signature).has_value();
  if (digest_matches && signed_ok) return true;
  fs::remove(package, ec);
  return false;
}

// The state of one transfer into the part file (the streaming loop's locals).
struct PartFile {
  const fs::path* path = nullptr;
  int fd = -1;
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  Clock::time_point last_progress;
  std::optional<BackgroundSha256> sha;
  ~PartFile() {
    if (fd >= 0) ::close(fd);
  }
};

net::HandlerResult write_all(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string error = n == 0 ? std::string("write accepted no bytes") : errno_text(errno);
      return unexpected(base::Error("install-error-disk-full", {base::arg("error", error)}));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return Ok{};
}

}  // namespace

std::string package_file_name(const Release& release) {
  std::string name = "vantorel-";
  const std::string& v = release.version;
  for (std::size_t i = 0; i < v.size();) {
    auto c = static_cast<unsigned char>(v[i]);
    std::size_t len = c < 0x80             ? 1
                      : (c & 0xE0) == 0xC0 ? 2
                      : (c & 0xF0) == 0xE0 ? 3
                      : (c & 0xF8) == 0xF0 ? 4
                                           : 1;
    bool kept = len == 1 && (std::isalnum(c) || c == '-' || c == '.') && c < 0x80;
    name.push_back(kept ? static_cast<char>(c) : '_');
    i += len;
  }
  return name + "-" + release.arch + ".zip";
}

namespace {

Expected<fs::path, base::Error> download(const PackageDownloadJob& job, DownloadSettings& settings) {
  const Release& release = job.release;
  if (auto ok = net::require_https(release.url, job.allow_http); !ok) return unexpected(ok.error());
  fs::path dir =
      settings.downloads_dir.empty() ? shell::launcher_data_dir() / "downloads" : settings.downloads_dir;
  fs::path package = dir / package_file_name(release);
  fs::path part = package;
  part += ".part";

  if (reusable(package, release)) return package;

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return unexpected(base::Error("install-error-downloads-dir", {base::arg("error", ec.message())}));

  net::HttpsClientOptions options = settings.client;
  options.connect_timeout = std::chrono::seconds(15);
  options.request_timeout.reset();
  options.stall_timeout = settings.stall_timeout;
  options.allow_http = job.allow_http;
  auto client = net::HttpsClient::create(options);
  if (!client) return unexpected(base::Error::plain(client.error()));

  PartFile file;
  file.path = &part;
  auto on_head = [&](const net::ResponseHead& head) -> net::HandlerResult {
    file.total = head.content_length && *head.content_length != 0 ? *head.content_length : release.size;
    // An interrupted download is never resumed: the part file is created afresh, so nothing
    // standing at its name (a link, another name of a file elsewhere) is written through.
    auto opened = base::create_fresh_file(part);
    if (!opened)
      return unexpected(
          base::Error("install-error-write-download", {base::arg("error", errno_text(opened.error()))}));
    file.fd = opened->release();
    file.sha.emplace();
    file.received = 0;
    file.last_progress = settings.now();
    return Ok{};
  };
  // Received chunks (a TLS record or less each) are gathered into the buffer before they are
  // written and hashed: fewer system calls and hand-overs to the hashing thread keep pace with
  // the network, and memory stays at one buffer whatever the package's size.
  std::vector<unsigned char> batch;
  batch.reserve(k_write_batch);
  auto flush = [&]() -> net::HandlerResult {
    if (batch.empty()) return Ok{};
    if (auto w = write_all(file.fd, batch); !w) return w;
    file.sha->update(batch);
    batch.clear();
    return Ok{};
  };
  auto on_body = [&](std::span<const unsigned char> chunk) -> net::HandlerResult {
    file.received += chunk.size();
    while (!chunk.empty()) {
      const std::size_t take = std::min(chunk.size(), k_write_batch - batch.size());
      batch.insert(batch.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
      chunk = chunk.subspan(take);
      if (batch.size() == k_write_batch) {
        if (auto w = flush(); !w) return w;
      }
    }
    if (file.total != 0) {
      auto now = settings.now();
      if (now >= file.last_progress && now - file.last_progress >= k_progress_interval) {
        file.last_progress = now;
        float progress = std::min(1.0f, static_cast<float>(file.received) / static_cast<float>(file.total));
        job.sender.send(DownloadProgress{GameId::Vantorel, progress});
      }
    }
    return Ok{};
  };
  auto result = client->get(release.url, on_head, on_body);
  if (result && file.sha) {
    if (auto w = flush(); !w) {
      ::close(file.fd);
      file.fd = -1;
      discard(part);
      return unexpected(w.error());
    }
  }
  if (file.fd >= 0) {
    ::close(file.fd);
    file.fd = -1;
  }
  if (!result) {
    auto& failure = result.error();
    bool part_exists = file.sha.has_value();
    if (failure.partial && part_exists) {
      // The body ended before its declared length: the size check below names both counts.
      discard(part);
      return unexpected(
          base::Error("install-error-incomplete", {base::Arg{"received", std::int64_t(file.received)},
                                                   base::Arg{"total", std::int64_t(file.total)}}));
    }
    if (part_exists) discard(part);
    if (failure.by_handler) return unexpected(failure.handler_error);
    // A handler that threw lost nothing on the network: its failure is the download's own.
    const char* key = failure.stage == net::HttpFailureStage::Body && !failure.internal
                          ? "install-error-connection-lost"
                          : "install-error-download";
    return unexpected(base::Error(key, {base::arg("error", failure.text)}));
  }
  if (!file.sha) {
    // Only an answer without a body of ours gets here (the head handler never ran).
    return unexpected(base::Error("install-error-download", {base::arg("error", "no response body")}));
  }
  if (file.total != 0 && file.received != file.total) {
    discard(part);
    return unexpected(base::Error(
        "install-error-incomplete",
        {base::Arg{"received", std::int64_t(file.received)}, base::Arg{"total", std::int64_t(file.total)}}));
  }
  Digest digest = file.sha->finish();
  if (!digest_text_equal(digest_hex(digest), release.sha256)) {
    discard(part);
    return unexpected(base::Error("install-error-corrupted"));
  }
  if (auto ok = packages::verify_package_signature(digest, release.signature); !ok) {
    discard(part);
    return unexpected(ok.error());
  }
  fs::rename(part, package, ec);
  if (ec) return unexpected(base::Error("install-error-finish-download", {base::arg("error", ec.message())}));
  job.sender.send(DownloadProgress{GameId::Vantorel, 1.0f});
  return package;
}

}  // namespace

void package_download_thread(PackageDownloadJob job, DownloadSettings settings) {
  Expected<fs::path, base::Error> result = unexpected(base::Error());
  try {
    result = download(job, settings);
  } catch (const std::exception& e) {
    result = unexpected(base::Error("install-error-download", {base::arg("error", e.what())}));
  } catch (...) {
    result = unexpected(base::Error("install-error-download", {base::arg("error", "unknown error")}));
  }
  job.sender.send(DownloadFinished{GameId::Vantorel, std::move(result)});
}

}  // namespace orvix::launcher::packages
