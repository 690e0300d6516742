/*
 * Opens a file through a descriptor for its parent folder, then writes the whole content and
 * closes it. The two writers differ only in the opener: one empties a regular file in place, the
 * other removes what stands at the name and creates a new file. A failed write leaves the part
 * already written behind.
 */
#include "src/base/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvix::launcher::base {

namespace {

// A bare name such as "a.txt" has no parent part, so the current folder stands in for it.
Expected<Fd, int> open_parent(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return open_folder(folder.empty() ? std::filesystem::path(".") : folder);
}

}  // namespace

Expected<Fd, int> open_for_writing(const std::filesystem::path& path) {
  auto dir = open_parent(path);
  if (!dir) return unexpected(dir.error());
  return open_for_writing_at(dir->get(), path.filename().string());
}

Expected<Fd, int> create_fresh_file(const std::filesystem::path& path) {
  auto dir = open_parent(path);
  if (!dir) return unexpected(dir.error());
  const std::string name = path.filename().string();
  if (auto removed = remove_entry_at(dir->get(), name); !removed) return unexpected(removed.error());
  // O_EXCL makes this fail with EEXIST if something takes the name after the removal.
  int fd = ::openat(dir->get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return unexpected(errno);
  return Fd(fd);
}

namespace {

Expected<Ok, std::string> write_and_close(Expected<Fd, int> file, std::string_view content) {
  if (!file) return unexpected(std::string(std::strerror(file.error())));
  int fd = file->release();
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close, which may overwrite errno. A write of 0 sets no errno and makes no
      // progress, so it is reported as ENOSPC instead of being tried again.
      int e = n == 0 ? ENOSPC : errno;
      ::close(fd);
      return unexpected(std::string(std::strerror(e)));
    }
    p += n, left -= static_cast<std::size_t>(n);
  }
  // close can be the first call to report a failed write, so its result counts.
  if (::close(fd) != 0) return unexpected(std::string(std::strerror(errno)));
  return Ok{};
}

}  // namespace

Expected<Ok, std::string> write_whole_file(const std::filesystem::path& path, std::string_view content) {
  return write_and_close(open_for_writing(path), content);
}

Expected<Ok, std::string> write_fresh_file(const std::filesystem::path& path, std::string_view content) {
  return write_and_close(create_fresh_file(path), content);
}

}  // namespace orvix::launcher::base
