// Paths resolved one name at a time from a folder's descriptor, never following a link, so that
// whatever stands in the folder (links, special files, folders where files belong) nothing is
// created, written or removed outside it. Owns the walk and the replacing; decides nothing about
// which names are allowed.
#pragma once

#include <filesystem>
#include <string>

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
/// included, without following a link. Missing counts as removed.
Expected<Ok, int> remove_entry_at(int dir, const std::string& name);

/// Opens `name` in `dir` for writing, emptied (0666 less the umask on creation). What stands
/// there and is not a regular file (a link, a folder, a special file) is removed first; a
/// regular file is emptied in place, so one the system keeps from being written still fails.
Expected<Fd, int> open_for_writing_at(int dir, const std::string& name);

/// True when the path `relative` below `root`, with every link on it followed as it stands on
/// disk now, stays in `root`. A part that does not exist is taken by its name alone; an absolute
/// link target and a chain of more than 40 links lead out.
bool leads_inside(int root, const std::filesystem::path& relative);

}  // namespace orvix::launcher::base
