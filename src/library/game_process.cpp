/*
 * Starts child processes with posix_spawn and follows them to their end. spawn_game_client turns a
 * LaunchSpec into a GameProcess, and the environment functions supply the entries for that spec.
 * toolchain_target_libdir uses the same SpawnSetup for the compiler, reads its output through a
 * pipe and collects it with a GameProcess. A handle is either uncollected, when its pid may be
 * waited for and signalled, or collected, when reaped_ keeps both calls away from a pid the system
 * may have reused.
 */
#include "src/library/game_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "src/base/text.hpp"
#include "src/library/game_client_contract.hpp"

extern char** environ;

namespace orvix::launcher::library {

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// Called through syscall, which returns -1 where the kernel lacks it; kill_and_reap then falls
// back to the pid.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // Null for a signal without an abbreviation, such as a real-time one; the text is then the
    // number alone.
    const char* abbrev = ::sigabbrev_np(sig);
    return "signal " + std::to_string(sig) + (abbrev ? " (SIG" + std::string(abbrev) + ")" : "");
  }
  return "status " + std::to_string(status);
}

// Both ends of a start: the attributes that give the child a clean signal state and the
// descriptor actions, released together.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t all;
    // The set names the signals to be reset to their defaults. SIGKILL and SIGSTOP are taken out
    // because their dispositions cannot be changed.
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // glibc keeps its internal signals (32 up to SIGRTMIN) out of sigaddset, and posix_spawn
    // hands them to the child ignored when this process handles them; an ignored disposition
    // survives exec. Their bits set directly give the child defaults there too.
    constexpr int k_bits = 8 * sizeof all.__val[0];
    // Signal n is bit n - 1 of the set: with 64-bit words, signal 33 is bit 32 of word 0.
    for (int sig = 32; sig < SIGRTMIN; ++sig) all.__val[(sig - 1) / k_bits] |= 1UL << ((sig - 1) % k_bits);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags posix_spawn ignores the mask and the default set stored above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Builds the null-terminated array that exec expects. The pointers lead into the strings of texts,
// so that vector must outlive the spawn call and stay unchanged until then.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// The "=" must follow directly: "PATH" matches "PATH=" and "PATH=/bin" but not "PATHEXT=x".
bool names(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

}  // namespace

// The source is left with -1, so the descriptor is closed by one handle only.
GameProcess::GameProcess(GameProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(std::exchange(other.pidfd_, -1)), reaped_(other.reaped_) {}

GameProcess& GameProcess::operator=(GameProcess&& other) noexcept {
  if (this != &other) {
    close_pidfd();
    pid_ = other.pid_;
    pidfd_ = std::exchange(other.pidfd_, -1);
    reaped_ = other.reaped_;
  }
  return *this;
}

GameProcess::~GameProcess() { close_pidfd(); }

void GameProcess::close_pidfd() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
}

Expected<std::optional<std::string>, std::string> GameProcess::try_wait() {
  // Waiting again after collection would fail, or hit a later child that got the same pid.
  if (reaped_) return std::optional<std::string>(std::string("already collected"));
  int status = 0;
  pid_t r = 0;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    // ECHILD means there is nothing left to collect, so later calls must not wait or signal. After
    // another error the handle stays uncollected and kill_and_reap still acts.
    reaped_ = errno == ECHILD;
    return unexpected(errno_text(errno));
  }
  if (r == 0) return std::optional<std::string>();
  reaped_ = true;
  return std::optional<std::string>(exit_text(status));
}

void GameProcess::kill_and_reap() {
  // Once collected, the pid may belong to an unrelated process, which must not receive the signal.
  if (reaped_) return;
  if (pidfd_ >= 0) {
    (void)::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
  } else {
    (void)::kill(pid_, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  close_pidfd();
}

Expected<GameProcess, std::string> spawn_game_client(const LaunchSpec& spec) {
  SpawnSetup setup;
  // The program is executed after this folder change, so a relative program path is resolved
  // against work_dir.
  posix_spawn_file_actions_addchdir_np(&setup.actions, spec.work_dir.c_str());
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  std::string program = spec.program.string();
  std::vector<std::string> argv_text{program};
  std::vector<std::string> env_text = spec.environment;
  auto argv = pointers(argv_text);
  auto envp = pointers(env_text);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  // posix_spawn returns its error number; errno is not the place to look.
  if (rc != 0) return unexpected(errno_text(rc));
  return GameProcess(pid, open_pidfd(pid));
}

std::vector<std::string> current_environment() {
  std::vector<std::string> out;
  // environ itself can be null, for instance after clearenv.
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

std::optional<std::string> environment_value(std::span<const std::string> env, std::string_view name) {
  for (const auto& entry : env)
    if (names(entry, name)) return entry.substr(name.size() + 1);
  return std::nullopt;
}

std::vector<std::string> client_environment(std::span<const std::string> launcher_env,
                                            const std::filesystem::path& asset_root,
                                            const std::optional<std::string>& path) {
  std::vector<std::string> out;
  for (const auto& entry : launcher_env) {
    // Old values are dropped, not just followed by new ones, because a lookup such as
    // environment_value takes the first match.
    if (names(entry, k_asset_root_variable) || names(entry, k_manifest_dir_variable)) continue;
    if (path && names(entry, "PATH")) continue;
    out.push_back(entry);
  }
  out.push_back(std::string(k_asset_root_variable) + "=" + asset_root.string());
  if (path) out.push_back("PATH=" + *path);
  return out;
}

// For the program "/w/debug/app", no library folder and the launcher path "/bin::/opt", the result
// is "/w/debug/deps:/w/debug:/bin::/opt".
std::optional<std::string> dev_client_path(const std::filesystem::path& program,
                                           const std::optional<std::string>& toolchain_libdir,
                                           const std::optional<std::string>& launcher_path) {
  if (!program.has_parent_path()) return std::nullopt;
  const std::filesystem::path folder = program.parent_path();
  std::vector<std::string> list{(folder / "deps").string(), folder.string()};
  if (toolchain_libdir) list.push_back(*toolchain_libdir);
  if (launcher_path) {
    std::string_view rest = *launcher_path;
    while (true) {
      auto colon = rest.find(':');
      // Without a further colon this takes the whole rest, so the last entry is added before the
      // loop ends. An empty launcher path adds one empty entry.
      list.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // An entry of the launcher's own list cannot hold ":", but a folder name can.
    if (list[i].find(':') != std::string::npos) return std::nullopt;
    if (i > 0) joined += ':';
    joined += list[i];
  }
  return joined;
}

std::optional<std::string> toolchain_target_libdir() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 does not inherit close-on-exec and so survives into the compiler.
  posix_spawn_file_actions_adddup2(&setup.actions, out[1], 1);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  std::vector<std::string> argv_text{std::string(k_dev_toolchain_compiler), std::string(k_dev_toolchain_libdir_query)};
  auto argv = pointers(argv_text);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv_text[0].c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  // A toolchain that never answers must not hold the launch: a few seconds, then it is dropped.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string text;
  char buffer[4096];
  // Reading ends at end of file, which needs every write end closed, including the parent's copy
  // above. The cap is tested before each read, so the text can exceed 64 KiB by less than one
  // buffer.
  while (text.size() < 64 * 1024) {
    // Computed anew on each round, so interruptions and small pieces of output do not extend the
    // deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  // The read end is already closed, so a child still writing gets SIGPIPE, at its default here,
  // instead of blocking on a full pipe.
  GameProcess child(pid);
  bool success = false;
  while (true) {
    auto ended = child.try_wait();
    if (!ended) break;
    if (*ended) {
      // Depends on the exact wording of exit_text; change the two together.
      success = **ended == "exit code 0";
      break;
    }
    // Tested after try_wait, so a child that has ended by the deadline still counts.
    if (std::chrono::steady_clock::now() >= deadline) {
      child.kill_and_reap();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!success) return std::nullopt;
  std::string trimmed(base::trim_white_space(text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace orvix::launcher::library
