// Running the real launcher in tests: a private X server, child processes with their own
// environment and captured output, and bounded waits. Owns no launcher behaviour.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvix::e2e {

namespace fs = std::filesystem;

/// The dist folder of this build: the executable and its run-time files.
fs::path dist_dir();

/// One Xvfb (and, on request, openbox) for the whole test program; stopped at exit.
class Display {
 public:
  /// The shared display, started on first use; its name such as ":93".
  static const std::string& name();
  /// The X server's process, started by name() if need be.
  static pid_t server_pid();
  /// Starts openbox on the shared display once; false when it is not installed or has not
  /// taken the screen within a minute.
  static bool ensure_window_manager();
  /// Has the shared display start without the X extension `extension` (Xvfb's "-extension"),
  /// as a remote or nested server may lack it. False when the display runs already with it.
  static bool leave_out_extension(const std::string& extension);
};

/// A child process with its own environment, its standard output and error in files.
class Process {
 public:
  /// Starts `program` with `args` (argv[0] = program) in an environment of exactly `env`.
  Process(const fs::path& program, std::vector<std::string> args, std::map<std::string, std::string> env,
          const fs::path& output_dir);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  /// The exit status when the process ended within `limit` (−1 for a signal); nothing otherwise.
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  /// Whether the process is still running.
  bool running();
  /// Ends the process (SIGTERM, then SIGKILL) and reaps it.
  void stop();
  std::string stdout_text() const;
  std::string stderr_text() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  fs::path out_, err_;
};

/// Polls `done` every 20 ms until it holds or `limit` passes; returns its last value.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

/// The base environment of a launcher run: PATH, HOME, XDG_DATA_HOME, DISPLAY and the settings
/// that keep tests light (software renderer, no session bus).
std::map<std::string, std::string> launcher_env(const fs::path& home, const fs::path& data);

/// Runs a shell command, returns its exit status and fills `output` with stdout and stderr.
int run_command(const std::string& command, std::string* output = nullptr);

/// The colours of the X window `window` (an id on the shared display) at `points`, from one
/// capture, as ImageMagick names them ("srgb(39,40,48)"); empty when the capture failed or the
/// window has gone.
std::vector<std::string> window_pixels(const std::string& window, const std::vector<std::pair<int, int>>& points);

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& text);

}  // namespace orvix::e2e
