/*
 * Reads zip archives through libzip, with owning handles that close what they hold exactly once.
 * An archive comes from a descriptor, a path or memory; each route builds a libzip source and
 * hands it to one shared opening step. Entries are then addressed by index, which a name lookup
 * can supply, to get their name and mode or a reader for their content. Failures come back as
 * libzip's or the system's error text.
 */
#include "src/games/zip_archive.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvix::launcher::games {

namespace {

// The reader's text for `error`, which is finished with.
std::string take_error_text(zip_error_t& error) {
  // Copied before the error is released, because the returned text may belong to it.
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

}  // namespace

// Zero attributes mean that no mode was recorded. For a Unix host the mode sits in the upper 16
// bits: 0x81ED0000 gives 0100755. The mask keeps the file type and the rwx bits and drops setuid,
// setgid and sticky, so 0104755 also becomes 0100755.
std::optional<std::uint32_t> unix_mode_from(std::uint8_t host, std::uint32_t attributes) {
  if (attributes == 0) return std::nullopt;
  std::uint32_t upper = attributes >> 16;
  switch (host) {
    case ZIP_OPSYS_UNIX: return upper & 0170777;
    // DOS attributes carry no Unix mode, so one is built from the directory bit 0x10 and the
    // read-only bit 0x01. A read-only file goes from 0100664 to 0100444, a read-only directory
    // from 040775 to 040555.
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

ZipEntryReader::ZipEntryReader(ZipEntryReader&& o) noexcept : file_(std::exchange(o.file_, nullptr)) {}
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& o) noexcept {
  // Without this test a self-move would close the file and then keep the closed handle.
  if (this != &o) {
    if (file_) zip_fclose(file_);
    file_ = std::exchange(o.file_, nullptr);
  }
  return *this;
}
ZipEntryReader::~ZipEntryReader() {
  if (file_) zip_fclose(file_);
}

// Returns 0 at the end of the entry; a caller that wants all of it keeps reading until then.
Expected<std::size_t, std::string> ZipEntryReader::read(std::span<unsigned char> buffer) {
  zip_int64_t n = zip_fread(file_, buffer.data(), buffer.size());
  if (n < 0) return unexpected(std::string(zip_file_strerror(file_)));
  return static_cast<std::size_t>(n);
}

// Takes over `fd` whatever the outcome: a failure at any step closes it, so the caller must not.
Expected<ZipArchive, std::string> ZipArchive::open_fd(int fd) {
  // Not zip_fdopen: it reads through a dup() of `fd`, which loses the close-on-exec flag, so every
  // program started while the archive is open (the self-update's swap script, and the new
  // launcher after it) would keep the package open. The stream reads `fd` itself.
  FILE* stream = ::fdopen(fd, "rb");
  if (!stream) {
    // Saved first, since close() may overwrite errno.
    const int e = errno;
    ::close(fd);
    return unexpected(std::string(std::strerror(e)));
  }
  zip_error_t error;
  zip_error_init(&error);
  // Start 0 and length -1 cover the whole file. If this fails the stream still belongs to this
  // function, which must close it.
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
  if (!source) {
    std::fclose(stream);
    return unexpected(take_error_text(error));
  }
  // Freeing the source closes the stream.
  auto za = open_source(source, error);
  if (!za) return unexpected(za.error());
  return ZipArchive(*za);
}

Expected<ZipArchive, std::string> ZipArchive::open_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(std::string(std::strerror(errno)));
  return open_fd(fd);
}

Expected<ZipArchive, std::string> ZipArchive::open_memory(std::span<const unsigned char> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It isn't copied either, so `bytes` must outlive the
  // archive and its readers.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) return unexpected(take_error_text(error));
  auto za = open_source(source, error);
  if (!za) return unexpected(za.error());
  return ZipArchive(*za);
}

ZipArchive::ZipArchive(ZipArchive&& o) noexcept : archive_(std::exchange(o.archive_, nullptr)) {}
ZipArchive& ZipArchive::operator=(ZipArchive&& o) noexcept {
  if (this != &o) {
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(o.archive_, nullptr);
  }
  return *this;
}
ZipArchive::~ZipArchive() {
  // Discarding releases the archive without attempting to write anything back.
  if (archive_) zip_discard(archive_);
}

std::size_t ZipArchive::size() const { return static_cast<std::size_t>(zip_get_num_entries(archive_, 0)); }

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
  // libzip needs a terminated string, which a view doesn't promise. The raw flag compares the
  // stored bytes without converting their encoding, matching the names that info() reports.
  std::string n(name);
  zip_int64_t index = zip_name_locate(archive_, n.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

Expected<ZipEntryInfo, std::string> ZipArchive::info(std::size_t index) const {
  const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
  if (!name) return unexpected(std::string(zip_strerror(archive_)));
  ZipEntryInfo info;
  info.stored_name = name;
  zip_uint8_t host = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive_, index, 0, &host, &attributes) != 0) {
    return unexpected(std::string(zip_strerror(archive_)));
  }
  info.unix_mode = unix_mode_from(host, attributes);
  return info;
}

Expected<ZipEntryReader, std::string> ZipArchive::open(std::size_t index) const {
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return unexpected(std::string(zip_strerror(archive_)));
  return ZipEntryReader(file);
}

}  // namespace orvix::launcher::games
