// The messages the library's worker threads send and the queue that carries them.
// Owns the message vocabulary and the queue; does not decide what the library does with them.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "orvix/expected.hpp"
#include "src/base/result.hpp"
#include "src/packages/game_id.hpp"
#include "src/packages/installed_info.hpp"
#include "src/packages/release.hpp"

namespace orvix::launcher::packages {

/// A failure as the worker reports it: the message and its arguments, translated where it is
/// shown (a text from no message travels as `base::Error::plain`).
using FailureText = base::Error;

/// The manifest fetch ended: the usable releases, or the localised failure.
struct ManifestFetched {
  Expected<ManifestData, FailureText> result;
};
/// Bytes of a package download arrived; progress is 0.0 to 1.0.
struct DownloadProgress {
  GameId game;
  float progress;
};
/// A package download ended: the path of the verified package, or the failure.
struct DownloadFinished {
  GameId game;
  Expected<std::filesystem::path, FailureText> result;
};
/// An installation ended: the new record, or the failure.
struct InstallFinished {
  GameId game;
  Expected<InstalledInfo, FailureText> result;
};
/// The game server's maintenance flag, as last reported.
struct ServerStatus {
  GameId game;
  bool maintenance;
};
/// Bytes of the launcher's own update arrived; progress is 0.0 to 1.0.
struct LauncherUpdateProgress {
  float progress;
};
/// The launcher's self-update ended: staged and handed to the swap script, or the failure.
struct LauncherUpdateFinished {
  Expected<Ok, FailureText> result;
};

/// One message on the library's queue, in the declaration order the library relies on.
using GameTask = std::variant<ManifestFetched, DownloadProgress, DownloadFinished, InstallFinished,
                              ServerStatus, LauncherUpdateProgress, LauncherUpdateFinished>;

namespace detail {
/// The shared state of one unbounded first-in first-out queue.
struct TaskChannel {
  std::mutex mutex;
  std::deque<GameTask> items;
  /// Set when the receiving end is gone: sends are then dropped.
  bool receiver_gone = false;
};
}  // namespace detail

/// The sending end; cheap to copy, one copy per worker thread.
class GameTaskSender {
 public:
  explicit GameTaskSender(std::shared_ptr<detail::TaskChannel> channel) : channel_(std::move(channel)) {}
  /// Queues a message; false (and the message dropped) when the receiver is gone.
  bool send(GameTask task) const {
    std::lock_guard lock(channel_->mutex);
    if (channel_->receiver_gone) return false;
    channel_->items.push_back(std::move(task));
    return true;
  }

 private:
  std::shared_ptr<detail::TaskChannel> channel_;
};

/// The receiving end; only the library's poll system takes it.
class GameTaskReceiver {
 public:
  explicit GameTaskReceiver(std::shared_ptr<detail::TaskChannel> channel) : channel_(std::move(channel)) {}
  GameTaskReceiver(GameTaskReceiver&&) noexcept = default;
  GameTaskReceiver& operator=(GameTaskReceiver&&) noexcept = default;
  GameTaskReceiver(const GameTaskReceiver&) = delete;
  GameTaskReceiver& operator=(const GameTaskReceiver&) = delete;
  ~GameTaskReceiver() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    channel_->receiver_gone = true;
    channel_->items.clear();
  }
  /// The oldest queued message, or nothing when the queue is empty.
  std::optional<GameTask> try_recv() {
    std::lock_guard lock(channel_->mutex);
    if (channel_->items.empty()) return std::nullopt;
    GameTask task = std::move(channel_->items.front());
    channel_->items.pop_front();
    return task;
  }

 private:
  std::shared_ptr<detail::TaskChannel> channel_;
};

/// The receiving end behind its lock, so that only one system drains it at a time.
struct LockedTaskReceiver {
  explicit LockedTaskReceiver(GameTaskReceiver r) : receiver(std::move(r)) {}
  std::mutex mutex;
  GameTaskReceiver receiver;
};

/// The library's queue (resource): the resource keeps one sender, so the queue never closes
/// while the application runs. Movable, as resources must be.
struct GameTasks {
  GameTasks() : GameTasks(std::make_shared<detail::TaskChannel>()) {}
  GameTaskSender sender;
  std::unique_ptr<LockedTaskReceiver> receiver;

  /// Takes the oldest message under the receiver's lock, or nothing when none is queued.
  std::optional<GameTask> try_recv() {
    std::lock_guard lock(receiver->mutex);
    return receiver->receiver.try_recv();
  }

 private:
  explicit GameTasks(std::shared_ptr<detail::TaskChannel> channel)
      : sender(channel), receiver(std::make_unique<LockedTaskReceiver>(GameTaskReceiver(channel))) {}
};

}  // namespace orvix::launcher::packages
