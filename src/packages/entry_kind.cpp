#include "src/packages/entry_kind.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "src/base/text.hpp"

namespace orvix::launcher::packages {

namespace {

constexpr std::uint32_t k_kind_type_mask = 0170000, k_kind_file = 0100000, k_kind_folder = 040000,
                        k_kind_link = 0120000;
constexpr std::uint8_t k_kind_host_unix = 3;
constexpr std::uint32_t k_kind_dos_folder_bit = 0x10;
// The hosts whose low attributes some reader takes for DOS's, folder bit included: bsdtar reads
// them for DOS, 7-Zip for DOS, OS/2 HPFS, NTFS and VFAT.
constexpr std::uint8_t k_kind_dos_attribute_hosts[] = {0, 6, 11, 14};
// Extraction takes at most this much of a link's data for its target.
constexpr std::size_t k_kind_link_target_max = 4096;

std::string kind_entry_text(std::size_t i, const EntryPath& path) {
  return "entry " + std::to_string(i) + " (" + base::to_utf8_lossy(path.name) + ")";
}

std::string kind_octal(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(value));
  return text;
}

// Where some common reader unpacks the entry as another kind than extraction does (which goes by
// the trailing "/" for a folder, then by the Unix mode for a link), the reason.
std::optional<std::string> kind_disputed(const ZipEntryInfo& info, EntryAttributes attributes) {
  const std::uint32_t type = (attributes.external >> 16) & k_kind_type_mask;
  // bsdtar creates the device node or FIFO such a mode names.
  if (type != 0 && type != k_kind_file && type != k_kind_folder && type != k_kind_link)
    return "has the Unix file type " + kind_octal(type) + ", which is not a file, a folder or a link";
  // Extraction makes a link of it on some hosts, 7-Zip on others, unzip on others again.
  if (type == k_kind_link && attributes.host != k_kind_host_unix)
    return std::string("records a link's Unix mode but was not made on Unix");
  // unzip writes a link whose internal attributes set bit 2 (records with a length field, a
  // mainframe's) as a file holding its target.
  if (type == k_kind_link && (attributes.internal & 0x0004) && !info.path.folder)
    return std::string(
        "records a link's Unix mode and internal attribute bit 2, which unzip unpacks as a file");
  const bool dos_folder = (attributes.external & k_kind_dos_folder_bit) != 0;
  const bool dos_attributes =
      std::ranges::find(k_kind_dos_attribute_hosts, attributes.host) != std::end(k_kind_dos_attribute_hosts);
  // bsdtar and 7-Zip make a folder of it; extraction, unzip and Python a file.
  if (!info.path.folder &&
      ((attributes.host == k_kind_host_unix && type == k_kind_folder) || (dos_attributes && dos_folder)))
    return std::string(
        "has a folder's attributes but no trailing slash, which some tools unpack as a folder");
  return std::nullopt;
}

bool kind_is_link(const ZipEntryInfo& info) {
  return !info.path.folder && info.unix_mode && (*info.unix_mode & k_kind_type_mask) == k_kind_link;
}

// The link's target as extraction reads it holds a NUL byte, which ends it for the system and
// not for the readers that write it as a file.
Expected<bool, std::string> kind_target_holds_nul(ZipEntryReader& data) {
  unsigned char buffer[k_kind_link_target_max];
  std::size_t held = 0;
  while (held < sizeof buffer) {
    auto n = data.read(std::span(buffer + held, sizeof buffer - held));
    if (!n) return unexpected(n.error());
    if (*n == 0) break;
    held += *n;
  }
  return std::find(buffer, buffer + held, 0) != buffer + held;
}

}  // namespace

Expected<Ok, std::string> check_entry_kinds(const ZipArchive& archive,
                                            const std::function<EntryAttributes(std::size_t)>& attributes) {
  std::vector<ZipEntryInfo> infos;
  infos.reserve(archive.size());
  // The files and links, by the path they are installed at.
  std::map<std::string, std::size_t> leaves;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    auto info = archive.info(i);
    if (!info) return unexpected(info.error());
    if (auto disputed = kind_disputed(*info, attributes(i)))
      return unexpected(kind_entry_text(i, info->path) + " " + *disputed);
    if (kind_is_link(*info)) {
      auto data = archive.open(i);
      if (!data) return unexpected(data.error());
      auto nul = kind_target_holds_nul(*data);
      if (!nul)
        return unexpected("the link target of " + kind_entry_text(i, info->path) + ": " + nul.error());
      if (*nul)
        return unexpected(kind_entry_text(i, info->path) + " is a link whose target holds a NUL byte");
    }
    if (!info->path.folder) leaves.emplace(joined_parts(info->path.parts), i);
    infos.push_back(std::move(*info));
  }
  // Every reader fails on an entry beneath a file or a link ("not a directory"), where extraction
  // would let a folder take the earlier one's place.
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const auto& parts = infos[i].path.parts;
    std::string parent;
    for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
      parent += (p ? "/" : "") + parts[p];
      if (auto at = leaves.find(parent); at != leaves.end()) {
        return unexpected(kind_entry_text(i, infos[i].path) + " lies beneath " +
                          kind_entry_text(at->second, infos[at->second].path) + ", which is " +
                          (kind_is_link(infos[at->second]) ? "a link" : "a file") + ", not a folder");
      }
    }
  }
  return Ok{};
}

}  // namespace orvix::launcher::packages
