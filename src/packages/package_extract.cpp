#include "src/packages/package_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "src/base/folder_beneath.hpp"
#include "src/base/result.hpp"
#include "src/base/text.hpp"
#include "src/packages/installed_record.hpp"

namespace orvix::launcher::packages {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_release_record = "orvix-release.json";
constexpr std::size_t k_link_target_max = 4096;
// Larger than the page-sized buffers archivers use; entries are still never held whole.
constexpr std::size_t k_copy_buffer = 65536;

std::string errno_text(int e) { return std::strerror(e); }
std::string shown(const fs::path& p) { return base::path_to_text(p); }

base::Error unsafe(const std::string& path) {
  return base::Error("install-error-unsafe-path", {base::arg("path", path)});
}
base::Error extract_error(const fs::path& path, std::string error) {
  return base::Error("install-error-extract",
                     {base::arg("path", shown(path)), base::arg("error", std::move(error))});
}

bool is_link_mode(std::optional<std::uint32_t> mode) { return mode && (*mode & 0170000) == 0120000; }
bool is_executable_mode(std::optional<std::uint32_t> mode) { return mode && (*mode & 0111) != 0; }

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
  if (name_leaves(name)) return std::nullopt;
  return fs::path(std::string(name));
}

bool link_text_inside(const fs::path& link_relative, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  return !walk_name(target, walk_name(link_relative.parent_path().string()).parts).above;
}

Expected<std::optional<std::string>, base::Error> write_package_entry(ZipEntryReader& data,
                                                                      std::optional<std::uint32_t> unix_mode,
                                                                      int folder, const fs::path& relative,
                                                                      const fs::path& output) {
  if (is_link_mode(unix_mode)) {
    std::string target;
    unsigned char buf[k_link_target_max];
    while (target.size() < k_link_target_max) {
      auto n = data.read(std::span(buf, k_link_target_max - target.size()));
      if (!n) return unexpected(extract_error(output, n.error()));
      if (*n == 0) break;
      target.append(reinterpret_cast<const char*>(buf), *n);
    }
    if (!base::is_valid_utf8(target))
      return unexpected(extract_error(output, "link target is not valid UTF-8"));
    if (!link_text_inside(relative, target)) return unexpected(unsafe(shown(output)));
    return std::optional<std::string>(std::move(target));
  }

  auto file = base::open_for_writing_at(folder, relative.filename().string());
  if (!file) {
    return unexpected(
        base::Error("install-error-file-in-use",
                    {base::arg("path", shown(output)), base::arg("error", errno_text(file.error()))}));
  }
  std::vector<unsigned char> buf(k_copy_buffer);
  for (;;) {
    auto n = data.read(buf);
    if (!n) return unexpected(extract_error(output, n.error()));
    if (*n == 0) break;
    if (!write_all(file->get(), buf.data(), *n)) return unexpected(extract_error(output, errno_text(errno)));
  }
  if (::fchmod(file->get(), is_executable_mode(unix_mode) ? 0755 : 0644) != 0) {
    return unexpected(extract_error(output, errno_text(errno)));
  }
  return std::optional<std::string>();
}

namespace {

// A link entry, made once every other entry stands.
struct PendingLink {
  fs::path relative;
  std::string target;
  fs::path output;
};

// Makes the links once every other entry stands.
Expected<Ok, base::Error> make_links(int root, const std::vector<PendingLink>& links) {
  for (const auto& link : links) {
    auto folder = base::make_folders_beneath(root, link.relative.parent_path());
    if (!folder) return unexpected(extract_error(link.output, errno_text(folder.error())));
    std::string name = link.relative.filename().string();
    if (auto removed = base::remove_entry_at(folder->get(), name); !removed) {
      return unexpected(extract_error(link.output, errno_text(removed.error())));
    }
    if (::symlinkat(link.target.c_str(), folder->get(), name.c_str()) != 0) {
      return unexpected(extract_error(link.output, errno_text(errno)));
    }
  }
  return Ok{};
}

// Judges every link of the tree by where it leads now, those of earlier packages included: a
// folder or a link of this package can re-aim them. Each one that leads out is removed and
// refuses the package, which names one of its own links first.
Expected<Ok, base::Error> remove_links_leading_out(int root, const fs::path& destination,
                                                   const std::vector<PendingLink>& made,
                                                   std::span<const std::string_view> reserved) {
  // A folder that cannot be read keeps its own links from being judged, not those of the rest.
  std::vector<std::pair<fs::path, int>> unreadable;
  auto out = base::links_leading_out(root, reserved, &unreadable);
  if (!out) return unexpected(extract_error(destination, errno_text(out.error())));
  for (const auto& link : *out) {
    if (auto folder = base::find_folder_beneath(root, link.parent_path())) {
      ::unlinkat(folder->get(), link.filename().c_str(), 0);
    }
  }
  // Told first: the links that led out are gone now, but the folder fails every install until
  // it can be read.
  if (!unreadable.empty()) {
    const auto& [folder, error] = unreadable.front();
    return unexpected(extract_error(destination / folder, errno_text(error)));
  }
  if (out->empty()) return Ok{};
  for (const auto& link : made) {
    if (std::find(out->begin(), out->end(), link.relative) != out->end())
      return unexpected(unsafe(shown(link.output)));
  }
  return unexpected(unsafe(shown(destination / out->front())));
}

// The stored name as shown in a refusal: a NUL in it would cut the text short wherever it goes.
std::string shown_name(const std::string& stored) {
  std::string text = base::to_utf8_lossy(stored);
  for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) {
    text.replace(at, 1, "\xEF\xBF\xBD");
  }
  return text;
}

// Every entry in archive order, then the links; the first failure ends it.
Expected<Ok, base::Error> unpack_entries(const ZipArchive& archive, const fs::path& destination,
                                         ExtractTexts texts, std::span<const std::string_view> reserved,
                                         LinkEntries link_entries, std::vector<PendingLink>& links) {
  bool raw = texts == ExtractTexts::Raw;
  auto invalid = [&](std::string error) {
    return unexpected(raw ? base::Error::plain(error)
                          : base::Error("install-error-package-invalid", {base::arg("error", error)}));
  };
  auto create_failed = [&](const fs::path& path, int error) {
    std::string message = errno_text(error);
    return unexpected(raw ? base::Error::plain(message)
                          : base::Error("install-error-create",
                                        {base::arg("path", shown(path)), base::arg("error", message)}));
  };
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return create_failed(destination, ec.value());
  auto root = base::open_folder(destination);
  if (!root) return create_failed(destination, root.error());
  for (std::size_t i = 0; i < archive.size(); ++i) {
    auto info = archive.info(i);
    if (!info) return invalid(info.error());
    auto reader = archive.open(i);
    if (!reader) return invalid(reader.error());
    // Where the entry goes, as the archive's check of one name per place read it.
    const EntryPath& path = info->path;
    const std::string& name = path.name;
    if (path.leaves) return unexpected(unsafe(shown_name(name)));
    if (name == k_release_record) continue;
    fs::path relative;
    for (const auto& part : path.parts) relative /= part;
    const bool is_reserved =
        !path.parts.empty() &&
        std::find(reserved.begin(), reserved.end(), std::string_view(path.parts.front())) != reserved.end();
    // A file needs a name of its own (not one ending in "." or ".."); the launcher's records at
    // the top are never a package's.
    const std::string_view last = std::string_view(name).substr(name.rfind('/') + 1);
    if (is_reserved || (!path.folder && (path.parts.empty() || last == "." || last == "..")))
      return unexpected(unsafe(shown_name(name)));
    fs::path output = destination / fs::path(name);
    if (path.folder) {
      if (auto made = base::make_folders_beneath(root->get(), relative); !made)
        return create_failed(output, made.error());
      continue;
    }
    auto folder = base::make_folders_beneath(root->get(), relative.parent_path());
    if (!folder) return create_failed(output.parent_path(), folder.error());
    auto written = write_package_entry(*reader, info->unix_mode, folder->get(), relative, output);
    if (!written) return unexpected(written.error());
    if (*written && link_entries == LinkEntries::Refused) return unexpected(unsafe(shown_name(name)));
    if (*written) links.push_back({relative, std::move(**written), output});
  }
  return make_links(root->get(), links);
}

}  // namespace

Expected<Ok, base::Error> unpack_archive(const ZipArchive& archive, const fs::path& destination,
                                         ExtractTexts texts, std::span<const std::string_view> reserved,
                                         LinkEntries link_entries) {
  std::vector<PendingLink> links;
  auto unpacked = unpack_entries(archive, destination, texts, reserved, link_entries, links);
  // Whatever the outcome, no link of the tree is left leading out; the first failure is the one told.
  auto root = base::open_folder(destination);
  if (!root && !unpacked) return unpacked;
  if (!root) return unexpected(extract_error(destination, errno_text(root.error())));
  auto judged = remove_links_leading_out(root->get(), destination, links, reserved);
  if (!unpacked) return unpacked;
  return judged;
}

Expected<Ok, base::Error> extract_package(ZipArchive archive, const fs::path& destination) {
  static constexpr std::string_view k_records[] = {k_installed_file, k_pending_file};
  return unpack_archive(archive, destination, ExtractTexts::Install, k_records);
}

}  // namespace orvix::launcher::packages
