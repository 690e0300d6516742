// The game client as a child process: its start (environment, working folder, nothing but the
// standard descriptors passed on, clean signal state), the handle the library keeps, polling it
// without waiting and killing it. Owns the process plumbing; does not decide when to launch or
// what to do once the client has ended (the library's systems do).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvix/expected.hpp"

namespace orvix::launcher::library {

/// A started game client: its process id and, where the kernel gives one, its process file
/// descriptor (closed with the handle). Move-only. Dropping it neither kills nor reaps.
class GameProcess {
 public:
  /// Takes over `pidfd` (-1 for none) of the child `pid`.
  explicit GameProcess(pid_t pid, int pidfd = -1) : pid_(pid), pidfd_(pidfd) {}
  GameProcess(GameProcess&& other) noexcept;
  GameProcess& operator=(GameProcess&& other) noexcept;
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;
  ~GameProcess();

  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] bool has_pidfd() const { return pidfd_ >= 0; }
  /// Gives up the process file descriptor without closing it (-1 when there is none), so that
  /// a plain record can keep it.
  int release_pidfd() { return std::exchange(pidfd_, -1); }

  /// Asks, without waiting, whether the child has ended: nothing while it runs, its exit as text
  /// ("exit code 3", "signal 9 (SIGKILL)") once it has been collected. Error: the system's text;
  /// the child then counts as ended. Only this child is ever collected.
  Expected<std::optional<std::string>, std::string> try_wait();

  /// SIGKILL (through the pidfd, else by pid) unless the exit was already collected, then a
  /// blocking wait, which is immediate after SIGKILL. Every failure is ignored.
  void kill_and_reap();

  /// Handles compare by process: the library's change detection needs equality.
  friend bool operator==(const GameProcess& a, const GameProcess& b) { return a.pid_ == b.pid_; }

 private:
  void close_pidfd();
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
};

/// What a start needs.
struct LaunchSpec {
  /// The executable, started without arguments.
  std::filesystem::path program;
  /// The working folder, also the asset root.
  std::filesystem::path work_dir;
  /// The complete environment ("NAME=value" entries).
  std::vector<std::string> environment;
};

/// Starts the client: working folder, explicit environment, only descriptors 0-2 passed on
/// (whatever a library left without close-on-exec: an inherited instance lock would stop the
/// next launcher), an empty signal mask and default dispositions (an ignored SIGPIPE would
/// survive exec). Error: the system's text of the failed start (missing program, not
/// executable, missing folder), as `posix_spawn` reports it.
Expected<GameProcess, std::string> spawn_game_client(const LaunchSpec& spec);

/// The launcher's own environment as entries.
std::vector<std::string> current_environment();

/// `launcher_env` with the asset-root variable set to `asset_root`, the build tool's manifest
/// folder removed and, when given, "PATH" replaced by `path`. Order kept; new entries last.
std::vector<std::string> client_environment(std::span<const std::string> launcher_env,
                                            const std::filesystem::path& asset_root,
                                            const std::optional<std::string>& path);

/// A development build's "PATH": the program's "deps" folder, its folder, the toolchain's
/// library folder when known, then every entry of `launcher_path` (split at ":", empty entries
/// kept). Nothing (the launcher's "PATH" stays) when the program has no parent folder or any
/// folder of the list contains ":".
std::optional<std::string> dev_client_path(const std::filesystem::path& program,
                                           const std::optional<std::string>& toolchain_libdir,
                                           const std::optional<std::string>& launcher_path);

/// Runs the development toolchain's query once (at most a few seconds) and gives its trimmed
/// output; nothing when it cannot run, fails or prints nothing.
std::optional<std::string> toolchain_target_libdir();

/// The value of a variable in `env`, if set.
std::optional<std::string> environment_value(std::span<const std::string> env, std::string_view name);

}  // namespace orvix::launcher::library
