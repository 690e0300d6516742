// Preloaded into a program under test (LD_PRELOAD), this library records the file-system calls
// that decide what survives a power loss, in the order they succeed: files created, fsync,
// fdatasync, syncfs, renames and removals, one line each with the full paths ("fsync /a/b",
// "rename /a/x /a/y") appended to the file named by ORVIX_CALL_LOG, each followed by " (pid N)"
// when ORVIX_CALL_LOG_PIDS is set. It only watches: every call goes on to the C library's own
// function, whose result it returns unchanged; except that with ORVIX_REFUSE_EXCHANGE set, an
// exchange of two names (renameat2 with RENAME_EXCHANGE) fails with EINVAL, as on a file system
// that cannot exchange.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

std::string fd_path(int fd) {
  char link[64], target[PATH_MAX];
  if (fd == AT_FDCWD) return ::getcwd(target, sizeof target) ? target : "?";
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n < 0 ? "?" : std::string(target, static_cast<std::size_t>(n));
}

std::string at_path(int dir, const char* name) {
  if (name[0] == '/') return name;
  return fd_path(dir) + "/" + name;
}

// Appends one line; errno is kept, since the caller looks at it after the recorded call.
void record(const std::string& line) {
  const int saved = errno;
  if (const char* log = ::getenv("ORVIX_CALL_LOG")) {
    int fd = static_cast<int>(
        ::syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd >= 0) {
      std::string text = line;
      if (::getenv("ORVIX_CALL_LOG_PIDS")) text += " (pid " + std::to_string(::getpid()) + ")";
      text += "\n";
      (void)!::write(fd, text.data(), text.size());
      ::close(fd);
    }
  }
  errno = saved;
}

int opened(int fd, int flags, const std::string& path) {
  if (fd >= 0 && (flags & O_CREAT)) record("create " + path);
  return fd;
}

}  // namespace

// The open calls take their mode only when they may create the file.
#define ORVIX_MODE_FROM_ARGUMENTS(flags) \
  mode_t mode = 0;                       \
  if ((flags) & (O_CREAT | O_TMPFILE)) { \
    va_list args;                        \
    va_start(args, flags);               \
    mode = va_arg(args, mode_t);         \
    va_end(args);                        \
  }
#define ORVIX_RECORDED_OPEN(name)                                                                \
  int name(const char* path, int flags, ...) {                                                   \
    ORVIX_MODE_FROM_ARGUMENTS(flags)                                                             \
    std::string where = at_path(AT_FDCWD, path);                                                 \
    return opened(next<int (*)(const char*, int, ...)>(#name)(path, flags, mode), flags, where); \
  }
#define ORVIX_RECORDED_OPENAT(name)                                                                        \
  int name(int dir, const char* path, int flags, ...) {                                                    \
    ORVIX_MODE_FROM_ARGUMENTS(flags)                                                                       \
    std::string where = at_path(dir, path);                                                                \
    return opened(next<int (*)(int, const char*, int, ...)>(#name)(dir, path, flags, mode), flags, where); \
  }

extern "C" {

ORVIX_RECORDED_OPEN(open)
ORVIX_RECORDED_OPEN(open64)
ORVIX_RECORDED_OPENAT(openat)
ORVIX_RECORDED_OPENAT(openat64)

int fsync(int fd) {
  int r = next<int (*)(int)>("fsync")(fd);
  if (r == 0) record("fsync " + fd_path(fd));
  return r;
}
int fdatasync(int fd) {
  int r = next<int (*)(int)>("fdatasync")(fd);
  if (r == 0) record("fsync " + fd_path(fd));
  return r;
}
int syncfs(int fd) {
  int r = next<int (*)(int)>("syncfs")(fd);
  if (r == 0) record("syncfs " + fd_path(fd));
  return r;
}

int rename(const char* from, const char* to) {
  std::string line = "rename " + at_path(AT_FDCWD, from) + " " + at_path(AT_FDCWD, to);
  int r = next<int (*)(const char*, const char*)>("rename")(from, to);
  if (r == 0) record(line);
  return r;
}
int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  std::string line = "rename " + at_path(from_dir, from) + " " + at_path(to_dir, to);
  int r = next<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
  if (r == 0) record(line);
  return r;
}
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if ((flags & RENAME_EXCHANGE) && ::getenv("ORVIX_REFUSE_EXCHANGE")) {
    errno = EINVAL;
    return -1;
  }
  std::string line = "rename " + at_path(from_dir, from) + " " + at_path(to_dir, to);
  int r = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from_dir, from, to_dir, to,
                                                                                   flags);
  if (r == 0) record(line);
  return r;
}

int unlink(const char* path) {
  std::string line = "remove " + at_path(AT_FDCWD, path);
  int r = next<int (*)(const char*)>("unlink")(path);
  if (r == 0) record(line);
  return r;
}
int unlinkat(int dir, const char* path, int flags) {
  std::string line = "remove " + at_path(dir, path);
  int r = next<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
  if (r == 0) record(line);
  return r;
}
int remove(const char* path) {
  std::string line = "remove " + at_path(AT_FDCWD, path);
  int r = next<int (*)(const char*)>("remove")(path);
  if (r == 0) record(line);
  return r;
}

}  // extern "C"
