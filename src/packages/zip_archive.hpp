// The zip archive reader of packages: opening from a file descriptor, a path or memory, entry
// metadata (stored name as both headers agree on it, folder flag, Unix mode by host) and
// streamed entry data checked against its CRC-32. Owns the libzip handles; does not decide where anything is
// written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/expected.hpp"

struct zip;
struct zip_file;

namespace orvix::launcher::packages {

/// The streamed data of one entry.
class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ~ZipEntryReader();
  /// Reads up to `buffer.size()` bytes; 0 at the end. The data is held to the size the central
  /// directory records: a read fails when it runs past that size or ends before it, and the
  /// read that reaches the end fails when the data does not match the recorded CRC-32.
  Expected<std::size_t, std::string> read(std::span<unsigned char> buffer);

 private:
  friend class ZipArchive;
  ZipEntryReader(zip_file* file, std::optional<std::uint64_t> size) : file_(file), size_(size) {}
  zip_file* file_ = nullptr;
  /// The recorded size, when the archive gives one.
  std::optional<std::uint64_t> size_;
  /// Bytes handed out so far.
  std::uint64_t read_ = 0;
};

/// What extraction needs to know about one entry.
struct ZipEntryInfo {
  /// The name the entry is installed under, read from the central directory itself (the
  /// reader library hands a NUL back as a space): for a raw name that is not UTF-8, the UTF-8
  /// form of its one version 1 Unicode Path extra field whose CRC-32 matches the raw name, else
  /// the raw bytes exactly, a NUL included.
  std::string stored_name;
  /// The Unix mode derived from the recorded host and external attributes, or none.
  std::optional<std::uint32_t> unix_mode;
};

/// The Unix mode an entry's host system and external attributes give (none when there is no
/// usable mode): Unix keeps type and permission bits, DOS gives 040775 or 0100664 made
/// read-only by its read-only bit, other hosts keep the upper 16 bits when they are set.
std::optional<std::uint32_t> unix_mode_from(std::uint8_t host, std::uint32_t external_attributes);

/// An open archive. Not shared between threads. Opening refuses what tools would unpack under
/// different names: a tail with more than one end record leading to a central directory, a zip64
/// end record naming another directory than the end record's unsaturated fields, a Unicode Path
/// field that would rename an entry where it is not applied, and an entry whose local header
/// stores another name or other Unicode Path fields than the central directory.
class ZipArchive {
 public:
  /// Opens the archive in `fd` (taken over, closed with the archive).
  static Expected<ZipArchive, std::string> open_fd(int fd);
  /// Opens the archive file at `path` (close-on-exec).
  static Expected<ZipArchive, std::string> open_file(const std::filesystem::path& path);
  /// Opens an archive held in memory; `bytes` must outlive the archive.
  static Expected<ZipArchive, std::string> open_memory(std::span<const unsigned char> bytes);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  /// Number of entries.
  std::size_t size() const;
  /// The index of the first entry stored under exactly `name` (its `stored_name`).
  std::optional<std::size_t> find(std::string_view name) const;
  /// The entry's metadata.
  Expected<ZipEntryInfo, std::string> info(std::size_t index) const;
  /// Opens the entry's data.
  Expected<ZipEntryReader, std::string> open(std::size_t index) const;

 private:
  ZipArchive(zip* archive, std::vector<std::string> names) : archive_(archive), names_(std::move(names)) {}
  zip* archive_ = nullptr;
  /// Every entry's `stored_name`, in index order.
  std::vector<std::string> names_;
};

}  // namespace orvix::launcher::packages
