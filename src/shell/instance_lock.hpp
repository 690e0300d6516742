// The single-instance lock: an advisory lock on "orvix-launcher.lock" that the running launcher
// holds for its whole life. Does not decide what a refused start does.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvix::launcher::shell {

/// The single-instance lock's file name in the lock-file folder.
inline constexpr std::string_view k_instance_lock_name = "orvix-launcher.lock";

/// Opens (creating with mode 0600, never truncating) and locks `path` exclusively without
/// waiting; the descriptor stays open and locked until the process ends. False when the file
/// cannot be opened or another process holds the lock. With `no_follow` a symbolic link at
/// `path` is refused. The parent folder is created first; that failure alone is ignored.
bool acquire_instance_lock(const std::filesystem::path& path, bool no_follow);

}  // namespace orvix::launcher::shell
