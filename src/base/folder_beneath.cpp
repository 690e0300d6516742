#include "src/base/folder_beneath.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvix::launcher::base {

namespace fs = std::filesystem;

namespace {

constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The system's own limit on links in one resolution.
constexpr int k_max_links = 40;
// The system's own limit on a link's text, its terminating NUL included.
constexpr std::size_t k_link_text_max = 4096;

Expected<Fd, int> open_subfolder(int dir, const char* name) {
  int fd = ::openat(dir, name, k_folder_flags);
  if (fd < 0) return unexpected(errno);
  return Fd(fd);
}

// Every name in the folder `dir` but "." and "..", in name order, with its type as the listing
// gives it (DT_UNKNOWN where the file system does not say).
Expected<std::vector<std::pair<std::string, unsigned char>>, int> list_folder(int dir) {
  int listing_fd = ::openat(dir, ".", k_folder_flags);
  if (listing_fd < 0) return unexpected(errno);
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    int e = errno;
    ::close(listing_fd);
    return unexpected(e);
  }
  std::vector<std::pair<std::string, unsigned char>> names;
  errno = 0;
  while (dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name, entry->d_type);
    errno = 0;
  }
  int e = errno;
  ::closedir(listing);
  if (e != 0) return unexpected(e);
  std::sort(names.begin(), names.end());
  return names;
}

// What `walk_below` does with an entry once its visitor has seen it.
enum class Visit { Done, Enter };

// Sees one entry: the folder's descriptor, the names leading to that folder from the walk's start,
// the entry's name and its listed type.
using EntryVisitor = std::function<Expected<Visit, int>(int folder, const std::vector<std::string>& at,
                                                        const std::string& name, unsigned char type)>;
// Called from the parent once every entry of an entered folder has been seen.
using FolderLeft = std::function<Expected<Ok, int>(int parent, const std::string& name)>;
// Told of a folder to enter that cannot be opened or listed (the names leading to its parent, its
// name, the error); true passes it over, false ends the walk with the error.
using FolderUnreadable = std::function<bool(const std::vector<std::string>& at, const std::string& name, int error)>;

// Depth first through everything below the open folder `start`, with neither descriptors nor call
// frames growing with the depth: a folder's subfolders wait as names, only the folder being read
// is held open, and the walk climbs back through "..", checked against the folder it came down
// from (same device and inode; ESTALE when something moved it meanwhile).
Expected<Ok, int> walk_below(int start, const EntryVisitor& on_entry, const FolderLeft& on_left,
                             const FolderUnreadable& on_unreadable = nullptr) {
  struct Level {
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<std::string> folders;  // still to enter, the next one last
  };
  std::vector<Level> levels;
  std::vector<std::string> at;
  Fd here;  // the folder of the deepest level, once below `start`
  auto read_level = [&](int folder, std::string name) -> Expected<Level, int> {
    struct stat st {};
    if (::fstat(folder, &st) != 0) return unexpected(errno);
    Level level{std::move(name), st.st_dev, st.st_ino, {}};
    auto names = list_folder(folder);
    if (!names) return unexpected(names.error());
    for (const auto& [entry, type] : *names) {
      auto visit = on_entry(folder, at, entry, type);
      if (!visit) return unexpected(visit.error());
      if (*visit == Visit::Enter) level.folders.push_back(entry);
    }
    std::reverse(level.folders.begin(), level.folders.end());
    return level;
  };
  auto first = read_level(start, std::string());
  if (!first) return unexpected(first.error());
  levels.push_back(std::move(*first));
  for (;;) {
    int folder = levels.size() == 1 ? start : here.get();
    if (!levels.back().folders.empty()) {
      std::string name = std::move(levels.back().folders.back());
      levels.back().folders.pop_back();
      auto child = open_subfolder(folder, name.c_str());
      if (!child && child.error() == ENOENT) continue;
      if (!child && on_unreadable && on_unreadable(at, name, child.error())) continue;
      if (!child) return unexpected(child.error());
      at.push_back(name);
      auto level = read_level(child->get(), name);
      if (!level) {
        at.pop_back();
        if (on_unreadable && on_unreadable(at, name, level.error())) continue;
        return unexpected(level.error());
      }
      levels.push_back(std::move(*level));
      here = std::move(*child);
      continue;
    }
    if (levels.size() == 1) return Ok{};
    Fd parent_fd;
    int parent = start;
    if (levels.size() > 2) {
      auto up = open_subfolder(folder, "..");
      if (!up) return unexpected(up.error());
      struct stat st {};
      if (::fstat(up->get(), &st) != 0) return unexpected(errno);
      const Level& above = levels[levels.size() - 2];
      if (st.st_dev != above.dev || st.st_ino != above.ino) return unexpected(ESTALE);
      parent_fd = std::move(*up);
      parent = parent_fd.get();
    }
    std::string name = std::move(levels.back().name);
    levels.pop_back();
    at.pop_back();
    here = std::move(parent_fd);
    if (auto left = on_left(parent, name); !left) return left;
  }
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

// The real folders a resolution stands in, from `root` down: the device and inode of each, and
// descriptors of the deepest few only, so that neither the depth nor the length of the path meets
// a limit. A climb past the descriptors held goes through "..", checked against the folder
// recorded there, so that a climb costs one open whatever the depth.
class FolderStack {
 public:
  explicit FolderStack(int root) : root_(root) {}
  std::size_t depth() const { return ids_.size(); }
  int here() const { return held_.empty() ? root_ : held_.back().get(); }

  /// One folder down, into `folder` (whose status is `st`), a folder of `here()`.
  void enter(Fd folder, const struct stat& st) {
    ids_.emplace_back(st.st_dev, st.st_ino);
    held_.push_back(std::move(folder));
    if (held_.size() > k_held) held_.pop_front();
  }

  /// One folder up; false when the folder above cannot be opened again or is no longer the one
  /// the resolution came down from (something moved it meanwhile).
  bool leave() {
    if (held_.size() == 1 && ids_.size() > 1) {
      int fd = ::openat(held_.back().get(), "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return false;
      Fd up(fd);
      struct stat st {};
      if (::fstat(up.get(), &st) != 0) return false;
      if (std::pair(st.st_dev, st.st_ino) != ids_[ids_.size() - 2]) return false;
      held_.back() = std::move(up);
      ids_.pop_back();
      return true;
    }
    ids_.pop_back();
    held_.pop_back();
    return true;
  }

 private:
  static constexpr std::size_t k_held = 16;
  int root_;
  std::vector<std::pair<dev_t, ino_t>> ids_;
  std::deque<Fd> held_;  // the folders of the deepest held_.size() levels, the deepest last
};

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
  auto remove_entry = [](int in, const std::vector<std::string>&, const std::string& entry,
                         unsigned char) -> Expected<Visit, int> {
    if (::unlinkat(in, entry.c_str(), 0) == 0 || errno == ENOENT) return Visit::Done;
    if (errno == EISDIR || errno == EPERM) return Visit::Enter;
    return unexpected(errno);
  };
  auto remove_folder = [](int parent, const std::string& entry) -> Expected<Ok, int> {
    if (::unlinkat(parent, entry.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return unexpected(errno);
    return Ok{};
  };
  if (auto emptied = walk_below(folder->get(), remove_entry, remove_folder); !emptied) return emptied;
  if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return unexpected(errno);
  return Ok{};
}

Expected<Ok, int> remove_tree(const fs::path& path) {
  fs::path parent = path.parent_path();
  auto dir = open_folder(parent.empty() ? fs::path(".") : parent);
  if (!dir) return dir.error() == ENOENT ? Expected<Ok, int>(Ok{}) : unexpected(dir.error());
  return remove_entry_at(dir->get(), path.filename().string());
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
  FolderStack at(root);
  auto parts = plain_parts(relative);
  std::deque<std::string> left(parts.begin(), parts.end());
  // Past a name that does not exist the path leads nowhere yet: the rest is taken by its names,
  // counting only how deep it stands.
  std::optional<std::size_t> depth_by_name;
  int links = 0;
  while (!left.empty()) {
    std::string name = std::move(left.front());
    left.pop_front();
    if (depth_by_name) {
      if (name != "..") {
        ++*depth_by_name;
      } else if ((*depth_by_name)-- == 0) {
        return false;
      }
      continue;
    }
    if (name == "..") {
      if (at.depth() == 0 || !at.leave()) return false;
      continue;
    }
    int fd = ::openat(at.here(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) return false;
      depth_by_name = at.depth() + 1;
      continue;
    }
    Fd found(fd);
    struct stat st {};
    if (::fstat(found.get(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      at.enter(std::move(found), st);
    } else if (S_ISLNK(st.st_mode)) {
      if (++links > k_max_links) return false;
      std::string target(k_link_text_max, '\0');
      ssize_t n = ::readlinkat(found.get(), "", target.data(), target.size());
      if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
      target.resize(static_cast<std::size_t>(n));
      if (target.starts_with('/')) return false;
      auto inner = plain_parts(fs::path(target));
      left.insert(left.begin(), inner.begin(), inner.end());
    } else if (!left.empty()) {
      return false;  // a path through a file or a special file
    }
  }
  return true;
}

Expected<std::vector<fs::path>, int> links_leading_out(int root, std::span<const std::string_view> skip,
                                                       std::vector<std::pair<fs::path, int>>* unreadable) {
  std::vector<fs::path> out;
  auto judge = [&](int folder, const std::vector<std::string>& at, const std::string& name,
                   unsigned char type) -> Expected<Visit, int> {
    if (at.empty() && std::find(skip.begin(), skip.end(), name) != skip.end()) return Visit::Done;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Expected<Visit, int>(Visit::Done) : unexpected(errno);
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return Visit::Enter;
    if (type != DT_LNK) return Visit::Done;
    fs::path link;
    for (const auto& part : at) link /= part;
    link /= name;
    if (!leads_inside(root, link)) out.push_back(std::move(link));
    return Visit::Done;
  };
  auto nothing = [](int, const std::string&) -> Expected<Ok, int> { return Ok{}; };
  FolderUnreadable pass_over = nullptr;
  if (unreadable) {
    pass_over = [unreadable](const std::vector<std::string>& at, const std::string& name, int error) {
      fs::path folder;
      for (const auto& part : at) folder /= part;
      unreadable->emplace_back(folder / name, error);
      return true;
    };
  }
  if (auto walked = walk_below(root, judge, nothing, pass_over); !walked) return unexpected(walked.error());
  return out;
}

Expected<std::vector<Fd>, int> folders_on_other_devices(int root) {
  struct stat top {};
  if (::fstat(root, &top) != 0) return unexpected(errno);
  std::vector<dev_t> seen{top.st_dev};
  std::vector<Fd> found;
  auto visit = [&](int folder, const std::vector<std::string>&, const std::string& name,
                   unsigned char type) -> Expected<Visit, int> {
    if (type != DT_DIR && type != DT_UNKNOWN) return Visit::Done;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Expected<Visit, int>(Visit::Done) : unexpected(errno);
    if (!S_ISDIR(st.st_mode)) return Visit::Done;
    if (std::find(seen.begin(), seen.end(), st.st_dev) == seen.end()) {
      seen.push_back(st.st_dev);
      auto opened = open_subfolder(folder, name.c_str());
      if (!opened) return unexpected(opened.error());
      found.push_back(std::move(*opened));
    }
    return Visit::Enter;
  };
  auto nothing = [](int, const std::string&) -> Expected<Ok, int> { return Ok{}; };
  if (auto walked = walk_below(root, visit, nothing); !walked) return unexpected(walked.error());
  return found;
}

}  // namespace orvix::launcher::base
