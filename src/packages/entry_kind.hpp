// What kind of thing each entry of an opened archive is (file, folder or symbolic link) as every
// common reader unpacks it, judged once over the whole archive before anything is unpacked.
// Does not read the archive's structure (src/packages/zip_archive.hpp does) and writes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "orvix/expected.hpp"
#include "src/packages/zip_archive.hpp"

namespace orvix::launcher::packages {

/// What an entry's central record says of its kind: the host system it was made on (the upper
/// byte of version made by), its 32-bit external attributes and its internal attributes.
struct EntryAttributes {
  std::uint8_t host = 0;
  std::uint32_t external = 0;
  std::uint16_t internal = 0;
};

/// Refuses an archive whose entries some common reader unpacks as another kind than extraction
/// does, or which no reader unpacks whole: a file type other than file, folder or link; a folder
/// by its attributes whose name has no trailing "/"; a link type on an entry not made on Unix or
/// with internal attribute bit 2; an
/// entry beneath another entry's file or link; a link whose target holds a NUL byte. Gives the
/// reason, naming the entry as the archive's other refusals do. `attributes` gives entry i's.
Expected<Ok, std::string> check_entry_kinds(const ZipArchive& archive,
                                            const std::function<EntryAttributes(std::size_t)>& attributes);

}  // namespace orvix::launcher::packages
