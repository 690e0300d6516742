#include "src/packages/entry_kind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "package_builder.hpp"
#include "zip_test_support.hpp"

namespace orvix::launcher::packages {
namespace {

using orvix::testing::build_zip;
using orvix::testing::file_entry;
using orvix::testing::folder_entry;
using orvix::testing::link_entry;
using orvix::testing::ZipEntry;

// `entry` recorded as made on `host` with the external attributes `attributes`.
ZipEntry made_on(ZipEntry entry, int host, std::uint32_t attributes) {
  entry.host = host, entry.external_attributes = attributes;
  return entry;
}

// `zip` with its last central record's internal attributes set to `internal`.
std::string last_with_internal(std::string zip, std::uint16_t internal) {
  auto le = [&](std::size_t at, int bytes) {
    std::size_t v = 0;
    for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(zip[at + b]);
    return v;
  };
  const std::size_t end = zip.size() - 22;
  std::size_t at = le(end + 16, 4), last = at;
  for (std::size_t n = le(end + 10, 2); n > 0; --n)
    last = at, at += 46 + le(at + 28, 2) + le(at + 30, 2) + le(at + 32, 2);
  zip[last + 36] = static_cast<char>(internal & 0xFF), zip[last + 37] = static_cast<char>(internal >> 8);
  return zip;
}

std::string named_entry(std::size_t i, const std::string& shown) {
  return "entry " + std::to_string(i) + " (" + shown + ")";
}

// Each entry is one kind for every common reader, and the archive is refused before anything is
// unpacked where one of them makes another kind of it, or where none unpacks it whole: bsdtar
// creates device nodes and makes folders of folder modes (and of DOS's folder bit) whatever the
// name, 7-Zip does the same for the hosts whose attributes it reads as DOS's and makes links of
// link modes on DOS and NTFS hosts, every reader fails on an entry beneath a file or a link, and
// a NUL byte ends a link's target for the system but not for the readers that write it as a file.
TEST(EntryKindTest, AnEntryThatSomeReaderUnpacksAsAnotherKindIsRefused) {
  const std::string no_kind = ", which is not a file, a folder or a link";
  const std::string no_slash =
      " has a folder's attributes but no trailing slash, which some tools unpack as a folder";
  const std::string not_unix = " records a link's Unix mode but was not made on Unix";
  const ZipEntry client = file_entry("bin/client", "c", true);
  struct Case {
    std::string name;
    std::string zip;
    std::optional<std::string> refused;  // none: it opens
  } cases[] = {
      {"a FIFO", build_zip({client, made_on(file_entry("data/pipe", "d"), 3, 010644u << 16)}),
       named_entry(1, "data/pipe") + " has the Unix file type 010000" + no_kind},
      {"a character device", build_zip({made_on(file_entry("dev", ""), 3, 020644u << 16)}),
       named_entry(0, "dev") + " has the Unix file type 020000" + no_kind},
      {"a block device", build_zip({made_on(file_entry("dev", ""), 3, 060644u << 16)}),
       named_entry(0, "dev") + " has the Unix file type 060000" + no_kind},
      {"a socket", build_zip({made_on(file_entry("sock", ""), 3, 0140644u << 16)}),
       named_entry(0, "sock") + " has the Unix file type 0140000" + no_kind},
      {"a folder mode without a slash",
       build_zip({client, made_on(file_entry("data", ""), 3, 040755u << 16)}),
       named_entry(1, "data") + no_slash},
      {"the DOS folder bit without a slash", build_zip({made_on(file_entry("data", ""), 0, 0x10)}),
       named_entry(0, "data") + no_slash},
      {"the folder bit on an NTFS host without a slash",
       build_zip({made_on(file_entry("data", ""), 11, 0x10)}), named_entry(0, "data") + no_slash},
      {"a link mode on a DOS host",
       build_zip({client, made_on(file_entry("bin/run", "client"), 0, 0120777u << 16)}),
       named_entry(1, "bin/run") + not_unix},
      {"a link mode on an NTFS host",
       build_zip({client, made_on(file_entry("bin/run", "client"), 11, 0120777u << 16)}),
       named_entry(1, "bin/run") + not_unix},
      {"a link with internal attribute bit 2 (unzip writes a file holding its target)",
       last_with_internal(build_zip({client, link_entry("bin/run", "client")}), 0x0004),
       named_entry(1, "bin/run") +
           " records a link's Unix mode and internal attribute bit 2, which unzip unpacks as a file"},
      {"a link marked as text (every reader makes a link of it)",
       last_with_internal(build_zip({client, link_entry("bin/run", "client")}), 0x0001), std::nullopt},
      {"a file and an entry beneath it",
       build_zip({file_entry("data/empty.txt", ""), file_entry("data/empty.txt/inner", "i")}),
       named_entry(1, "data/empty.txt/inner") + " lies beneath " + named_entry(0, "data/empty.txt") +
           ", which is a file, not a folder"},
      {"a folder beneath a file, the file last",
       build_zip({folder_entry("data/x/y"), file_entry("data/x", "")}),
       named_entry(0, "data/x/y/") + " lies beneath " + named_entry(1, "data/x") +
           ", which is a file, not a folder"},
      {"a link and an entry beneath it",
       build_zip({folder_entry("bin"), link_entry("data/through", "../bin"),
                  file_entry("data/through/planted", "p")}),
       named_entry(2, "data/through/planted") + " lies beneath " + named_entry(1, "data/through") +
           ", which is a link, not a folder"},
      {"an entry beneath a file, spelled otherwise",
       build_zip({file_entry("data/x", ""), file_entry("data//./x/inner", "i")}),
       named_entry(1, "data//./x/inner") + " lies beneath " + named_entry(0, "data/x") +
           ", which is a file, not a folder"},
      {"a link target holding a NUL", build_zip({client, link_entry("bin/run", std::string("client\0x", 8))}),
       named_entry(1, "bin/run") + " is a link whose target holds a NUL byte"},
      // What real producers write opens: Info-ZIP and bsdtar (Unix modes with a type), Python
      // (a folder of mode 0600 without a type, as its older releases write), 7-Zip (DOS bits
      // beside the Unix mode), Windows archivers (DOS attributes alone), older p7zip (the Unix
      // mode on a DOS host).
      {"files, folders and links as archivers on Unix write them",
       build_zip({folder_entry("bin"), client, link_entry("bin/run", "client"), link_entry("bin/go", "run"),
                  made_on(folder_entry("lib"), 3, (040755u << 16) | 0x8010),
                  made_on(file_entry("lib/a.so", "a"), 3, (0100755u << 16) | 0x8020),
                  made_on(folder_entry("old"), 3, 0600u << 16),
                  made_on(file_entry("old/f", "f"), 3, 0600u << 16)}),
       std::nullopt},
      {"files and folders as archivers on Windows write them",
       build_zip({made_on(folder_entry("data"), 0, 0x10), made_on(file_entry("data/a.txt", "a"), 0, 0x21),
                  made_on(folder_entry("p7"), 0, (040755u << 16) | 0x8010),
                  made_on(file_entry("p7/a", "a"), 0, (0100644u << 16) | 0x8020)}),
       std::nullopt},
      {"DOS entries whose Unix type disagrees with the folder bit (every reader goes by the bit)",
       build_zip({made_on(file_entry("a", ""), 0, (040755u << 16) | 0x20),
                  made_on(folder_entry("b"), 0, 040755u << 16),
                  made_on(folder_entry("c"), 0, (0100644u << 16) | 0x10)}),
       std::nullopt},
      {"a name with a slash whose mode says file or link (every reader makes a folder)",
       build_zip(
           {made_on(folder_entry("a"), 3, 0100644u << 16), made_on(folder_entry("b"), 3, 0120777u << 16)}),
       std::nullopt},
  };
  test::expect_each_opened_or_refused(cases);
}

}  // namespace
}  // namespace orvix::launcher::packages
