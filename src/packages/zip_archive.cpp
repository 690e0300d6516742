#include "src/packages/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
constexpr std::size_t k_end_size = 22;
constexpr std::size_t k_central_size = 46;
// The end record and the longest comment it can carry.
constexpr std::size_t k_end_search = k_end_size + 0xFFFF;

// The names of the central directory the end record at `end` points to, or nothing when it
// cannot be read.
std::optional<std::vector<std::string>> names_from_end(const ReadAt& read_at, std::uint64_t size,
                                                       std::uint64_t end) {
  unsigned char rec[k_end_size];
  if (!read_at(end, rec)) return std::nullopt;
  std::uint64_t count = le(rec + 10, 2), cd_size = le(rec + 12, 4), cd_offset = le(rec + 16, 4);
  if ((count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) && end >= 20) {
    unsigned char locator[20], rec64[56];
    if (!read_at(end - 20, locator) || le(locator, 4) != k_end64_locator_signature) return std::nullopt;
    if (!read_at(le(locator + 8, 8), rec64) || le(rec64, 4) != k_end64_signature) return std::nullopt;
    count = le(rec64 + 32, 8), cd_size = le(rec64 + 40, 8), cd_offset = le(rec64 + 48, 8);
  }
  if (cd_offset > size || cd_size > size - cd_offset || count > cd_size / k_central_size) return std::nullopt;
  std::vector<unsigned char> cd(static_cast<std::size_t>(cd_size));
  if (!read_at(cd_offset, cd)) return std::nullopt;
  std::vector<std::string> names;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (cd.size() - at < k_central_size || le(&cd[at], 4) != k_central_signature) return std::nullopt;
    std::size_t name_length = le(&cd[at + 28], 2);
    std::size_t rest = name_length + le(&cd[at + 30], 2) + le(&cd[at + 32], 2);
    if (cd.size() - at - k_central_size < rest) return std::nullopt;
    names.emplace_back(reinterpret_cast<const char*>(&cd[at + k_central_size]), name_length);
    at += k_central_size + rest;
  }
  return names;
}

// The reader library's name with each NUL of the stored name given as a space.
bool same_name(std::string_view stored, std::string_view library) {
  if (stored.size() != library.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != library[i] && !(stored[i] == '\0' && library[i] == ' ')) return false;
  }
  return true;
}

// Every entry's name as stored: the central directory is read again here, since the reader
// library gives a NUL in a name back as a space. The directory it found is the end record whose
// names agree with its own.
Expected<std::vector<std::string>, std::string> stored_names(zip_t* za, const ReadAt& read_at,
                                                             std::uint64_t size) {
  std::vector<std::string> library;
  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) return unexpected(std::string(zip_strerror(za)));
    library.emplace_back(name);
  }
  std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(size, k_end_search));
  std::vector<unsigned char> tail(span);
  if (span >= k_end_size && read_at(size - span, tail)) {
    for (std::size_t at = span - k_end_size + 1; at-- > 0;) {
      if (le(&tail[at], 4) != k_end_signature) continue;
      auto names = names_from_end(read_at, size, size - span + at);
      if (!names || names->size() != library.size()) continue;
      bool agree = true;
      for (std::size_t i = 0; agree && i < names->size(); ++i) agree = same_name((*names)[i], library[i]);
      if (agree) return std::move(*names);
    }
  }
  return unexpected(std::string("the central directory could not be read"));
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
