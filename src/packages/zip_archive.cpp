#include "src/packages/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "src/base/text.hpp"

namespace orvix::launcher::packages {

namespace {

// The reader's text for `error`, which is finished with.
std::string take_error_text(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The archive read from `source`, which it then owns; on failure `source` is freed.
Expected<zip_t*, std::string> open_source(zip_source_t* source, zip_error_t& error) {
  zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!za) {
    zip_source_free(source);
    return unexpected(take_error_text(error));
  }
  zip_error_fini(&error);
  return za;
}

// Reads `buffer.size()` bytes of the archive at `offset`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<unsigned char> buffer)>;

std::uint64_t le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

constexpr std::uint32_t k_end_signature = 0x06054b50;
constexpr std::uint32_t k_end64_locator_signature = 0x07064b50;
constexpr std::uint32_t k_end64_signature = 0x06064b50;
constexpr std::uint32_t k_central_signature = 0x02014b50;
constexpr std::uint32_t k_local_signature = 0x04034b50;
constexpr std::size_t k_end_size = 22;
constexpr std::size_t k_central_size = 46;
constexpr std::size_t k_local_size = 30;
// The end record and the longest comment it can carry.
constexpr std::size_t k_end_search = k_end_size + 0xFFFF;
constexpr std::uint16_t k_zip64_field = 0x0001;
constexpr std::uint16_t k_unicode_path_field = 0x7075;

// One entry's name as a header stores it: the raw bytes, the header's Unicode Path fields exactly
// as stored, and the name's UTF-8 form where the field applies.
struct HeaderName {
  std::string raw;
  /// Every Unicode Path field of the header, whole (id and length included), in order.
  std::string unicode_fields;
  std::optional<std::string> unicode;
  /// A field that names the entry otherwise but is not applied here, which other tools apply.
  bool disputed = false;
  /// The name the entry is installed under: archivers that record both forms (Info-ZIP outside a
  /// UTF-8 locale, as on Windows, whose raw bytes are in the local code page) mean the UTF-8 one.
  const std::string& written() const { return unicode ? *unicode : raw; }
};

// What the central directory says of one entry.
struct CentralEntry {
  HeaderName name;
  std::uint64_t local_offset = 0;
};

std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The data of the first extra field `id` in `extra`; nothing when there is none. A block that
// does not divide into whole fields ends the search where it stops making sense.
std::optional<std::span<const unsigned char>> extra_field(std::span<const unsigned char> extra,
                                                          std::uint16_t id) {
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    std::size_t length = le(&extra[at + 2], 2);
    if (extra.size() - at - 4 < length) return std::nullopt;
    if (le(&extra[at], 2) == id) return extra.subspan(at + 4, length);
    at += 4 + length;
  }
  return std::nullopt;
}

// The raw name and its Unicode Path form. Tools differ in when they apply the field: the reader
// library to any raw name, others only where the raw bytes are not UTF-8, or whatever its version,
// or to the local header's field alone. It is applied here as Info-ZIP writes it (one version 1
// field, its CRC-32 of the raw name matching, valid UTF-8, on a raw name that is not UTF-8),
// where every one of them applies it; any other field that would rename the entry is disputed.
HeaderName header_name(std::string raw, std::span<const unsigned char> extra) {
  HeaderName name{std::move(raw), {}, std::nullopt, false};
  std::vector<std::span<const unsigned char>> fields;
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    std::size_t length = le(&extra[at + 2], 2);
    if (extra.size() - at - 4 < length) break;
    if (le(&extra[at], 2) == k_unicode_path_field) {
      fields.push_back(extra.subspan(at + 4, length));
      name.unicode_fields.append(reinterpret_cast<const char*>(&extra[at]), 4 + length);
    }
    at += 4 + length;
  }
  auto names_otherwise = [&](std::span<const unsigned char> field) {
    return field.size() >= 5 &&
           std::string_view(reinterpret_cast<const char*>(field.data() + 5), field.size() - 5) != name.raw;
  };
  if (fields.size() == 1 && !base::is_valid_utf8(name.raw)) {
    auto field = fields.front();
    std::string unicode = field.size() >= 5 ? std::string(reinterpret_cast<const char*>(field.data() + 5),
                                                          field.size() - 5)
                                            : std::string();
    if (field.size() >= 5 && field[0] == 1 && le(field.data() + 1, 4) == crc32_of(name.raw) &&
        base::is_valid_utf8(unicode)) {
      name.unicode = std::move(unicode);
      return name;
    }
  }
  for (auto field : fields) name.disputed = name.disputed || names_otherwise(field);
  return name;
}

// The local header offset of a central record at `record`, from its zip64 field when the
// 32-bit one is saturated (the field holds only the values whose 32-bit fields are).
std::uint64_t local_offset_of(const unsigned char* record, std::span<const unsigned char> extra) {
  std::uint64_t offset = le(record + 42, 4);
  if (offset != 0xFFFFFFFF) return offset;
  auto field = extra_field(extra, k_zip64_field);
  if (!field) return offset;
  std::size_t at = 0;
  if (le(record + 24, 4) == 0xFFFFFFFF) at += 8;
  if (le(record + 20, 4) == 0xFFFFFFFF) at += 8;
  if (field->size() < at + 8) return offset;
  return le(field->data() + at, 8);
}

// The entries of the central directory the end record at `end` points to; nothing when it cannot
// be read. With a zip64 locator before the end record the zip64 record is the one read, as the
// reader library reads it whatever the 32-bit fields hold; those that are not saturated must
// name the same directory, or tools that read only them would find another one.
Expected<std::optional<std::vector<CentralEntry>>, std::string> central_from_end(const ReadAt& read_at,
                                                                                std::uint64_t size,
                                                                                std::uint64_t end) {
  using Entries = std::optional<std::vector<CentralEntry>>;
  unsigned char rec[k_end_size];
  if (!read_at(end, rec)) return Entries();
  std::uint64_t count = le(rec + 10, 2), cd_size = le(rec + 12, 4), cd_offset = le(rec + 16, 4);
  unsigned char locator[20];
  bool zip64 = end >= 20 && read_at(end - 20, locator) && le(locator, 4) == k_end64_locator_signature;
  if (zip64) {
    unsigned char rec64[56];
    if (!read_at(le(locator + 8, 8), rec64) || le(rec64, 4) != k_end64_signature) return Entries();
    const std::uint64_t count64 = le(rec64 + 32, 8), size64 = le(rec64 + 40, 8), offset64 = le(rec64 + 48, 8);
    if ((count != 0xFFFF && count != count64) || (cd_size != 0xFFFFFFFF && cd_size != size64) ||
        (cd_offset != 0xFFFFFFFF && cd_offset != offset64)) {
      return unexpected(std::string("the zip64 end record names another central directory than the end record"));
    }
    count = count64, cd_size = size64, cd_offset = offset64;
  } else if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
    return Entries();
  }
  if (cd_offset > size || cd_size > size - cd_offset || count > cd_size / k_central_size) return Entries();
  std::vector<unsigned char> cd(static_cast<std::size_t>(cd_size));
  if (!read_at(cd_offset, cd)) return Entries();
  std::vector<CentralEntry> entries;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (cd.size() - at < k_central_size || le(&cd[at], 4) != k_central_signature) return Entries();
    std::size_t name_length = le(&cd[at + 28], 2), extra_length = le(&cd[at + 30], 2);
    std::size_t rest = name_length + extra_length + le(&cd[at + 32], 2);
    if (cd.size() - at - k_central_size < rest) return Entries();
    std::span<const unsigned char> extra(&cd[at + k_central_size + name_length], extra_length);
    entries.push_back(
        {header_name(std::string(reinterpret_cast<const char*>(&cd[at + k_central_size]), name_length),
                     extra),
         local_offset_of(&cd[at], extra)});
    at += k_central_size + rest;
  }
  return Entries(std::move(entries));
}

// The name the local header of `entry` stores, or nothing when there is no local header there.
std::optional<HeaderName> local_name(const ReadAt& read_at, const CentralEntry& entry) {
  unsigned char header[k_local_size];
  if (!read_at(entry.local_offset, header) || le(header, 4) != k_local_signature) return std::nullopt;
  std::size_t name_length = le(header + 26, 2), extra_length = le(header + 28, 2);
  std::vector<unsigned char> rest(name_length + extra_length);
  if (!read_at(entry.local_offset + k_local_size, rest)) return std::nullopt;
  return header_name(std::string(reinterpret_cast<const char*>(rest.data()), name_length),
                     std::span<const unsigned char>(rest).subspan(name_length));
}

// Whether the local header of every entry names it as the central directory does: the same raw
// bytes and the same Unicode Path fields, byte for byte (or none in either). Tools that read the
// local headers would otherwise unpack the package under other names. Fields that archivers
// legitimately write differently in the two headers (times, owners, zip64 sizes, padding) are
// not compared, and names may repeat.
Expected<Ok, std::string> check_local_names(const ReadAt& read_at, const std::vector<CentralEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HeaderName& central = entries[i].name;
    auto local = local_name(read_at, entries[i]);
    if (!local) return unexpected("entry " + std::to_string(i) + " has no local header");
    if (local->raw != central.raw || local->unicode_fields != central.unicode_fields) {
      return unexpected("the local header of entry " + std::to_string(i) + " (" +
                        base::to_utf8_lossy(central.written()) + ") stores another name");
    }
  }
  return Ok{};
}

// The reader library's name with each NUL of the stored name given as a space.
bool same_name(std::string_view stored, std::string_view library) {
  if (stored.size() != library.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != library[i] && !(stored[i] == '\0' && library[i] == ' ')) return false;
  }
  return true;
}

// Every entry's name as it is installed: the central directory is read again here, since the
// reader library gives a NUL in a name back as a space. The tail must hold exactly one end record
// that leads to a directory: with two, the reader library chooses by tests of its own, and the
// one checked here need not be the one it extracts from. That directory's names must agree with
// the library's, and its entries' local headers must name them the same way.
Expected<std::vector<std::string>, std::string> stored_names(zip_t* za, const ReadAt& read_at,
                                                             std::uint64_t size) {
  std::vector<std::string> library;
  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    // The library hands back a Unicode Path field's name instead of the raw one when it applies.
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) return unexpected(std::string(zip_strerror(za)));
    library.emplace_back(name);
  }
  const auto unreadable = [] { return unexpected(std::string("the central directory could not be read")); };
  std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(size, k_end_search));
  std::vector<unsigned char> tail(span);
  if (span < k_end_size || !read_at(size - span, tail)) return unreadable();
  std::optional<std::vector<CentralEntry>> found;
  for (std::size_t at = span - k_end_size + 1; at-- > 0;) {
    if (le(&tail[at], 4) != k_end_signature) continue;
    auto entries = central_from_end(read_at, size, size - span + at);
    if (!entries) return unexpected(entries.error());
    if (!*entries) continue;
    if (found) return unexpected(std::string("the archive holds more than one central directory"));
    found = std::move(**entries);
  }
  if (!found) return unreadable();
  for (std::size_t i = 0; i < found->size(); ++i) {
    if ((*found)[i].name.disputed) {
      return unexpected("the Unicode Path field of entry " + std::to_string(i) + " (" +
                        base::to_utf8_lossy((*found)[i].name.raw) + ") names it otherwise");
    }
  }
  if (found->size() != library.size()) return unreadable();
  for (std::size_t i = 0; i < found->size(); ++i)
    if (!same_name((*found)[i].name.written(), library[i])) return unreadable();
  if (auto local = check_local_names(read_at, *found); !local) return unexpected(local.error());
  std::vector<std::string> names;
  names.reserve(found->size());
  for (auto& entry : *found)
    names.push_back(entry.name.unicode ? std::move(*entry.name.unicode) : std::move(entry.name.raw));
  return names;
}

}  // namespace

std::optional<std::uint32_t> unix_mode_from(std::uint8_t host, std::uint32_t attributes) {
  if (attributes == 0) return std::nullopt;
  std::uint32_t upper = attributes >> 16;
  switch (host) {
    case ZIP_OPSYS_UNIX: return upper & 0170777;
    case ZIP_OPSYS_DOS: {
      std::uint32_t mode = (attributes & 0x10) ? 040775 : 0100664;
      if (attributes & 0x01) mode &= 0140555;
      return mode;
    }
    default:
      if (upper == 0) return std::nullopt;
      return upper & 0170777;
  }
}

ZipEntryReader::ZipEntryReader(ZipEntryReader&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)), size_(o.size_), read_(o.read_) {}
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& o) noexcept {
  if (this != &o) {
    if (file_) zip_fclose(file_);
    file_ = std::exchange(o.file_, nullptr);
    size_ = o.size_;
    read_ = o.read_;
  }
  return *this;
}
ZipEntryReader::~ZipEntryReader() {
  if (file_) zip_fclose(file_);
}

Expected<std::size_t, std::string> ZipEntryReader::read(std::span<unsigned char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  std::size_t want = buffer.size();
  bool at_size = size_ && read_ == *size_;
  if (size_ && !at_size) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *size_ - read_));
  // At the recorded size one more byte is asked for: none must come, and asking is what makes
  // the reader check the CRC-32.
  if (at_size) want = 1;
  zip_int64_t n = zip_fread(file_, buffer.data(), want);
  if (n < 0) return unexpected(std::string(zip_file_strerror(file_)));
  if (at_size && n > 0) return unexpected(std::string("the data runs past its recorded size"));
  if (size_ && n == 0 && read_ < *size_)
    return unexpected(std::string("the data ends before its recorded size"));
  if (at_size) return std::size_t{0};
  read_ += static_cast<std::uint64_t>(n);
  return static_cast<std::size_t>(n);
}

Expected<ZipArchive, std::string> ZipArchive::open_fd(int fd) {
  // Not zip_fdopen: it reads through a dup() of `fd`, which loses the close-on-exec flag, so every
  // program started while the archive is open (the self-update's swap script, and the new
  // launcher after it) would keep the package open. The stream reads `fd` itself.
  FILE* stream = ::fdopen(fd, "rb");
  if (!stream) {
    const int e = errno;
    ::close(fd);
    return unexpected(std::string(std::strerror(e)));
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
  if (!source) {
    std::fclose(stream);
    return unexpected(take_error_text(error));
  }
  // Freeing the source closes the stream.
  auto za = open_source(source, error);
  if (!za) return unexpected(za.error());
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    zip_discard(*za);
    return unexpected(std::string(std::strerror(e)));
  }
  // pread leaves the stream's own position alone.
  ReadAt read_at = [fd](std::uint64_t offset, std::span<unsigned char> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
      ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  auto names = stored_names(*za, read_at, static_cast<std::uint64_t>(st.st_size));
  if (!names) {
    zip_discard(*za);
    return unexpected(names.error());
  }
  return ZipArchive(*za, std::move(*names));
}

Expected<ZipArchive, std::string> ZipArchive::open_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(std::string(std::strerror(errno)));
  return open_fd(fd);
}

Expected<ZipArchive, std::string> ZipArchive::open_memory(std::span<const unsigned char> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) return unexpected(take_error_text(error));
  auto za = open_source(source, error);
  if (!za) return unexpected(za.error());
  ReadAt read_at = [bytes](std::uint64_t offset, std::span<unsigned char> buffer) {
    if (offset > bytes.size() || buffer.size() > bytes.size() - offset) return false;
    if (!buffer.empty()) std::memcpy(buffer.data(), bytes.data() + offset, buffer.size());
    return true;
  };
  auto names = stored_names(*za, read_at, bytes.size());
  if (!names) {
    zip_discard(*za);
    return unexpected(names.error());
  }
  return ZipArchive(*za, std::move(*names));
}

ZipArchive::ZipArchive(ZipArchive&& o) noexcept
    : archive_(std::exchange(o.archive_, nullptr)), names_(std::move(o.names_)) {}
ZipArchive& ZipArchive::operator=(ZipArchive&& o) noexcept {
  if (this != &o) {
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(o.archive_, nullptr);
    names_ = std::move(o.names_);
  }
  return *this;
}
ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);
}

std::size_t ZipArchive::size() const { return static_cast<std::size_t>(zip_get_num_entries(archive_, 0)); }

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
  auto at = std::find(names_.begin(), names_.end(), name);
  if (at == names_.end()) return std::nullopt;
  return static_cast<std::size_t>(at - names_.begin());
}

Expected<ZipEntryInfo, std::string> ZipArchive::info(std::size_t index) const {
  if (index >= names_.size()) return unexpected(std::string("no such entry"));
  ZipEntryInfo info;
  info.stored_name = names_[index];
  zip_uint8_t host = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive_, index, 0, &host, &attributes) != 0) {
    return unexpected(std::string(zip_strerror(archive_)));
  }
  info.unix_mode = unix_mode_from(host, attributes);
  return info;
}

Expected<ZipEntryReader, std::string> ZipArchive::open(std::size_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  std::optional<std::uint64_t> size;
  if (zip_stat_index(archive_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) size = st.size;
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return unexpected(std::string(zip_strerror(archive_)));
  return ZipEntryReader(file, size);
}

}  // namespace orvix::launcher::packages
