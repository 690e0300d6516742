#include "src/base/folder_beneath.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace orvix::launcher::base {

namespace fs = std::filesystem;

namespace {

constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The system's own limit on links in one resolution.
constexpr int k_max_links = 40;

Expected<Fd, int> open_subfolder(int dir, const char* name) {
  int fd = ::openat(dir, name, k_folder_flags);
  if (fd < 0) return unexpected(errno);
  return Fd(fd);
}

Expected<Ok, int> remove_contents(int dir) {
  int listing_fd = ::dup(dir);
  if (listing_fd < 0) return unexpected(errno);
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    int e = errno;
    ::close(listing_fd);
    return unexpected(e);
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  for (const auto& name : names) {
    if (auto removed = remove_entry_at(dir, name); !removed) return removed;
  }
  return Ok{};
}

std::vector<std::string> plain_parts(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    if (!part.empty() && part != "." && part != "/") parts.push_back(part.string());
  }
  return parts;
}

Expected<Fd, int> walk_folders(int root, const fs::path& relative, bool create) {
  int here_fd = ::dup(root);
  if (here_fd < 0) return unexpected(errno);
  Fd here(here_fd);
  for (const auto& name : plain_parts(relative)) {
    auto next = open_subfolder(here.get(), name.c_str());
    if (create && !next && next.error() == ENOENT) {
      if (::mkdirat(here.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return unexpected(errno);
      next = open_subfolder(here.get(), name.c_str());
    }
    if (create && !next && (next.error() == ELOOP || next.error() == ENOTDIR)) {
      // A link or a file where a folder belongs, left by an earlier package: replaced, never followed.
      if (auto removed = remove_entry_at(here.get(), name); !removed) return unexpected(removed.error());
      if (::mkdirat(here.get(), name.c_str(), 0777) != 0) return unexpected(errno);
      next = open_subfolder(here.get(), name.c_str());
    }
    if (!next) return unexpected(next.error());
    here = std::move(*next);
  }
  return here;
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Expected<Fd, int> open_folder(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return unexpected(errno);
  return Fd(fd);
}

Expected<Ok, int> remove_entry_at(int dir, const std::string& name) {
  if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return Ok{};
  if (errno != EISDIR && errno != EPERM) return unexpected(errno);
  auto folder = open_subfolder(dir, name.c_str());
  if (!folder) return unexpected(folder.error());
  if (auto emptied = remove_contents(folder->get()); !emptied) return emptied;
  if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return unexpected(errno);
  return Ok{};
}

Expected<Fd, int> make_folders_beneath(int root, const fs::path& relative) {
  return walk_folders(root, relative, true);
}

Expected<Fd, int> find_folder_beneath(int root, const fs::path& relative) {
  return walk_folders(root, relative, false);
}

Expected<Fd, int> open_for_writing_at(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    if (auto removed = remove_entry_at(dir, name); !removed) return unexpected(removed.error());
  }
  // O_NONBLOCK: should a special file appear at the name meanwhile, opening it does not hang.
  int fd =
      ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return unexpected(errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(fd);
    return unexpected(e);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return Fd(fd);
}

bool leads_inside(int root, const fs::path& relative) {
  std::vector<std::string> at;  // the real folders walked through, from `root`
  auto parts = plain_parts(relative);
  std::deque<std::string> left(parts.begin(), parts.end());
  bool beyond_disk = false;  // past a part that does not exist: names alone from here
  int links = 0;
  while (!left.empty()) {
    std::string name = std::move(left.front());
    left.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    if (!beyond_disk) {
      fs::path here;
      for (const auto& part : at) here /= part;
      here /= name;
      struct stat st {};
      if (::fstatat(root, here.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        beyond_disk = true;
      } else if (S_ISLNK(st.st_mode)) {
        if (++links > k_max_links) return false;
        std::string target(4096, '\0');
        ssize_t n = ::readlinkat(root, here.c_str(), target.data(), target.size());
        if (n < 0) return false;
        target.resize(static_cast<std::size_t>(n));
        if (target.empty() || target.starts_with('/')) return false;
        auto inner = plain_parts(fs::path(target));
        left.insert(left.begin(), inner.begin(), inner.end());
        continue;
      }
    }
    at.push_back(std::move(name));
  }
  return true;
}

}  // namespace orvix::launcher::base
