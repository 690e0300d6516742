// SHA-256 computed on a thread of its own while the caller keeps receiving, so that hashing a
// large package overlaps the transfer instead of adding to it. Owns its copies of the chunks.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "src/packages/digest.hpp"

namespace orvix::launcher::packages {

/// Feeds chunks to a hashing thread through a bounded queue (about 4 MiB in flight).
class BackgroundSha256 {
 public:
  /// When the thread cannot start: a WARN, no exception, and `update` hashes on the caller's thread.
  BackgroundSha256();
  ~BackgroundSha256();
  BackgroundSha256(const BackgroundSha256&) = delete;
  BackgroundSha256& operator=(const BackgroundSha256&) = delete;

  /// Queues a copy of `bytes`; blocks while the queue is full.
  void update(std::span<const unsigned char> bytes);
  /// Waits for every queued chunk and gives the digest; call once.
  Digest finish();

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<unsigned char>> queue_;
  std::vector<std::vector<unsigned char>> spare_;
  bool closed_ = false;
  Sha256 sha_;
  std::thread thread_;
};

}  // namespace orvix::launcher::packages
