/*
 * Hashes a stream on a worker thread: update copies chunks into a queue, run takes them in arrival
 * order, and finish closes the queue, joins the worker and reads the digest. One mutex guards the
 * queue, spare buffers and closed flag. The hash state has no lock: a running worker alone touches
 * it, and finish reads it only after the join.
 */
#include "src/packages/background_sha256.hpp"

#include <system_error>

#include "orvix/engine/log.hpp"

namespace orvix::launcher::packages {

namespace {
constexpr std::size_t k_max_queued = 64;
constexpr std::string_view k_log_target = "orvix_launcher::games::download";
}  // namespace

BackgroundSha256::BackgroundSha256() {
  // Started in the HTTPS library's header callback, where nothing may be thrown: a process at
  // its thread limit takes the digest on the receiving thread instead, slower but the same.
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    orvix::log::get(k_log_target)
        ->warn("Could not start the thread that takes the package's digest ({}); it is taken as the package arrives",
               error.what());
  }
}

BackgroundSha256::~BackgroundSha256() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundSha256::update(std::span<const unsigned char> bytes) {
  if (!thread_.joinable()) return sha_.update(bytes);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < k_max_queued; });
  std::vector<unsigned char> chunk;
  // Reusing a hashed chunk's buffer keeps its capacity and can save an allocation.
  if (!spare_.empty()) {
    chunk = std::move(spare_.back());
    spare_.pop_back();
  }
  chunk.assign(bytes.begin(), bytes.end());
  queue_.push_back(std::move(chunk));
  changed_.notify_all();
}

void BackgroundSha256::run() {
  for (;;) {
    std::vector<unsigned char> chunk;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      // Tests the queue, not closed_: closing with three chunks waiting still hashes all three
      // before the worker ends.
      if (queue_.empty()) return;
      chunk = std::move(queue_.front());
      queue_.pop_front();
      changed_.notify_all();
    }
    // Hashed outside the lock, so update can queue more meanwhile.
    sha_.update(chunk);
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(chunk));
  }
}

Digest BackgroundSha256::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return sha_.finish();
}

}  // namespace orvix::launcher::packages
