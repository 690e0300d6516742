#include "src/library/stale_clients.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "orvix/engine/log.hpp"
#include "src/base/text.hpp"
#include "src/library/client_notices.hpp"

namespace orvix::launcher::library {

namespace {

namespace fs = std::filesystem;

// A "/proc" entry name as a process id: a signed 32-bit decimal, one leading sign allowed.
std::optional<pid_t> pid_of(std::string_view name) {
  if (!base::is_valid_utf8(name) || name.empty()) return std::nullopt;
  if (name.front() == '+') name.remove_prefix(1);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  if (value <= 0) return std::nullopt;  // no process has such an id; kill() would read it as a group
  return static_cast<pid_t>(value);
}

std::optional<std::string> link_target(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  if (ec) return std::nullopt;
  return target.string();
}

}  // namespace

StaleScanSettings StaleScanSettings::current() { return {"/proc", ::getpid(), ::geteuid()}; }

int stop_stale_game_clients(const fs::path& game_dir, std::string_view exe, const StaleScanSettings& settings) {
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(game_dir, ec);
  if (ec) return 0;
  const std::string wanted = (folder / exe).string();
  DIR* dir = ::opendir(settings.proc_root.c_str());
  if (!dir) return 0;
  int killed = 0;
  while (dirent* entry = ::readdir(dir)) {
    auto pid = pid_of(entry->d_name);
    if (!pid || *pid == settings.own_pid) continue;
    // The descriptor pins this process: if it ends and its id is reused while we look, the
    // signal goes nowhere instead of to the newcomer.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
    if (pidfd < 0) continue;
    const fs::path entry_dir = settings.proc_root / entry->d_name;
    struct stat info{};
    const bool ours = ::stat(entry_dir.c_str(), &info) == 0 && info.st_uid == settings.own_uid;
    auto target = ours ? link_target(entry_dir / "exe") : std::nullopt;
    if (target && *target == wanted && ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0) {
      ++killed;
      orvix::log::get(k_games_log_target)->info("Closed {} left running by a previous launcher", exe);
    }
    ::close(pidfd);
  }
  ::closedir(dir);
  return killed;
}

}  // namespace orvix::launcher::library
