#include "src/shell/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvix::launcher::shell {

bool acquire_instance_lock(const std::filesystem::path& path, bool no_follow) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0), 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // Deliberately never closed: the lock lasts until the process ends.
  return true;
}

}  // namespace orvix::launcher::shell
