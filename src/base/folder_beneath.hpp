// Paths resolved one name at a time from a folder's descriptor, never following a link, so that
// whatever stands in the folder (links, special files, folders where files belong) nothing is
// created, written or removed outside it. Owns the walk, the replacing and where a link leads;
// decides nothing about which names are allowed.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvix/expected.hpp"

namespace orvix::launcher::base {

/// An open descriptor, closed with the object.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  /// Hands the descriptor over; the object no longer closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

/// The folder at `path` (links in the path followed: it is the caller's own folder). Fails with
/// the system's error number.
Expected<Fd, int> open_folder(const std::filesystem::path& path);

/// The folder `relative` (plain names only, as `lexically_normal` leaves a contained path) below
/// `root`, created where missing. Whatever stands at one of its names and is not a folder (a
/// file, a link, a special file) is removed and replaced by a folder; no link is followed.
Expected<Fd, int> make_folders_beneath(int root, const std::filesystem::path& relative);

/// The existing folder `relative` below `root`, reached without following a link; fails (ELOOP,
/// ENOTDIR, ENOENT) where a name is not a folder.
Expected<Fd, int> find_folder_beneath(int root, const std::filesystem::path& relative);

/// Removes the entry `name` of the folder `dir` whatever it is, a folder with all it holds
/// included, without following a link. Missing counts as removed. Works at any depth with a
/// bounded number of descriptors and no call frame per level; ESTALE when a folder being emptied
/// is moved meanwhile.
Expected<Ok, int> remove_entry_at(int dir, const std::string& name);

/// `remove_entry_at` for the last name of `path`, in its parent folder (links in the parent's
/// path followed: it is the caller's own folder). A missing parent counts as removed.
Expected<Ok, int> remove_tree(const std::filesystem::path& path);

/// Opens `name` in `dir` for writing, emptied (0666 less the umask on creation). What stands
/// there and is not a regular file (a link, a folder, a special file) is removed first; a
/// regular file is emptied in place, so one the system keeps from being written still fails.
Expected<Fd, int> open_for_writing_at(int dir, const std::string& name);

/// True when the path `relative` below `root`, with every link on it followed as it stands on
/// disk now, stays in `root`. Resolved one name at a time from descriptors, so no length of the
/// path and no depth is a limit. From a name that does not exist on, the rest is taken by its
/// names alone; any other failure to look at a name, an absolute link target, a path through a
/// file and a chain of more than 40 links lead out.
bool leads_inside(int root, const std::filesystem::path& relative);

/// Every symbolic link below `root` that leads out of it as the tree stands now (`leads_inside`),
/// as a path relative to `root`, folder by folder in name order; the names in `skip` at the top
/// are passed over. Walks any depth with a bounded number of descriptors. With `unreadable`, a
/// folder that cannot be opened or listed is recorded there (its path relative to `root`, the
/// error) and passed over, so that the rest is still judged; without, it fails the walk.
Expected<std::vector<std::filesystem::path>, int> links_leading_out(
    int root, std::span<const std::string_view> skip,
    std::vector<std::pair<std::filesystem::path, int>>* unreadable = nullptr);

/// One folder of each file system below `root` other than `root`'s own (a mount inside the
/// tree), opened, the first met of each in walk order; links are not followed.
Expected<std::vector<Fd>, int> folders_on_other_devices(int root);

}  // namespace orvix::launcher::base
