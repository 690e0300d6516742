// The zip archive reader of packages: opening from a file descriptor or memory, the one reading
// of its structure (end record, central directory, local records, data descriptors, each where
// the layout puts it and nowhere else), entry metadata (the path each entry is installed at, as
// src/packages/entry_path.hpp reads its name, and its Unix mode by host) and streamed entry data
// (stored or deflated) checked against its sizes and CRC-32. Does not write anything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/expected.hpp"
#include "src/packages/entry_path.hpp"

namespace orvix::launcher::packages {

/// The bytes of an open archive, shared by the archive and the readers of its entries.
class ZipSource;
/// The inflate state of a deflated entry.
struct ZipInflate;

/// Where one entry's data lies and what it must come to, as the central directory records it.
struct ZipEntryData {
  /// Offset of the first data byte, right after the local header.
  std::uint64_t offset = 0;
  /// Bytes stored, and bytes they come to.
  std::uint64_t compressed = 0, size = 0;
  std::uint32_t crc32 = 0;
  /// 0 stored, 8 deflated (no other method opens).
  std::uint16_t method = 0;
};

/// The streamed data of one entry.
class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ~ZipEntryReader();
  /// Reads up to `buffer.size()` bytes; 0 at the end. The data is held to the size the central
  /// directory records: a read fails when it runs past that size or ends before it, when a
  /// deflated stream does not end exactly where its stored bytes do, and the read that reaches
  /// the end fails when the data does not match the recorded CRC-32.
  Expected<std::size_t, std::string> read(std::span<unsigned char> buffer);

 private:
  friend class ZipArchive;
  ZipEntryReader(std::shared_ptr<const ZipSource> source, ZipEntryData data);
  Expected<std::size_t, std::string> inflate_into(std::span<unsigned char> buffer);
  std::shared_ptr<const ZipSource> source_;
  ZipEntryData data_;
  std::unique_ptr<ZipInflate> inflate_;
  /// Stored bytes taken from the archive, data bytes handed out, and their running CRC-32.
  std::uint64_t taken_ = 0, read_ = 0;
  std::uint32_t crc_ = 0;
  /// The end was reached and judged.
  bool done_ = false;
};

/// What extraction needs to know about one entry.
struct ZipEntryInfo {
  /// Where the entry is installed, read from the central directory: its name is, for a raw name
  /// that is not UTF-8, the UTF-8 form of its one version 1 Unicode Path extra field whose CRC-32
  /// matches the raw name, else the raw bytes exactly, a NUL included.
  EntryPath path;
  /// The Unix mode derived from the recorded host and external attributes, or none.
  std::optional<std::uint32_t> unix_mode;
};

/// The Unix mode an entry's host system and external attributes give (none when there is no
/// usable mode): Unix keeps type and permission bits, DOS gives 040775 or 0100664 made
/// read-only by its read-only bit, other hosts keep the upper 16 bits when they are set.
std::optional<std::uint32_t> unix_mode_from(std::uint8_t host, std::uint32_t external_attributes);

/// An open archive. Not shared between threads. Opening reads the whole structure once (one end
/// record, one directory), and extraction reads only what was judged there. It refuses what tools
/// would unpack differently: an end record whose comment is not followed by zero bytes alone to
/// the end of the file, or that with its comment and padding lies further than 16 KiB from it, or
/// whose comment holds the signature of an end record, a zip64 end record or a locator;
/// disk numbers other than 0, a locator counting other than one disk, a count of the disk's
/// entries other than the total; a zip64 end record with extensible data or naming another
/// directory than the end record's unsaturated fields; any byte outside the one layout (local records
/// contiguous from offset 0 in the directory's order, then the directory, then the zip64 record and its
/// locator, then the end record); a local header or data descriptor recording other names, Unicode Path
/// fields, method, flags, sizes or CRC-32 than the central directory; extra fields whose records
/// do not fill them exactly; a version needed to extract above 4.5; stored data with a data
/// descriptor that is unsigned or that holds, before its end, a signed data descriptor of the
/// bytes before it (where a streaming reader ends the entry); a Unicode Path field that is not
/// applied, or that names an entry with a data descriptor (unzip then sees overlapping records);
/// a name that some
/// common reader places elsewhere (`entry_path`); two entries that any common reader installs at
/// one place (`entry_places`); general-purpose flags other than bits 1, 2, 3 and 11, encrypted
/// entries and methods other than stored and deflated.
class ZipArchive {
 public:
  /// Opens the archive in `fd` (taken over, closed with the archive and its readers).
  static Expected<ZipArchive, std::string> open_fd(int fd);
  /// Opens an archive held in memory; `bytes` must outlive the archive and its readers.
  static Expected<ZipArchive, std::string> open_memory(std::span<const unsigned char> bytes);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  /// Number of entries.
  std::size_t size() const;
  /// The index of the first entry stored under exactly `name` (its `path.name`).
  std::optional<std::size_t> find(std::string_view name) const;
  /// The entry's metadata.
  Expected<ZipEntryInfo, std::string> info(std::size_t index) const;
  /// Opens the entry's data.
  Expected<ZipEntryReader, std::string> open(std::size_t index) const;

  /// One entry as opening judged it.
  struct Entry {
    EntryPath path;
    std::optional<std::uint32_t> unix_mode;
    ZipEntryData data;
  };

 private:
  ZipArchive(std::shared_ptr<const ZipSource> source, std::vector<Entry> entries);
  static Expected<ZipArchive, std::string> open_source(std::shared_ptr<const ZipSource> source);
  std::shared_ptr<const ZipSource> source_;
  std::vector<Entry> entries_;
};

}  // namespace orvix::launcher::packages
