#include "src/packages/zip_archive.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "src/base/text.hpp"
#include "src/packages/entry_kind.hpp"

namespace orvix::launcher::packages {

// The archive's bytes: a file read with pread (its own position never moves) or a block of memory.
class ZipSource {
 public:
  virtual ~ZipSource() = default;
  std::uint64_t size() const { return size_; }
  /// Reads `buffer.size()` bytes at `offset`; false when they are not all there.
  virtual bool read_at(std::uint64_t offset, std::span<unsigned char> buffer) const = 0;
  /// The bytes at `offset` without a copy, where the archive is in memory.
  virtual std::optional<std::span<const unsigned char>> view(std::uint64_t, std::uint64_t) const {
    return std::nullopt;
  }

 protected:
  std::uint64_t size_ = 0;
};

struct ZipInflate {
  z_stream stream{};
  /// Stored bytes read from a file and not yet inflated.
  std::vector<unsigned char> input;
  bool ended = false;
  ~ZipInflate() { inflateEnd(&stream); }
};

namespace {

class FileSource final : public ZipSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd) { size_ = size; }
  ~FileSource() override { ::close(fd_); }
  bool read_at(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    if (offset > size_ || buffer.size() > size_ - offset) return false;
    std::size_t done = 0;
    while (done < buffer.size()) {
      ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

class MemorySource final : public ZipSource {
 public:
  explicit MemorySource(std::span<const unsigned char> bytes) : bytes_(bytes) { size_ = bytes.size(); }
  bool read_at(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    auto at = view(offset, buffer.size());
    if (!at) return false;
    if (!buffer.empty()) std::memcpy(buffer.data(), at->data(), buffer.size());
    return true;
  }
  std::optional<std::span<const unsigned char>> view(std::uint64_t offset,
                                                     std::uint64_t length) const override {
    if (offset > size_ || length > size_ - offset) return std::nullopt;
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

 private:
  std::span<const unsigned char> bytes_;
};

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
constexpr std::uint32_t k_descriptor_signature = 0x08074b50;
constexpr std::size_t k_end_size = 22;
constexpr std::size_t k_end64_locator_size = 20;
constexpr std::size_t k_end64_fixed_size = 56;
constexpr std::size_t k_central_size = 46;
constexpr std::size_t k_local_size = 30;
// The end record and the longest comment it can carry.
constexpr std::size_t k_end_search = k_end_size + 0xFFFF;
constexpr std::uint16_t k_zip64_field = 0x0001;
constexpr std::uint16_t k_unicode_path_field = 0x7075;
constexpr std::uint32_t k_saturated = 0xFFFFFFFF;
// Flags: encrypted (0), data descriptor (3), strong encryption (6), masked local header (13).
constexpr std::uint16_t k_flag_encrypted = 0x0001, k_flag_descriptor = 0x0008, k_flag_strong = 0x0040,
                        k_flag_masked = 0x2000;
// The flags read here: the deflate options (1, 2), the data descriptor (3), the UTF-8 name (11).
// Any other bit means something to some reader that this one would not do.
constexpr std::uint16_t k_flags_read = 0x0002 | 0x0004 | k_flag_descriptor | k_flag_utf8_name;
// Signatures that may stand nowhere in the end record's comment: a tool that searches the tail
// for one (or looks for a locator right before the end record) would take it.
constexpr std::pair<std::string_view, std::string_view> k_comment_signatures[] = {
    {"PK\x05\x06", "the end record is not the last one of the archive"},
    {"PK\x06\x06", "the end record's comment holds a zip64 end record's signature"},
    {"PK\x06\x07", "the end record's comment holds a zip64 locator's signature"},
};
// The version needed to extract that this reader covers, 4.5 (zip64); some tools refuse more.
constexpr std::uint16_t k_version_read = 45;
// Stored bytes read from a file at once for inflating.
constexpr std::size_t k_input_buffer = 65536;

// One entry's name as a header stores it: the raw bytes, the header's Unicode Path fields exactly
// as stored, and the name's UTF-8 form where the field applies.
struct HeaderName {
  std::string raw;
  /// Every Unicode Path field of the header, whole (id and length included), in order.
  std::string unicode_fields;
  std::optional<std::string> unicode;
  /// A field that names the entry otherwise but is not applied here, which other tools apply.
  bool disputed = false;
  /// A field that is not applied though it names the entry as it is: unzip refuses some of
  /// these archives as overlapping where the other tools read them.
  bool idle = false;
  /// The extra field divides into whole records, as every reader must find it.
  bool whole_extra = true;
  /// The name the entry is installed under: archivers that record both forms (Info-ZIP outside a
  /// UTF-8 locale, as on Windows, whose raw bytes are in the local code page) mean the UTF-8 one.
  const std::string& written() const { return unicode ? *unicode : raw; }
};

// The CRC-32, sizes and method a header records, with the zip64 field's values where the 32-bit
// fields are saturated.
struct Recorded {
  /// The version needed to extract, the general-purpose flags and the method.
  std::uint16_t needed = 0, flags = 0, method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed = 0, size = 0;
  /// A saturated field whose zip64 value is missing.
  bool zip64_missing = false;
  /// The header carries a zip64 field (its data descriptor then holds 64-bit sizes).
  bool zip64 = false;
};

// What the central directory says of one entry.
struct CentralEntry {
  HeaderName name;
  Recorded recorded;
  std::uint8_t host = 0;
  std::uint32_t attributes = 0;
  /// The internal attributes (bit 0: the data is text).
  std::uint16_t internal = 0;
  std::uint64_t local_offset = 0;
  /// The number of the disk the entry begins on.
  std::uint32_t disk = 0;
  /// Where it is installed, once its name is judged.
  EntryPath path;
};

// The directory an end record leads to and where each of the tail's structures stands.
struct Directory {
  std::vector<CentralEntry> entries;
  std::uint64_t offset = 0, size = 0;
  /// Bytes of the directory its records take up.
  std::uint64_t used = 0;
  std::uint64_t end_at = 0;
  /// The zip64 end record's offset and its length, where there is one.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> zip64;
};

std::uint32_t crc32_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string_view text_of(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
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

// The raw name and its Unicode Path form. Tools differ in when they apply the field: some to any
// raw name, others only where the raw bytes are not UTF-8, or whatever its version, or to the
// local header's field alone. It is applied here as Info-ZIP writes it (one version 1 field, its
// CRC-32 of the raw name matching, valid UTF-8, on a raw name that is not UTF-8), where every one
// of them applies it; any other field that would rename the entry is disputed.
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
  name.whole_extra = at == extra.size();
  auto names_otherwise = [&](std::span<const unsigned char> field) {
    return field.size() >= 5 && text_of(field.subspan(5)) != name.raw;
  };
  if (fields.size() == 1 && !base::is_valid_utf8(name.raw)) {
    auto field = fields.front();
    std::string unicode = field.size() >= 5 ? std::string(text_of(field.subspan(5))) : std::string();
    if (field.size() >= 5 && field[0] == 1 && le(field.data() + 1, 4) == crc32_of(name.raw) &&
        base::is_valid_utf8(unicode)) {
      name.unicode = std::move(unicode);
      return name;
    }
  }
  for (auto field : fields) name.disputed = name.disputed || names_otherwise(field);
  name.idle = !fields.empty();
  return name;
}

// The values of a header at `fixed` (the CRC-32 at +0, compressed size at +4, size at +8), each
// saturated one taken from the zip64 field in its order (size, compressed size, then `offset`,
// the central record's local header offset, where one is given).
Recorded recorded_of(const unsigned char* fixed, std::uint16_t flags, std::uint16_t method,
                     std::span<const unsigned char> extra, std::uint64_t* offset) {
  Recorded r{0, flags, method, static_cast<std::uint32_t>(le(fixed, 4)), le(fixed + 4, 4), le(fixed + 8, 4)};
  auto field = extra_field(extra, k_zip64_field);
  r.zip64 = field.has_value();
  std::size_t at = 0;
  for (std::uint64_t* value : {&r.size, &r.compressed, offset}) {
    if (!value || *value != k_saturated) continue;
    if (!field || field->size() < at + 8) {
      r.zip64_missing = true;
      continue;
    }
    *value = le(field->data() + at, 8);
    at += 8;
  }
  return r;
}

// The bytes of a central directory, read a block at a time as its records are parsed: a
// directory that an end record names but that holds no records costs one block, not its size.
class DirectoryBytes {
 public:
  DirectoryBytes(const ZipSource& source, std::uint64_t offset, std::uint64_t size)
      : source_(source), offset_(offset), size_(size) {}
  /// The `length` bytes at `at` in the directory; null when they are not all in it or unreadable.
  const unsigned char* at(std::uint64_t at, std::size_t length) {
    if (at > size_ || length > size_ - at) return nullptr;
    if (at < block_at_ || at + length > block_at_ + block_.size()) {
      block_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(length, k_block), size_ - at)));
      block_at_ = at;
      if (!source_.read_at(offset_ + at, block_)) {
        block_.clear();
        return nullptr;
      }
    }
    return block_.data() + (at - block_at_);
  }

 private:
  static constexpr std::size_t k_block = 1 << 20;
  const ZipSource& source_;
  std::uint64_t offset_, size_;
  std::vector<unsigned char> block_;
  std::uint64_t block_at_ = 0;
};

// The directory the end record at `end` points to. With a zip64 locator before the end record
// the zip64 record is the one read whatever the 32-bit fields hold; those that are not saturated
// must name the same directory, or tools that read only them would find another one. Every
// disk number is 0 and every count of one disk's entries the total: a reader that streams the
// archive, as bsdtar does when its seeking reader declines such a tail, would read the local
// records instead.
Expected<Directory, std::string> central_from_end(const ZipSource& source, std::uint64_t end) {
  const auto unreadable = [] { return unexpected(std::string("the central directory could not be read")); };
  const auto refused = [](const char* reason) { return unexpected(std::string(reason)); };
  const std::uint64_t size = source.size();
  unsigned char rec[k_end_size];
  if (!source.read_at(end, rec)) return unreadable();
  Directory dir;
  dir.end_at = end;
  if (le(rec + 4, 2) != 0 || le(rec + 6, 2) != 0) return refused("the end record names another disk than 0");
  if (le(rec + 8, 2) != le(rec + 10, 2))
    return refused("the end record counts the entries of its disk otherwise than all of them");
  std::uint64_t count = le(rec + 10, 2), cd_size = le(rec + 12, 4), cd_offset = le(rec + 16, 4);
  unsigned char locator[k_end64_locator_size];
  bool zip64 = end >= k_end64_locator_size && source.read_at(end - k_end64_locator_size, locator) &&
               le(locator, 4) == k_end64_locator_signature;
  if (zip64) {
    if (le(locator + 4, 4) != 0) return refused("the zip64 locator names another disk than 0");
    if (le(locator + 16, 4) != 1) return refused("the zip64 locator counts another number of disks than 1");
    unsigned char rec64[k_end64_fixed_size];
    const std::uint64_t at64 = le(locator + 8, 8);
    if (!source.read_at(at64, rec64) || le(rec64, 4) != k_end64_signature) return unreadable();
    if (le(rec64 + 16, 4) != 0 || le(rec64 + 20, 4) != 0)
      return refused("the zip64 end record names another disk than 0");
    if (le(rec64 + 24, 8) != le(rec64 + 32, 8))
      return refused("the zip64 end record counts the entries of its disk otherwise than all of them");
    const std::uint64_t count64 = le(rec64 + 32, 8), size64 = le(rec64 + 40, 8), offset64 = le(rec64 + 48, 8);
    if ((count != 0xFFFF && count != count64) || (cd_size != k_saturated && cd_size != size64) ||
        (cd_offset != k_saturated && cd_offset != offset64)) {
      return refused("the zip64 end record names another central directory than the end record");
    }
    count = count64, cd_size = size64, cd_offset = offset64;
    // The record's own length counts from after its length field; Python refuses a record with
    // extensible data after its fixed fields.
    const std::uint64_t length = le(rec64 + 4, 8);
    if (length != k_end64_fixed_size - 12) return refused("the zip64 end record holds extensible data");
    dir.zip64 = {at64, length > UINT64_MAX - 12 ? UINT64_MAX : length + 12};
  } else if (count == 0xFFFF || cd_size == k_saturated || cd_offset == k_saturated) {
    return unreadable();
  }
  if (cd_offset > size || cd_size > size - cd_offset || count > cd_size / k_central_size) return unreadable();
  DirectoryBytes cd(source, cd_offset, cd_size);
  std::uint64_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned char* record = cd.at(at, k_central_size);
    if (!record || le(record, 4) != k_central_signature) return unreadable();
    std::size_t name_length = le(record + 28, 2), extra_length = le(record + 30, 2);
    std::size_t rest = name_length + extra_length + le(record + 32, 2);
    record = cd.at(at, k_central_size + rest);
    if (!record) return unreadable();
    std::span<const unsigned char> extra(record + k_central_size + name_length, extra_length);
    CentralEntry entry;
    entry.name = header_name(std::string(text_of({record + k_central_size, name_length})), extra);
    entry.local_offset = le(record + 42, 4);
    entry.recorded = recorded_of(record + 16, static_cast<std::uint16_t>(le(record + 8, 2)),
                                 static_cast<std::uint16_t>(le(record + 10, 2)), extra, &entry.local_offset);
    entry.host = record[5];
    entry.attributes = static_cast<std::uint32_t>(le(record + 38, 4));
    entry.internal = static_cast<std::uint16_t>(le(record + 36, 2));
    entry.disk = static_cast<std::uint32_t>(le(record + 34, 2));
    entry.recorded.needed = static_cast<std::uint16_t>(le(record + 6, 2));
    dir.entries.push_back(std::move(entry));
    at += k_central_size + rest;
  }
  dir.offset = cd_offset, dir.size = cd_size, dir.used = at;
  return dir;
}

// The one end record of the tail and its directory, the only one read. The end record is the
// first end signature of the file's last 64 KiB whose comment, followed by zero bytes alone (a
// writer's padding to a block, as bsdtar's to a pipe), runs to the end of the file: the record,
// the comment and the padding fit where bsdtar's seeking reader finds the record. From the
// record's own fields on, no end record signature may follow, nor a zip64 record's or a
// locator's in the comment: tools that search from the end would take that one instead.
Expected<Directory, std::string> find_directory(const ZipSource& source) {
  const std::uint64_t size = source.size();
  const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(size, k_end_search));
  std::vector<unsigned char> tail(span);
  if (span < k_end_size || !source.read_at(size - span, tail))
    return unexpected(std::string("the central directory could not be read"));
  // bsdtar's seeking reader looks for the end record in the last 16 KiB only and streams the
  // file from its start when it is further: the record, comment and padding must fit there.
  constexpr std::size_t k_seeking_tail = 16383;
  // The comment reaches at least past the tail's last byte that is not zero.
  std::size_t filled = span;
  while (filled > 0 && tail[filled - 1] == 0) --filled;
  const std::string_view text = text_of(tail);
  bool signed_record = false;
  for (std::size_t at = text.find(k_comment_signatures[0].first);
       at != std::string_view::npos && at + k_end_size <= span;
       at = text.find(k_comment_signatures[0].first, at + 1)) {
    signed_record = true;
    const std::size_t comment_end = at + k_end_size + le(&tail[at + 20], 2);
    if (comment_end > span || comment_end < filled) continue;
    // An end signature within the record's own fields counts too: a search from the end finds it.
    for (const auto& [signature, refusal] : k_comment_signatures) {
      const std::size_t from = signature == k_comment_signatures[0].first ? at + 1 : at + k_end_size;
      if (text.substr(from, comment_end - from).find(signature) != std::string_view::npos)
        return unexpected(std::string(refusal));
    }
    if (span - at > k_seeking_tail)
      return unexpected(
          std::string("the end record's comment and padding run past the last 16 KiB of the archive"));
    return central_from_end(source, size - span + at);
  }
  return unexpected(std::string(signed_record ? "the end record's comment does not end the archive"
                                              : "the central directory could not be read"));
}

std::string entry_text(std::size_t i, const HeaderName& name) {
  return "entry " + std::to_string(i) + " (" + base::to_utf8_lossy(name.written()) + ")";
}

// A local header as it stands at its offset: its name, what it records, where its data begins.
struct LocalHeader {
  HeaderName name;
  Recorded recorded;
  std::uint64_t data_at = 0;
};

std::optional<LocalHeader> local_header(const ZipSource& source, std::uint64_t offset) {
  unsigned char header[k_local_size];
  if (!source.read_at(offset, header) || le(header, 4) != k_local_signature) return std::nullopt;
  std::size_t name_length = le(header + 26, 2), extra_length = le(header + 28, 2);
  std::vector<unsigned char> rest(name_length + extra_length);
  if (!source.read_at(offset + k_local_size, rest)) return std::nullopt;
  std::span<const unsigned char> extra = std::span<const unsigned char>(rest).subspan(name_length);
  LocalHeader local;
  local.name = header_name(std::string(text_of({rest.data(), name_length})), extra);
  local.recorded = recorded_of(header + 14, static_cast<std::uint16_t>(le(header + 6, 2)),
                               static_cast<std::uint16_t>(le(header + 8, 2)), extra, nullptr);
  local.recorded.needed = static_cast<std::uint16_t>(le(header + 4, 2));
  local.data_at = offset + k_local_size + rest.size();
  return local;
}

// Where the data descriptor after `data_end` ends, when it records exactly what the central
// directory does; it may carry its signature or not, and holds 64-bit sizes where the local
// header has a zip64 field.
std::optional<std::uint64_t> descriptor_end(const ZipSource& source, std::uint64_t data_end,
                                            const Recorded& central, bool sizes64) {
  const int width = sizes64 ? 8 : 4;
  unsigned char d[4 + 4 + 16];
  for (bool signed_form : {true, false}) {
    // A stored entry's end can only be found by the signature: a streaming reader needs it.
    if (!signed_form && central.method == 0) break;
    const std::size_t length = (signed_form ? 4u : 0u) + 4u + 2u * static_cast<std::size_t>(width);
    if (!source.read_at(data_end, std::span(d, length))) continue;
    const unsigned char* p = d;
    if (signed_form) {
      if (le(p, 4) != k_descriptor_signature) continue;
      p += 4;
    }
    if (le(p, 4) == central.crc32 && le(p + 4, width) == central.compressed &&
        le(p + 4 + width, width) == central.size) {
      return data_end + length;
    }
  }
  return std::nullopt;
}

// Where stored data of `length` bytes at `offset` holds, before its end, a data descriptor's
// signature followed by the CRC-32 of the bytes before it: a reader that streams a stored entry
// with a descriptor (bsdtar from a pipe, or when its seeking reader declines the tail) ends the
// entry at the first such descriptor and reads what follows as the next record. One pass, the
// CRC-32 kept running from one signature to the next; nothing when there is none.
Expected<std::optional<std::uint64_t>, std::string> inner_descriptor(const ZipSource& source,
                                                                     std::uint64_t offset,
                                                                     std::uint64_t length) {
  // A signature and the CRC-32 after it, which may run past the data into what follows it.
  constexpr std::size_t k_look = 8;
  std::vector<unsigned char> buffer(k_input_buffer + k_look - 1);
  std::uint32_t crc = 0;
  std::uint64_t crc_at = 0;  // the data before this offset is in `crc`
  for (std::uint64_t chunk = 0; chunk < length; chunk += k_input_buffer) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(k_input_buffer, length - chunk));
    const std::size_t held =
        static_cast<std::size_t>(std::min<std::uint64_t>(n + k_look - 1, source.size() - (offset + chunk)));
    if (!source.read_at(offset + chunk, std::span(buffer.data(), held)))
      return unexpected(std::string("the archive could not be read"));
    auto crc_to = [&](std::size_t i) {
      const std::size_t from = static_cast<std::size_t>(crc_at - chunk);
      crc = static_cast<std::uint32_t>(crc32(crc, buffer.data() + from, static_cast<uInt>(i - from)));
      crc_at = chunk + i;
    };
    for (std::size_t i = 0; i + k_look <= held && i < n; ++i) {
      const void* p = std::memchr(buffer.data() + i, 'P', n - i);
      if (!p) break;
      i = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - buffer.data());
      if (i + k_look > held || le(&buffer[i], 4) != k_descriptor_signature) continue;
      crc_to(i);
      if (le(&buffer[i + 4], 4) == crc) return std::optional<std::uint64_t>(chunk + i);
    }
    crc_to(n);
  }
  return std::optional<std::uint64_t>();
}

// Whether one value of the local header agrees with the central directory's: equal, or zero
// where a data descriptor carries it.
bool agrees(std::uint64_t local, std::uint64_t central, bool descriptor) {
  return local == central || (descriptor && local == 0);
}

// Every byte of the archive in exactly one structure: the local records contiguous from offset 0
// in the directory's order (header, data, descriptor where flag 3 says so), then the directory,
// then the zip64 end record ending where its locator begins, then the end record. Each local
// header names the entry as the directory does (checked first, over all entries, so that a name
// is told before a layout) and records its method, flags, CRC-32 and sizes.
Expected<std::vector<std::uint64_t>, std::string> check_layout(const ZipSource& source,
                                                               const Directory& dir) {
  std::vector<LocalHeader> locals;
  for (std::size_t i = 0; i < dir.entries.size(); ++i) {
    const CentralEntry& central = dir.entries[i];
    auto local = local_header(source, central.local_offset);
    if (!local) return unexpected("entry " + std::to_string(i) + " has no local header");
    if (local->name.raw != central.name.raw || local->name.unicode_fields != central.name.unicode_fields) {
      return unexpected("the local header of " + entry_text(i, central.name) + " stores another name");
    }
    if (!local->name.whole_extra) {
      return unexpected("the local header of " + entry_text(i, central.name) +
                        " has an extra field that does not divide into whole records");
    }
    locals.push_back(std::move(*local));
  }
  std::uint64_t next = 0;
  for (std::size_t i = 0; i < dir.entries.size(); ++i) {
    const CentralEntry& central = dir.entries[i];
    const Recorded &c = central.recorded, &l = locals[i].recorded;
    const std::string entry = entry_text(i, central.name);
    if (central.local_offset != next)
      return unexpected(
          entry + " does not begin where " +
          (i == 0 ? std::string("the archive does") : "entry " + std::to_string(i - 1) + " ends"));
    if (c.zip64_missing || l.zip64_missing)
      return unexpected(entry + " lacks the zip64 field its sizes need");
    if (l.needed > k_version_read)
      return unexpected("the local header of " + entry + " needs a later version than 4.5 to be extracted");
    if (l.method != c.method || l.flags != c.flags)
      return unexpected("the local header of " + entry + " records another method or other flags");
    const bool descriptor = (c.flags & k_flag_descriptor) != 0;
    if (!agrees(l.crc32, c.crc32, descriptor) || !agrees(l.compressed, c.compressed, descriptor) ||
        !agrees(l.size, c.size, descriptor)) {
      return unexpected("the local header of " + entry + " records other sizes or another CRC-32");
    }
    const std::uint64_t data_at = locals[i].data_at;
    if (c.compressed > source.size() || data_at > source.size() - c.compressed)
      return unexpected("the data of " + entry + " runs past the archive");
    next = data_at + c.compressed;
    if (descriptor && c.method == 0) {
      auto inner = inner_descriptor(source, data_at, c.compressed);
      if (!inner) return unexpected(inner.error());
      if (*inner) {
        return unexpected("the data of " + entry + " holds a data descriptor of its first " +
                          std::to_string(**inner) + " bytes");
      }
    }
    if (descriptor) {
      auto end =
          descriptor_end(source, next, c, l.zip64 || c.compressed >= k_saturated || c.size >= k_saturated);
      if (!end)
        return unexpected("the data descriptor of " + entry + " does not record what the directory does");
      next = *end;
    }
  }
  if (next != dir.offset)
    return unexpected(std::string("the central directory does not begin where the last entry ends"));
  if (dir.used != dir.size)
    return unexpected(std::string("the central directory holds bytes after its last record"));
  std::uint64_t after = dir.offset + dir.size;
  if (dir.zip64) {
    if (dir.zip64->first != after)
      return unexpected(std::string("the zip64 end record does not begin where the central directory ends"));
    if (dir.zip64->second > dir.end_at - k_end64_locator_size - after)
      return unexpected(std::string("the zip64 end record runs past its locator"));
    if (dir.zip64->first + dir.zip64->second != dir.end_at - k_end64_locator_size)
      return unexpected(std::string("the zip64 end record does not end where its locator begins"));
    after = dir.end_at;
  }
  if (after != dir.end_at)
    return unexpected(std::string("the end record does not begin where the central directory ends"));
  std::vector<std::uint64_t> data_at;
  data_at.reserve(locals.size());
  for (const auto& local : locals) data_at.push_back(local.data_at);
  return data_at;
}

// Each entry's name, judged: the extra field in whole records, no disputed Unicode Path field,
// and a name that every common reader places where `entry_path` does.
Expected<Ok, std::string> check_names(Directory& dir) {
  // The first entry with a data descriptor: beside any entry that a Unicode Path field names,
  // unzip reads the archive as overlapping and refuses it (an empty file's descriptor included).
  const auto described = std::find_if(dir.entries.begin(), dir.entries.end(), [](const CentralEntry& e) {
    return (e.recorded.flags & k_flag_descriptor) != 0;
  });
  for (std::size_t i = 0; i < dir.entries.size(); ++i) {
    CentralEntry& entry = dir.entries[i];
    if (!entry.name.whole_extra)
      return unexpected("the extra field of " + entry_text(i, entry.name) +
                        " does not divide into whole records");
    if (entry.name.disputed) {
      return unexpected("the Unicode Path field of entry " + std::to_string(i) + " (" +
                        base::to_utf8_lossy(entry.name.raw) + ") names it otherwise");
    }
    if (entry.name.idle) {
      return unexpected("the Unicode Path field of entry " + std::to_string(i) + " (" +
                        base::to_utf8_lossy(entry.name.raw) +
                        ") is one that no tool needs and not every tool reads alike");
    }
    if (entry.name.unicode && (entry.recorded.flags & k_flag_descriptor)) {
      return unexpected(
          entry_text(i, entry.name) +
          " is named by a Unicode Path field and has a data descriptor, which unzip reads as overlapping");
    }
    if (entry.name.unicode && described != dir.entries.end()) {
      const auto at = static_cast<std::size_t>(described - dir.entries.begin());
      return unexpected(entry_text(i, entry.name) + " is named by a Unicode Path field beside " +
                        entry_text(at, described->name) +
                        " with a data descriptor, which unzip reads as overlapping");
    }
    auto path = entry_path(entry.name.raw, entry.name.unicode, entry.recorded.flags, entry.host);
    if (!path) return unexpected(entry_text(i, entry.name) + " " + path.error());
    entry.path = std::move(*path);
  }
  return Ok{};
}

// No two entries (a folder and a file included) that any common reader installs at one place,
// which tools would resolve each their own way.
Expected<Ok, std::string> check_places(const Directory& dir) {
  std::map<std::string, std::size_t> places;
  for (std::size_t i = 0; i < dir.entries.size(); ++i) {
    const CentralEntry& entry = dir.entries[i];
    for (auto& place : entry_places(entry.name.raw, entry.path, entry.recorded.flags)) {
      auto [at, fresh] = places.emplace(std::move(place), i);
      if (!fresh && at->second != i) {
        return unexpected(entry_text(at->second, dir.entries[at->second].name) + " and " +
                          entry_text(i, entry.name) + " are installed under one name");
      }
    }
  }
  return Ok{};
}

Expected<Ok, std::string> check_methods(const Directory& dir) {
  for (std::size_t i = 0; i < dir.entries.size(); ++i) {
    const Recorded& r = dir.entries[i].recorded;
    if (r.flags & (k_flag_encrypted | k_flag_strong | k_flag_masked))
      return unexpected(entry_text(i, dir.entries[i].name) + " is encrypted");
    if (r.flags & ~k_flags_read) {
      char bits[8];
      std::snprintf(bits, sizeof bits, "0x%04X", static_cast<unsigned>(r.flags & ~k_flags_read));
      return unexpected(entry_text(i, dir.entries[i].name) + " sets general-purpose flags " + bits +
                        ", which are not read here");
    }
    if (dir.entries[i].disk != 0)
      return unexpected(entry_text(i, dir.entries[i].name) + " begins on another disk than 0");
    if (r.needed > k_version_read)
      return unexpected(entry_text(i, dir.entries[i].name) +
                        " needs a later version than 4.5 to be extracted");
    if (r.method != 0 && r.method != 8) {
      return unexpected(entry_text(i, dir.entries[i].name) + " is compressed by method " +
                        std::to_string(r.method) + ", which is not supported");
    }
    if (r.method == 0 && r.compressed != r.size)
      return unexpected(entry_text(i, dir.entries[i].name) + " is stored with two different sizes");
    // A deflate stream takes two bytes at least; a streaming reader fails on none.
    if (r.method == 8 && r.compressed == 0)
      return unexpected(entry_text(i, dir.entries[i].name) + " is deflated but holds no deflate stream");
  }
  return Ok{};
}

}  // namespace

std::optional<std::uint32_t> unix_mode_from(std::uint8_t host, std::uint32_t attributes) {
  constexpr std::uint8_t k_dos = 0, k_unix = 3;
  if (attributes == 0) return std::nullopt;
  std::uint32_t upper = attributes >> 16;
  switch (host) {
    case k_unix:
      return upper & 0170777;
    case k_dos: {
      std::uint32_t mode = (attributes & 0x10) ? 040775 : 0100664;
      if (attributes & 0x01) mode &= 0140555;
      return mode;
    }
    default:
      if (upper == 0) return std::nullopt;
      return upper & 0170777;
  }
}

ZipEntryReader::ZipEntryReader(std::shared_ptr<const ZipSource> source, ZipEntryData data)
    : source_(std::move(source)), data_(data) {}
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

Expected<std::size_t, std::string> ZipEntryReader::inflate_into(std::span<unsigned char> buffer) {
  ZipInflate& z = *inflate_;
  z.stream.next_out = buffer.data();
  z.stream.avail_out = static_cast<uInt>(buffer.size());
  while (z.stream.avail_out > 0 && !z.ended) {
    if (z.stream.avail_in == 0 && taken_ < data_.compressed) {
      const std::uint64_t want = std::min<std::uint64_t>(data_.compressed - taken_, k_input_buffer);
      const std::uint64_t at = data_.offset + taken_;
      if (auto view = source_->view(at, want)) {
        z.stream.next_in = const_cast<Bytef*>(view->data());
      } else {
        z.input.resize(k_input_buffer);
        if (!source_->read_at(at, std::span(z.input.data(), static_cast<std::size_t>(want))))
          return unexpected(std::string("the archive could not be read"));
        z.stream.next_in = z.input.data();
      }
      z.stream.avail_in = static_cast<uInt>(want);
      taken_ += want;
    }
    const uInt before = z.stream.avail_out;
    const int status = ::inflate(&z.stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      z.ended = true;
      if (z.stream.avail_in != 0 || taken_ != data_.compressed)
        return unexpected(std::string("the compressed data does not end where its stream does"));
    } else if (status == Z_BUF_ERROR && z.stream.avail_in == 0 && taken_ == data_.compressed) {
      return unexpected(std::string("the compressed data ends before its stream"));
    } else if (status != Z_OK && !(status == Z_BUF_ERROR && before != z.stream.avail_out)) {
      return unexpected(std::string("the compressed data is damaged"));
    }
  }
  return buffer.size() - z.stream.avail_out;
}

Expected<std::size_t, std::string> ZipEntryReader::read(std::span<unsigned char> buffer) {
  if (buffer.empty() || done_) return std::size_t{0};
  const bool at_size = read_ == data_.size;
  std::size_t want = buffer.size();
  if (!at_size) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, data_.size - read_));
  // At the recorded size one more byte is asked for: none must come.
  if (at_size) want = 1;
  std::size_t n = 0;
  if (data_.method == 0) {
    if (!at_size) {
      if (!source_->read_at(data_.offset + read_, buffer.first(want)))
        return unexpected(std::string("the archive could not be read"));
      n = want;
    }
  } else {
    if (!inflate_) {
      inflate_ = std::make_unique<ZipInflate>();
      if (inflateInit2(&inflate_->stream, -MAX_WBITS) != Z_OK) {
        inflate_.reset();
        return unexpected(std::string("the decompressor could not start"));
      }
    }
    auto got = inflate_into(buffer.first(want));
    if (!got) return unexpected(got.error());
    n = *got;
    if (n == 0 && !at_size && inflate_->ended)
      return unexpected(std::string("the data ends before its recorded size"));
  }
  if (at_size) {
    if (n > 0) return unexpected(std::string("the data runs past its recorded size"));
    if (data_.method != 0 && !inflate_->ended)
      return unexpected(std::string("the compressed data is damaged"));
    done_ = true;
    if (crc_ != data_.crc32) return unexpected(std::string("the data does not match its CRC-32"));
    return std::size_t{0};
  }
  crc_ = static_cast<std::uint32_t>(crc32(crc_, buffer.data(), static_cast<uInt>(n)));
  read_ += n;
  return n;
}

Expected<ZipArchive, std::string> ZipArchive::open_source(std::shared_ptr<const ZipSource> source) {
  auto dir = find_directory(*source);
  if (!dir) return unexpected(dir.error());
  if (auto names = check_names(*dir); !names) return unexpected(names.error());
  auto data_at = check_layout(*source, *dir);
  if (!data_at) return unexpected(data_at.error());
  if (auto places = check_places(*dir); !places) return unexpected(places.error());
  if (auto methods = check_methods(*dir); !methods) return unexpected(methods.error());
  std::vector<Entry> entries;
  entries.reserve(dir->entries.size());
  for (std::size_t i = 0; i < dir->entries.size(); ++i) {
    CentralEntry& c = dir->entries[i];
    entries.push_back(
        {std::move(c.path),
         unix_mode_from(c.host, c.attributes),
         {(*data_at)[i], c.recorded.compressed, c.recorded.size, c.recorded.crc32, c.recorded.method}});
  }
  ZipArchive archive(std::move(source), std::move(entries));
  auto of = [&](std::size_t i) {
    return EntryAttributes{dir->entries[i].host, dir->entries[i].attributes, dir->entries[i].internal};
  };
  if (auto kinds = check_entry_kinds(archive, of); !kinds) return unexpected(kinds.error());
  return archive;
}

Expected<ZipArchive, std::string> ZipArchive::open_fd(int fd) {
  // The descriptor itself is read (never a dup() of it, which would lose close-on-exec): every
  // program started while the archive is open (the self-update's swap script, and the new
  // launcher after it) must not keep the package open.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return unexpected(std::string(std::strerror(e)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return unexpected(std::string("the archive is not a regular file"));
  }
  return open_source(std::make_shared<FileSource>(fd, static_cast<std::uint64_t>(st.st_size)));
}

Expected<ZipArchive, std::string> ZipArchive::open_memory(std::span<const unsigned char> bytes) {
  return open_source(std::make_shared<MemorySource>(bytes));
}

ZipArchive::ZipArchive(std::shared_ptr<const ZipSource> source, std::vector<Entry> entries)
    : source_(std::move(source)), entries_(std::move(entries)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::size_t ZipArchive::size() const { return entries_.size(); }

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
  auto at =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path.name == name; });
  if (at == entries_.end()) return std::nullopt;
  return static_cast<std::size_t>(at - entries_.begin());
}

Expected<ZipEntryInfo, std::string> ZipArchive::info(std::size_t index) const {
  if (index >= entries_.size()) return unexpected(std::string("no such entry"));
  return ZipEntryInfo{entries_[index].path, entries_[index].unix_mode};
}

Expected<ZipEntryReader, std::string> ZipArchive::open(std::size_t index) const {
  if (index >= entries_.size()) return unexpected(std::string("no such entry"));
  return ZipEntryReader(source_, entries_[index].data);
}

}  // namespace orvix::launcher::packages
