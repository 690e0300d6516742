// Downloading a game package: the reuse of a verified file, the streamed transfer into a part
// file with progress, and the size, digest and signature checks before the package is named.
// Owns the downloads folder's files; does not install anything (package_install.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "src/packages/game_task.hpp"
#include "src/packages/release.hpp"
#include "src/net/https_client.hpp"

namespace orvix::launcher::packages {

/// What a download thread receives.
struct PackageDownloadJob {
  /// Where every message goes.
  GameTaskSender sender;
  /// The release to fetch (a copy).
  Release release;
  /// The `allow_http` flag at the time of the action.
  bool allow_http = false;
};

/// What the thread takes from its surroundings; the defaults are the launcher's own.
struct DownloadSettings {
  /// The downloads folder; empty means "downloads" in the launcher's data folder.
  std::filesystem::path downloads_dir;
  /// A transfer that delivers fewer than one byte per second for this long is abandoned.
  std::chrono::milliseconds stall_timeout{60000};
  /// The monotonic clock that paces progress messages.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  /// Connection settings other than the time-outs (the trusted CA).
  net::HttpsClientOptions client;
};

/// Shortest time between two progress messages.
inline constexpr std::chrono::milliseconds k_progress_interval{150};

/// The package's file name: "vantorel-", the version with every character other than ASCII
/// letters, digits, "-" and "." replaced by "_", "-", the architecture, ".zip".
std::string package_file_name(const Release& release);

/// The body of a download thread: zero or more `DownloadProgress`, then exactly one
/// `DownloadFinished` with the verified package's path or the translated failure.
void package_download_thread(PackageDownloadJob job, DownloadSettings settings = {});

}  // namespace orvix::launcher::packages
