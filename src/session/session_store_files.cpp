#include "src/session/session_store_files.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "src/base/text.hpp"

namespace orvix::launcher::session::secure_file {

namespace {

namespace fs = std::filesystem;

std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string_view(v);
}

// Closes a descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
  }
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

SystemError last_error() { return {errno}; }

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int fchmod_retrying(int fd, mode_t mode) {
  int r = 0;
  do {
    r = ::fchmod(fd, mode);
  } while (r != 0 && errno == EINTR);
  return r;
}

// Writes zeros over the first `length` bytes through an open descriptor, in place.
void zero_through(int fd, off_t length) {
  static const std::array<char, 4096> zeros{};
  off_t at = 0;
  while (at < length) {
    auto chunk = static_cast<std::size_t>(std::min<off_t>(length - at, static_cast<off_t>(zeros.size())));
    ssize_t n = ::pwrite(fd, zeros.data(), chunk, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    at += n;
  }
  ::fsync(fd);
}

// Zeros a regular file through `fd` when it has no more than `max_links` names: a file with a
// name beyond the one we are dropping is someone else's too (a hard link planted at our name),
// and its bytes are not ours to destroy.
void zero_regular_file(int fd, nlink_t max_links) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink <= max_links) zero_through(fd, st.st_size);
}

fs::path temporary_sibling(const fs::path& path) {
  std::array<unsigned char, 8> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    // Exclusive creation still protects us; the name only has to be unlikely to exist.
    auto pid = static_cast<unsigned>(::getpid());
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<unsigned char>(pid >> (i % 4 * 8));
  }
  std::string name = "." + path.filename().string() + ".tmp-";
  for (unsigned char b : random) name += fmt::format("{:02x}", b);
  return path.parent_path() / name;
}

// A session or slot file holds one small record; the game writes the slots, and anything that
// stands there is read into memory on the main thread.
constexpr std::size_t k_own_file_limit = 1 << 20;

// Reads an open file to its end into a zeroing buffer sized from its `st`; a file over `limit`
// bytes fails with EFBIG before it fills memory.
Expected<orvix::SecretString, SystemError> read_open_file(int fd, const struct stat& st, std::size_t limit) {
  if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > limit)
    return unexpected(SystemError{EFBIG});
  // Read straight into the zeroing buffer, sized up front so that it does not have to grow.
  orvix::SecretString text;
  std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256;
  text.resize(capacity);
  std::size_t used = 0;
  while (true) {
    if (used > limit) return unexpected(SystemError{EFBIG});
    if (used == text.size()) text.resize(std::min(text.size() * 2, limit + 1));
    ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(last_error());
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  if (!base::is_valid_utf8(text.view())) return unexpected(SystemError{EILSEQ});
  return text;
}

}  // namespace

std::string SystemError::message() const { return std::system_category().message(code); }

std::optional<fs::path> home_dir() {
  if (auto h = env("HOME"); h && !h->empty()) return fs::path(*h);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<fs::path> config_dir() {
  if (auto x = env("XDG_CONFIG_HOME"); x && x->starts_with('/')) return fs::path(*x);
  if (auto h = home_dir()) return *h / ".config";
  return std::nullopt;
}

std::optional<fs::path> data_dir() {
  if (auto x = env("XDG_DATA_HOME"); x && x->starts_with('/')) return fs::path(*x);
  if (auto h = home_dir()) return *h / ".local" / "share";
  return std::nullopt;
}

Expected<orvix::SecretString, SystemError> read_own_file(const fs::path& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it changes nothing for a regular file.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return unexpected(last_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return unexpected(SystemError{EISDIR});
  if (!S_ISREG(st.st_mode)) return unexpected(SystemError{EINVAL});
  return read_open_file(fd.get(), st, k_own_file_limit);
}

bool holds_special_entry(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

Expected<Ok, SystemError> replace(const fs::path& path, std::string_view bytes) {
  fs::path temp;
  Fd fd;
  for (int attempt = 0; attempt < 8 && !fd.valid(); ++attempt) {
    temp = temporary_sibling(path);
    fd = Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid() && errno != EEXIST) return unexpected(last_error());
  }
  if (!fd.valid()) return unexpected(last_error());

  auto abandon = [&](SystemError error) -> Expected<Ok, SystemError> {
    zero_regular_file(fd.get(), 1);
    fd.reset();
    ::unlink(temp.c_str());
    return unexpected(error);
  };
  // The umask can only narrow the creation mode, but an explicit mode says what we mean.
  if (fchmod_retrying(fd.get(), 0600) != 0) return abandon(last_error());
  if (!write_all(fd.get(), bytes.data(), bytes.size())) return abandon(last_error());
  if (::fsync(fd.get()) != 0) return abandon(last_error());

  // Held across the rename so that the old blocks can still be reached and wiped afterwards.
  Fd old(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    SystemError error = last_error();
    old.reset();
    return abandon(error);
  }
  fd.reset();
  // Renamed over, the previous file has no name left unless another one leads to it.
  if (old.valid()) zero_regular_file(old.get(), 0);
  old.reset();
  Fd dir(::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return Ok{};
}

WipeResult wipe(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {WipeOutcome::absent, last_error()};
  // Only a regular file is overwritten: a link is removed without touching what it points to,
  // and a FIFO, socket or device is never opened. O_NOFOLLOW and the descriptor's own type keep
  // that true when the entry is swapped between the lstat and the open.
  if (S_ISREG(st.st_mode)) {
    // Opened without O_TRUNC: truncating first would free the blocks that hold the secret.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.valid()) zero_regular_file(fd.get(), 1);
  }
  if (::unlink(path.c_str()) != 0) return {WipeOutcome::remove_failed, last_error()};
  return {WipeOutcome::removed, {}};
}

bool create_empty(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.valid()) return true;
  struct stat st {};
  return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Expected<Ok, SystemError> create_dirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return unexpected(SystemError{ec.value()});
  return Ok{};
}

}  // namespace orvix::launcher::session::secure_file
