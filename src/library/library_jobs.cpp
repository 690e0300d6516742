/*
 * Moves the library's slow work onto detached threads and reports back through the task queue.
 * Each starter copies what its job needs out of the world on the calling thread, then passes a
 * closure to spawn_worker, which counts it until its body returns. The threads do not touch the
 * world themselves; their results travel through the sender.
 */
#include "src/library/library_jobs.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "orvix/engine/log.hpp"
#include "src/library/client_notices.hpp"
#include "src/packages/manifest.hpp"

namespace orvix::launcher::library {

namespace {

std::atomic<int> g_running_workers{0};

// The fallback is static, so the returned reference stays valid after the call. The starters copy
// the part they need straight into their closure.
const LibraryJobSettings& settings_of(const engine::World& world) {
  static const LibraryJobSettings defaults;
  const auto* s = world.resource<LibraryJobSettings>();
  return s ? *s : defaults;
}

}  // namespace

void spawn_worker(std::function<void()> body) {
  // Counting before the thread exists means a reader cannot see zero while a worker is starting;
  // the catch block takes the count back if the start fails.
  g_running_workers.fetch_add(1);
  try {
    std::thread([body = std::move(body)] {
      // The body must not throw: an exception leaving a thread function ends the program through
      // std::terminate.
      body();
      g_running_workers.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    g_running_workers.fetch_sub(1);
    orvix::log::get(k_games_log_target)->critical("failed to spawn thread");
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

int running_library_workers() { return g_running_workers.load(); }

// A failure or a std::exception still produces a message. That matters because `checking` and
// `refreshing` are cleared when ManifestFetched is handled; without it the library would go on
// waiting and periodic refreshes would stay blocked.
void manifest_fetch_thread(std::string url, bool allow_http, packages::GameTaskSender sender,
                           net::HttpsClientOptions client) {
  // Nothing escapes a worker: a surprise becomes the fetch's failure.
  Expected<packages::ManifestData, packages::FailureText> result =
      unexpected(base::Error::plain("manifest fetch failed"));
  try {
    result = packages::fetch_manifest(url, allow_http, std::move(client));
  } catch (const std::exception& e) {
    result = unexpected(base::Error::plain(e.what()));
  }
  (void)sender.send(packages::ManifestFetched{std::move(result)});
}

void spawn_manifest_fetch(const shell::LauncherConfig& config, const packages::GameTasks& tasks,
                          const engine::World& world) {
  // The captures are copies because the thread can outlive this call and must not read the config
  // or the world. `mutable` lets the body move them onward.
  spawn_worker([url = config.manifest_url, allow = config.allow_http, sender = tasks.sender,
                client = settings_of(world).manifest_client]() mutable {
    manifest_fetch_thread(std::move(url), allow, std::move(sender), std::move(client));
  });
}

void spawn_install_thread(std::filesystem::path package, packages::Release release,
                          packages::GameTaskSender sender, const engine::World& world) {
  spawn_worker([job = packages::PackageInstallJob{std::move(sender), std::move(package), std::move(release)},
                settings = settings_of(world).install]() mutable {
    package_install_thread(std::move(job), std::move(settings));
  });
}

void spawn_download_thread(packages::Release release, bool allow_http, packages::GameTaskSender sender,
                           const engine::World& world) {
  spawn_worker([job = packages::PackageDownloadJob{std::move(sender), std::move(release), allow_http},
                settings = settings_of(world).download]() mutable {
    package_download_thread(std::move(job), std::move(settings));
  });
}

void spawn_launcher_update(packages::Release release, bool allow_http, packages::GameTaskSender sender,
                           const engine::World& world) {
  spawn_worker([job = packages::LauncherUpdateJob{std::move(sender), std::move(release), allow_http},
                settings = settings_of(world).self_update]() mutable {
    packages::launcher_update_thread(std::move(job), std::move(settings));
  });
}

// An inserted ClockSource takes precedence, so due times can follow a controlled clock instead of
// real time.
engine::Nanos monotonic_now(const engine::World& world) {
  if (const auto* source = world.resource<engine::ClockSource>(); source && source->clock)
    return source->clock->now();
  return engine::RealClock{}.now();
}

}  // namespace orvix::launcher::library
