// Getting the launcher out of the way when the game client is started by something else: the
// names a process watcher looks for and the reaction to its reports. This platform has no
// watcher, so no report ever arrives and the window is never hidden by it.
// Owns the shared report slots and the two systems; does not find processes itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "orvix/engine/ecs/app.hpp"

namespace orvix::launcher::library {

struct GameLibrary;

/// The watch's state (resource). The two shared slots are reference-counted so that a watcher
/// thread could hold them beside the resource.
struct ExternalGameWatch {
  struct Names {
    std::mutex mutex;
    /// Lower-case process names of the game client.
    std::vector<std::string> names;
  };
  struct Report {
    std::mutex mutex;
    /// The latest report: the ids of every matching client process seen at that moment.
    std::optional<std::vector<std::uint32_t>> pids;
  };
  std::shared_ptr<Names> watched_names = std::make_shared<Names>();
  std::shared_ptr<Report> detected_pids = std::make_shared<Report>();
  /// The ids of the previous report.
  std::unordered_set<std::uint32_t> handled_pids;
  /// Set once the first report was taken; only later ones can hide the window.
  bool primed = false;
};

/// The client's process names for the library's current state: "vantorel-client", then the
/// installed executable's name, lower-cased, without repeats.
std::vector<std::string> watched_client_names(const GameLibrary& library);

/// Start-up hook of a process watcher; there is none on this platform.
void start_external_watch(engine::SystemContext& ctx);
/// Publishes the names to look for, in frames where the library changed.
void sync_watched_names(engine::SystemContext& ctx);
/// Takes a report and sends `HideToTray` for a client the launcher did not start.
void hide_on_external_launch(engine::SystemContext& ctx);

}  // namespace orvix::launcher::library
