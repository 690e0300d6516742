/*
 * Tests for a running client by trying to take its lock without waiting: a refusal because of
 * another holder means yes, and a granted lock is dropped again.
 */
#include "src/library/game_client_probe.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "src/shell/paths.hpp"
#include "src/packages/game_id.hpp"

namespace orvix::launcher::library {

std::filesystem::path game_client_lock_path() {
  return shell::lock_file_path(std::string(packages::game_client_name(packages::GameId::Vantorel)) + ".lock");
}

bool game_client_running() { return game_client_running(game_client_lock_path()); }

bool game_client_running(const std::filesystem::path& lock_file) {
  // Non-blocking open: a FIFO put in the file's place must not hold up a frame.
  int fd = ::open(lock_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool held_elsewhere = false;
  // flock conflicts are per open file, so this fresh open collides even with a lock taken through
  // another descriptor.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
  } else {
    // errno is read before close, which could overwrite it.
    held_elsewhere = errno == EWOULDBLOCK;
  }
  ::close(fd);
  return held_elsewhere;
}

}  // namespace orvix::launcher::library
