// Whether a game client runs on this computer, told by the lock the client holds on its lock
// file. Owns the probe only; the launcher never creates, writes or holds that lock, and the
// refusals that follow a positive answer belong to the callers.
#pragma once

#include <filesystem>

namespace orvix::launcher::library {

/// The game client's lock file: "vantorel-client.lock" in the launcher's lock folder.
[[nodiscard]] std::filesystem::path game_client_lock_path();

/// True when another process holds the exclusive lock on the game client's lock file. A missing
/// file or folder, a file that cannot be opened, and every lock error other than "held
/// elsewhere" count as no client. Never creates the file; a lock it obtains is released at once.
/// A short blocking file operation, meant for the main thread.
[[nodiscard]] bool game_client_running();

/// The same probe on another lock file, for tests.
[[nodiscard]] bool game_client_running(const std::filesystem::path& lock_file);

}  // namespace orvix::launcher::library
