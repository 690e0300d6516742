/*
 * Unpacks an archive entry by entry, checking each path twice: first as text, then against the
 * links found on disk. `extract_package` vets the name, makes the folders and hands the data to
 * `write_package_entry`, which creates a link or a regular file. The disk checks depend on what
 * earlier entries have already created, so they have to run per entry, right before the writing,
 * and not once up front.
 */
#include "src/games/package_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "src/core/text.hpp"
#include "src/games/texts.hpp"

namespace orvix::launcher::games {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_release_record = "orvix-release.json";
constexpr std::size_t k_link_target_max = 4096;
// Larger than the page-sized buffers archivers use; entries are still never held whole.
constexpr std::size_t k_copy_buffer = 65536;

std::string errno_text(int e) { return std::strerror(e); }
std::string shown(const fs::path& p) { return core::path_to_text(p); }

std::string unsafe(const std::string& path) { return text("install-error-unsafe-path", {arg("path", path)}); }
std::string extract_error(const fs::path& path, std::string error) {
  return text("install-error-extract", {arg("path", shown(path)), arg("error", std::move(error))});
}

// Follows links in the part of the path that exists and adds the rest by text, so an output that
// is not there yet can be checked too. If that fails, the path is only normalized as text.
fs::path resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

// Component-wise: `inner` is `outer` or lies inside it.
bool within(const fs::path& inner, const fs::path& outer) {
  // Comparing whole components keeps "/games2" from passing as inside "/games", which a plain
  // prefix test would allow.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The mask keeps the file type bits of a Unix mode, and 0120000 is the symbolic link type. An
// entry without a mode is treated as a regular file without execute rights.
bool is_link_mode(std::optional<std::uint32_t> mode) { return mode && (*mode & 0170000) == 0120000; }
bool is_executable_mode(std::optional<std::uint32_t> mode) { return mode && (*mode & 0111) != 0; }

// A single write may take only part of the data, so the loop moves on by what was taken and
// repeats after an interrupting signal. On false, `errno` holds the reason; a write of zero bytes
// sets none, so ENOSPC is filled in for the caller's message.
bool write_all(int fd, const unsigned char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    data += w, n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

std::optional<fs::path> contained_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos || name.starts_with('/')) return std::nullopt;
  // Counts how deep the path is after each component. "a/../b" goes 1, 0, 1 and passes;
  // "a/../../b" goes 1, 0, -1 and is refused, although more names follow.
  long depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      if (--depth < 0) return std::nullopt;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return fs::path(std::string(name));
}

// Only the parent is resolved, so a link sitting at `path` itself is not followed;
// `write_package_entry` deals with that one.
bool location_inside(const fs::path& path, const fs::path& destination) {
  return within(resolved(path.parent_path()), resolved(destination));
}

bool link_target_inside(const fs::path& link_path, std::string_view target, const fs::path& destination) {
  if (target.empty() || target.starts_with('/')) return false;
  fs::path folder = link_path.parent_path();
  if (folder.empty()) return false;
  fs::path dest = destination.lexically_normal();
  fs::path folder_norm = folder.lexically_normal();
  if (!within(folder_norm, dest)) return false;
  // Holds the link's folder relative to the destination, as a stack that the target's components
  // then push to and pop from. For a link in "a", the target "../b" empties the stack and pushes
  // "b", which is fine; "../../b" has to pop an empty stack and is refused.
  std::vector<std::string> parts;
  for (const auto& p : folder_norm.lexically_relative(dest)) {
    if (p == "." || p.empty()) continue;
    parts.push_back(p.string());
  }
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t slash = target.find('/', start);
    std::string_view part =
        target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The text stays inside; links already on disk may still lead elsewhere.
  return within(resolved(folder / std::string(target)), resolved(destination));
}

Expected<Ok, std::string> write_package_entry(ZipEntryReader& data, std::optional<std::uint32_t> unix_mode,
                                              const fs::path& output, const fs::path& destination) {
  // Tested again here because the function can be called on its own, and the caller has created
  // folders since its own test.
  if (!location_inside(output, destination)) return unexpected(unsafe(shown(output)));
  std::error_code ec;
  // Never write through a link left at the entry's place.
  if (fs::is_symlink(fs::symlink_status(output, ec))) fs::remove(output, ec);

  if (is_link_mode(unix_mode)) {
    std::string target;
    unsigned char buf[k_link_target_max];
    while (target.size() < k_link_target_max) {
      auto n = data.read(std::span(buf, k_link_target_max - target.size()));
      if (!n) return unexpected(extract_error(output, n.error()));
      if (*n == 0) break;
      target.append(reinterpret_cast<const char*>(buf), *n);
    }
    if (!core::is_valid_utf8(target)) return unexpected(extract_error(output, "link target is not valid UTF-8"));
    // Has to come before the link is made, since later entries could be written through it.
    if (!link_target_inside(output, target, destination)) return unexpected(unsafe(shown(output)));
    if (fs::exists(output, ec)) ::unlink(output.c_str());
    fs::create_symlink(target, output, ec);
    if (ec) return unexpected(extract_error(output, ec.message()));
    return Ok{};
  }

  // The mode given here is cut by the umask and ignored for a file that already exists, so the
  // final rights are set by `fchmod` after the data.
  int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return unexpected(
        text("install-error-file-in-use", {arg("path", shown(output)), arg("error", errno_text(errno))}));
  }
  std::vector<unsigned char> buf(k_copy_buffer);
  // Failures in the loop are kept here instead of returned, so that each way out passes the
  // `close` below.
  Expected<Ok, std::string> result = Ok{};
  for (;;) {
    auto n = data.read(buf);
    if (!n) {
      result = unexpected(extract_error(output, n.error()));
      break;
    }
    if (*n == 0) break;
    if (!write_all(fd, buf.data(), *n)) {
      result = unexpected(extract_error(output, errno_text(errno)));
      break;
    }
  }
  if (result && ::fchmod(fd, is_executable_mode(unix_mode) ? 0755 : 0644) != 0) {
    result = unexpected(extract_error(output, errno_text(errno)));
  }
  ::close(fd);
  return result;
}

Expected<Ok, std::string> extract_package(ZipArchive archive, const fs::path& destination) {
  auto invalid = [](std::string error) { return unexpected(text("install-error-package-invalid", {arg("error", error)})); };
  for (std::size_t i = 0; i < archive.size(); ++i) {
    auto info = archive.info(i);
    if (!info) return invalid(info.error());
    auto reader = archive.open(i);
    if (!reader) return invalid(reader.error());
    const std::string& name = info->stored_name;
    auto inner = contained_path(name);
    if (!inner) return unexpected(unsafe(core::to_utf8_lossy(name)));
    // Compares the full stored name, so a file of the same name in a subfolder is still unpacked.
    // The entry has been opened by then, so a damaged record still fails the package.
    if (name == k_release_record) continue;
    fs::path output = destination / *inner;
    // Must precede `create_directories`, which would otherwise follow a link on disk and make
    // folders outside the destination.
    if (!location_inside(output, destination)) return unexpected(unsafe(shown(output)));
    std::error_code ec;
    if (name.ends_with('/') || name.ends_with('\\')) {
      fs::create_directories(output, ec);
      if (ec) return unexpected(text("install-error-create", {arg("path", shown(output)), arg("error", ec.message())}));
      continue;
    }
    // Archives need not list a folder before its files, so the parents are made here as well.
    fs::create_directories(output.parent_path(), ec);
    if (ec) {
      return unexpected(
          text("install-error-create", {arg("path", shown(output.parent_path())), arg("error", ec.message())}));
    }
    if (auto written = write_package_entry(*reader, info->unix_mode, output, destination); !written) return written;
  }
  return Ok{};
}

}  // namespace orvix::launcher::games
