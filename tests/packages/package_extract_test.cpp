#include "src/packages/package_extract.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "child_output.hpp"
#include "ci_rule.hpp"
#include "games_test_support.hpp"
#include "package_builder.hpp"
#include "src/base/folder_beneath.hpp"
#include "src/base/result.hpp"
#include "src/base/text.hpp"
#include "src/locale/locale.hpp"
#include "zip_test_support.hpp"

extern char** environ;

namespace orvix::launcher::packages {
namespace {

namespace fs = std::filesystem;
using orvix::testing::build_zip;
using orvix::testing::file_entry;
using orvix::testing::folder_entry;
using orvix::testing::link_entry;
using orvix::testing::ZipEntry;
using test::expect_each_opened_or_refused;
using test::open_bytes;
using test::TempDir;

base::Error unsafe(const std::string& path) {
  return base::Error("install-error-unsafe-path", {base::arg("path", path)});
}

// The archive file at `path`, opened as the install job opens a package: its descriptor handed over.
Expected<ZipArchive, std::string> open_path(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(std::string(std::strerror(errno)));
  return ZipArchive::open_fd(fd);
}

// Each case's archive is refused when it is opened, for the case's reason.
template <typename Cases>
void expect_each_refused(const Cases& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = open_bytes(c.zip);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.refused);
  }
}

Expected<Ok, base::Error> extract_bytes(const std::string& zip, const fs::path& dest) {
  auto archive = open_bytes(zip);
  if (!archive) return unexpected(base::Error::plain(archive.error()));
  return extract_package(std::move(*archive), dest);
}

unsigned permissions(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ContainedPath, NamesThatStayInside) {
  struct Case {
    const char* name;
    bool contained;
  } cases[] = {
      {"a", true},   {"a/b/c", true},      {"a/../b", true},       {"./a", true},
      {"a/", true},  {"../evil", false},   {"/etc/passwd", false}, {"a/../../b", false},
      {"..", false}, {"a/./../..", false}, {"C:\\evil", true}};  // a backslash is an ordinary character here
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(contained_path(c.name).has_value(), c.contained);
  }
}

TEST(ExtractPackage, EscapingNamesStopWithTheStoredNameAndEarlierEntriesStay) {
  for (std::string evil : {"../evil", "/etc/passwd", "a/../../x"}) {
    SCOPED_TRACE(evil);
    TempDir dir;
    auto r = extract_bytes(
        build_zip({file_entry("first", "1"), file_entry(evil, "x"), file_entry("last", "2")}), dir.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), unsafe(evil));
    EXPECT_TRUE(fs::exists(dir / "first"));
    EXPECT_FALSE(fs::exists(dir / "last"));
  }
}

TEST(ExtractPackage, LinkTargets) {
  struct Case {
    std::string name;
    std::vector<ZipEntry> entries;
    std::string refused_output;  // empty: accepted
  } cases[] = {
      {"up one level inside",
       {folder_entry("lib"), file_entry("lib/tool", "t"), link_entry("bin/tool", "../lib/tool")},
       ""},
      {"climbs out", {link_entry("bin/tool", "../../outside")}, "bin/tool"},
      {"absolute", {link_entry("env", "/usr/bin/env")}, "env"},
      {"empty", {link_entry("nothing", "")}, "nothing"},
      {"dot dot inside the text", {link_entry("tool", "x/../y")}, ""},
      {"chain on disk leads out",
       {folder_entry("e"), link_entry("d/s", "../e"), link_entry("t", "d/s/../..")},
       "t"},
      {"a later link turns an earlier one outward",
       {link_entry("up", "d/s/../.."), folder_entry("e"), link_entry("d/s", "../e")},
       "up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path dest = dir / "dest";
    fs::create_directories(dest);
    auto r = extract_bytes(build_zip(c.entries), dest);
    if (c.refused_output.empty()) {
      EXPECT_TRUE(r) << r.error();
      EXPECT_TRUE(fs::is_symlink(dest / c.entries.back().name));
      EXPECT_EQ(fs::read_symlink(dest / c.entries.back().name).string(), c.entries.back().data);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), unsafe(base::path_to_text(dest / c.refused_output)));
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
          << "only dest";
      EXPECT_FALSE(fs::exists(fs::symlink_status(dest / c.refused_output)));
    }
  }
}

// Whether `relative` names something below `root`, looked at one name at a time (the whole path
// may be longer than the system takes) without following a link.
bool exists_beneath(const fs::path& root, const fs::path& relative) {
  int here = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (const auto& name : relative) {
    int next = here < 0 ? -1 : ::openat(here, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (here >= 0) ::close(here);
    here = next;
  }
  if (here < 0) return false;
  ::close(here);
  return true;
}

TEST(ExtractPackage, LinksAreJudgedPastTheSystemsPathLength) {
  // 25 folders of 200-character names: `Y` leads back to the top, so `X` beside it leads above.
  std::string deep;
  for (char c = 'a'; c < 'a' + 25; ++c) deep += std::string(200, c) + "/";
  std::string up;
  for (int i = 0; i < 25; ++i) up += "../";
  const auto zip =
      build_zip({folder_entry(deep), link_entry(deep + "Y", up), link_entry(deep + "X", "Y/../escaped")});
  struct Case {
    std::string name;
    std::function<Expected<Ok, base::Error>(const fs::path&)> unpack;
  } cases[] = {
      {"game folder", [&](const fs::path& dest) { return extract_bytes(zip, dest); }},
      {"self-update staging",
       [&](const fs::path& dest) {
         auto archive = open_bytes(zip);
         if (!archive) return Expected<Ok, base::Error>(unexpected(base::Error::plain(archive.error())));
         return unpack_archive(*archive, dest, ExtractTexts::Raw);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path dest = dir / "dest";
    auto r = c.unpack(dest);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), unsafe(base::path_to_text(dest / (deep + "X"))));
    EXPECT_FALSE(exists_beneath(dest, deep + "X"));
    EXPECT_TRUE(exists_beneath(dest, deep + "Y"));
    auto top = base::open_folder(dir.path());
    ASSERT_TRUE(top);
    (void)base::remove_entry_at(top->get(), "dest");  // deeper than the standard removal reaches
  }
}

TEST(ExtractPackage, LinksOfAnEarlierPackageAreJudgedAgainAfterEachExtraction) {
  // `p` climbs two folders from where `r` leads, which climbs two from where `L` leads: inside
  // while `L` leads three folders down, above the top once `L` is a folder.
  const std::vector<ZipEntry> through_a_link = {folder_entry("a/b/d1/d2/d3"), link_entry("a/b/L", "d1/d2/d3"),
                                                link_entry("a/b/r", "L/../.."),
                                                link_entry("a/b/p", "r/../..")};
  struct Case {
    std::string name;
    std::vector<ZipEntry> earlier, later;
    std::string error;    // of the later package
    std::string removed;  // the link that led out
  } cases[] = {
      {"a missing name turned into a link to the top",
       {link_entry("L", "m/../x")},
       {link_entry("m", ".")},
       "L",
       "L"},
      {"a link on the way replaced by a folder", through_a_link, {folder_entry("a/b/L")}, "a/b/p", "a/b/p"},
      {"a failed extraction",
       through_a_link,
       {folder_entry("a/b/L"), file_entry("../evil", "x")},
       "",
       "a/b/p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path dest = dir / "dest";
    auto first = extract_bytes(build_zip(c.earlier), dest);
    ASSERT_TRUE(first) << first.error();
    auto later = extract_bytes(build_zip(c.later), dest);
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(),
              c.error.empty() ? unsafe("../evil") : unsafe(base::path_to_text(dest / c.error)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest / c.removed)));
    auto root = base::open_folder(dest);
    ASSERT_TRUE(root);
    auto out = base::links_leading_out(root->get(), {});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->empty()) << out->front();
  }
}

// A folder of the destination that cannot be read keeps only its own links from being judged: a
// link out elsewhere is still removed, and the refusal names that folder.
TEST(ExtractPackage, AFolderThatCannotBeReadIsNamedAndTheRestIsStillJudged) {
  TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directories(out / "locked");
  fs::create_symlink("../outside.txt", out / "L");
  test::write_file(dir / "outside.txt", "the user's own file");
  // The permission bits stop a user other than root: the extraction runs as one.
  for (const auto& folder : {dir.path(), out}) fs::permissions(folder, fs::perms::all);
  fs::permissions(out / "locked", fs::perms::none);
  const std::string zip = build_zip({file_entry("a.txt", "a")});
  const std::string got = orvix::testing::output_of_child([&] {
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      return std::string("no other user");
    auto r = extract_bytes(zip, out);
    return r ? std::string("extracted") : locale::translate(r.error());
  });
  fs::permissions(out / "locked", fs::perms::owner_all);
  EXPECT_EQ(got, locale::translate(base::Error("install-error-extract",
                                               {base::arg("path", base::path_to_text(out / "locked")),
                                                base::arg("error", std::strerror(EACCES))})));
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "L")));
  EXPECT_EQ(test::read_file(out / "a.txt"), "a");
  EXPECT_EQ(test::read_file(dir / "outside.txt"), "the user's own file");
}

TEST(ExtractPackage, LongLinkTargetIsCutBeforeTheCheck) {
  TempDir dir;
  // Whole, the text climbs out; its first 4096 bytes stay inside, pass the check and then
  // meet the system's own limit on link targets.
  std::string inside;
  while (inside.size() < 4096) inside += "x/";
  std::string target = inside;
  for (int i = 0; i < 2100; ++i) target += "../";
  auto r = extract_bytes(build_zip({link_entry("long", target + "outside")}), dir.path());
  ASSERT_FALSE(r);
  EXPECT_TRUE(test::is_message(
      r.error(), base::Error("install-error-extract",
                             {base::arg("path", base::path_to_text(dir / "long")), base::arg("error", "")})))
      << r.error();
}

TEST(ExtractPackage, AFolderLinkOnTheWayIsReplacedNotFollowed) {
  TempDir dir;
  fs::path dest = dir / "dest";
  fs::create_directories(dest);
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dest / "out");
  auto r = extract_bytes(build_zip({file_entry("out/file", "x")}), dest);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(fs::exists(dir / "outside/file"));
  EXPECT_FALSE(fs::is_symlink(dest / "out"));
  EXPECT_EQ(test::read_file(dest / "out/file"), "x");
}

TEST(ExtractPackage, WhatIsAlreadyOnDisk) {
  TempDir dir;
  fs::path dest = dir / "dest";
  test::write_file(dir / "target", "keep me");
  test::write_file(dest / "stays", "not in the package");
  test::write_file(dest / "rewritten", "a much longer old content");
  fs::create_symlink(dir / "target", dest / "was-link");
  test::write_file(dest / "was-file", "old");
  auto r = extract_bytes(build_zip({file_entry("rewritten", "new"), file_entry("was-link", "data"),
                                    link_entry("was-file", "stays")}),
                         dest);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(test::read_file(dest / "rewritten"), "new");
  EXPECT_FALSE(fs::is_symlink(dest / "was-link"));
  EXPECT_EQ(test::read_file(dest / "was-link"), "data");
  EXPECT_EQ(test::read_file(dir / "target"), "keep me");
  EXPECT_TRUE(fs::is_symlink(dest / "was-file"));
  EXPECT_EQ(test::read_file(dest / "stays"), "not in the package");

  // A folder, a link or a special file where the package has a file or a link is replaced.
  test::write_file(dest / "folder-here" / "child" / "inner", "old");
  test::write_file(dest / "folder-for-file" / "inner", "old");
  ASSERT_EQ(::mkfifo((dest / "fifo-here").c_str(), 0644), 0);
  auto replaced =
      extract_bytes(build_zip({link_entry("folder-here", "stays"), file_entry("folder-for-file", "file"),
                               file_entry("fifo-here", "file")}),
                    dest);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(fs::read_symlink(dest / "folder-here"), "stays");
  EXPECT_EQ(test::read_file(dest / "folder-for-file"), "file");
  EXPECT_EQ(test::read_file(dest / "fifo-here"), "file");
}

TEST(ExtractPackage, ModesByHost) {
  struct Case {
    std::string name;
    ZipEntry entry;
    unsigned expected;
  } cases[] = {
      // clang-format off
      {"setuid executable", [] { auto e = file_entry("a", "1"); e.mode = 04755; return e; }(), 0755},
      {"owner only", [] { auto e = file_entry("b", "2"); e.mode = 0600; return e; }(), 0644},
      {"group execute only", [] { auto e = file_entry("c", "3"); e.mode = 0610; return e; }(), 0755},
      {"no attributes", [] { auto e = file_entry("d", "4"); e.external_attributes = 0; return e; }(), 0644},
      {"DOS", [] { auto e = file_entry("e", "5", true); e.host = 0; return e; }(), 0644},
      {"DOS read-only", [] { auto e = file_entry("f", "6"); e.host = 0; e.mode = 0444; return e; }(), 0644},
      {"DOS link bits ignored", [] { auto e = link_entry("g", "target"); e.host = 0; return e; }(), 0644},
      // clang-format on
  };
  TempDir dir;
  std::vector<ZipEntry> entries;
  for (const auto& c : cases) entries.push_back(c.entry);
  ::umask(022);
  auto r = extract_bytes(build_zip(entries), dir.path());
  ASSERT_TRUE(r) << r.error();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.entry.name)));
    EXPECT_EQ(permissions(dir / c.entry.name), c.expected);
  }
  EXPECT_EQ(unix_mode_from(0, 0x10), 040775u);
  EXPECT_EQ(unix_mode_from(0, 0x21), 0100444u);
  EXPECT_EQ(unix_mode_from(3, 0), std::nullopt);
  EXPECT_EQ(unix_mode_from(19, 0x1234), std::nullopt);
  EXPECT_EQ(unix_mode_from(19, 0106755u << 16), 0100755u);
}

TEST(ExtractPackage, ReleaseRecordSkippedOnlyAtTheTop) {
  TempDir dir;
  auto r = extract_bytes(build_zip({orvix::testing::release_entry("vantorel", "x64", "1", "game"),
                                    file_entry("sub/orvix-release.json", "{}")}),
                         dir.path());
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(fs::exists(dir / "orvix-release.json"));
  EXPECT_TRUE(fs::exists(dir / "sub/orvix-release.json"));
}

TEST(ExtractPackage, CrcMismatchFailsWhenTheEntryEnds) {
  TempDir dir;
  std::string data(20000, 'c');
  data += "unique-end";
  auto entry = file_entry("damaged", data);
  entry.corrupt_crc = true;
  auto r = extract_bytes(build_zip({entry}), dir.path());
  ASSERT_FALSE(r);
  EXPECT_TRUE(test::is_message(
      r.error(), base::Error("install-error-extract", {base::arg("path", base::path_to_text(dir / "damaged")),
                                                       base::arg("error", "")})))
      << r.error();
  EXPECT_TRUE(fs::exists(dir / "damaged"));
}

TEST(ExtractPackage, FolderEntryReplacesAFileAndEmptyArchive) {
  TempDir dir;
  EXPECT_TRUE(extract_bytes(build_zip({}), dir.path()));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  test::write_file(dir / "data", "a file where a folder belongs");
  ASSERT_TRUE(extract_bytes(build_zip({folder_entry("data")}), dir.path()));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "data")));
  test::write_file(dir / "other", "a file where a folder belongs");
  ASSERT_TRUE(extract_bytes(build_zip({file_entry("other/inner", "x")}), dir.path()));
  EXPECT_EQ(test::read_file(dir / "other/inner"), "x");

  // What cannot be created still says so: a folder below a file of the system's own.
  auto blocked = extract_bytes(build_zip({folder_entry("x")}), "/dev/null/dest");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(test::is_message(
      blocked.error(),
      base::Error("install-error-create", {base::arg("path", "/dev/null/dest"), base::arg("error", "")})))
      << blocked.error();
}

TEST(ExtractPackage, RunningExecutableCannotBeOverwritten) {
  TempDir dir;
  fs::copy_file("/bin/sleep", dir / "game");
  fs::permissions(dir / "game", fs::perms(0755));
  std::string exe = (dir / "game").string();
  char* argv[] = {exe.data(), const_cast<char*>("30"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
  auto r = extract_bytes(build_zip({file_entry("game", "new build", true)}), dir.path());
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_FALSE(r);
  EXPECT_TRUE(test::is_message(
      r.error(), base::Error("install-error-file-in-use",
                             {base::arg("path", base::path_to_text(dir / "game")), base::arg("error", "")})))
      << r.error();
}

// The folder "src" in `dir` holding an executable bin/run, data/readme.txt and a link
// bin/readme to it, for the stock archivers to pack.
fs::path source_tree(const TempDir& dir) {
  fs::path src = dir / "src";
  test::write_file(src / "bin/run", "#!/bin/sh\n");
  fs::permissions(src / "bin/run", fs::perms(0755));
  test::write_file(src / "data/readme.txt", "hello");
  fs::create_symlink("../data/readme.txt", src / "bin/readme");
  return src;
}

// Archives made by tools we did not write.
TEST(ExtractPackage, ArchivesFromInfoZipAndPython) {
  TempDir dir;
  const fs::path src = source_tree(dir);
  std::string zip_cmd =
      "cd '" + src.string() + "' && zip -qry '" + (dir / "infozip.zip").string() + "' bin data";
  ASSERT_EQ(std::system(zip_cmd.c_str()), 0);
  std::string py =
      "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
      "i=zipfile.ZipInfo('tool'); i.external_attr=0o100755<<16; z.writestr(i,'x'); "
      "z.writestr('docs/a.txt','a'); z.writestr('../escape','e'); z.close()\" '" +
      (dir / "python.zip").string() + "'";
  ASSERT_EQ(std::system(py.c_str()), 0);

  fs::path out = dir / "out";
  auto archive = open_path(dir / "infozip.zip");
  ASSERT_TRUE(archive) << archive.error();
  ASSERT_TRUE(extract_package(std::move(*archive), out));
  EXPECT_EQ(permissions(out / "bin/run"), 0755u);
  EXPECT_EQ(permissions(out / "data/readme.txt"), 0644u);
  EXPECT_EQ(fs::read_symlink(out / "bin/readme").string(), "../data/readme.txt");

  fs::path out2 = dir / "out2";
  auto python = open_path(dir / "python.zip");
  ASSERT_TRUE(python) << python.error();
  auto r = extract_package(std::move(*python), out2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), unsafe("../escape"));
  EXPECT_EQ(permissions(out2 / "tool"), 0755u);
  EXPECT_EQ(test::read_file(out2 / "docs/a.txt"), "a");
}

// Everything below `root`: path, kind and content (a link's target).
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink())
      seen[name] = "link " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      seen[name] = "folder";
    else
      seen[name] = "file " + test::read_file(entry.path());
  }
  return seen;
}

// Runs the Python program `program` with `arguments` (quoted for the shell), in `folder`.
bool run_python(const std::string& program, const fs::path& folder, const std::string& arguments) {
  if (::setenv("PROGRAM", program.c_str(), 1) != 0) return false;
  int status = std::system(("cd '" + folder.string() + "' && python3 -c \"$PROGRAM\" " + arguments).c_str());
  ::unsetenv("PROGRAM");
  return status == 0;
}

// One entry of `code_page_zip`: the raw name bytes and the name's UTF-8 form, none for a name
// that needs no Unicode Path field.
struct CodePageName {
  std::string raw;
  std::optional<std::string> unicode;
};

std::string hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    out += "0123456789abcdef"[c >> 4];
    out += "0123456789abcdef"[c & 15];
  }
  return out;
}

// Python's zipfile writing `archive` as Info-ZIP does outside a UTF-8 locale (as on Windows): each
// name's raw bytes in both headers and its UTF-8 form in a Unicode Path field (with the CRC-32 of
// the raw bytes) in both. Each entry holds its name as text.
bool code_page_zip(const fs::path& archive, const std::vector<CodePageName>& names) {
  std::string list;
  for (const auto& n : names) list += hex(n.raw) + ":" + (n.unicode ? hex(*n.unicode) : "") + " ";
  const std::string program = R"(
import struct, sys, zipfile, zlib
class CodePageName(zipfile.ZipInfo):
    __slots__ = ('raw',)
    def _encodeFilenameFlags(self): return (self.raw, self.flag_bits)
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for pair in sys.argv[2:]:
        raw, utf8 = (bytes.fromhex(part) for part in pair.split(':'))
        info = CodePageName(raw.decode('cp437')); info.raw = raw
        info.create_system = 3; info.external_attr = 0o100644 << 16
        if utf8:
            info.extra = struct.pack('<HHBI', 0x7075, 5 + len(utf8), 1, zlib.crc32(raw)) + utf8
        z.writestr(info, (utf8 or raw).decode('utf-8', 'replace'))
)";
  return run_python(program, archive.parent_path(), "'" + archive.string() + "' " + list);
}

// The same files, folders and links as the stock tools lay out, whichever tool made the archive:
// zip64 fields, data descriptors, repeated names and names given twice over (the local code
// page's bytes and a Unicode Path field) included.
TEST(ZipArchiveTest, ArchivesOfRealToolsUnpackAsUnzipAndBsdtarLayThemOut) {
  TempDir dir;
  const fs::path src = source_tree(dir);
  auto shell = [&](const std::string& command) {
    return [&src, command](const fs::path& archive) {
      return std::system(("cd '" + src.string() + "' && " + command + " '" + archive.string() + "' bin data")
                             .c_str()) == 0;
    };
  };
  auto to_a_pipe = [&](const std::string& command) {
    return [&src, command](const fs::path& archive) {
      return std::system(
                 ("cd '" + src.string() + "' && " + command + " bin data | cat > '" + archive.string() + "'")
                     .c_str()) == 0;
    };
  };
  // Empty files and folders are entries of their own (or, for a folder, only a name's part).
  test::write_file(src / "data/empty.txt", "");
  fs::create_directories(src / "data/nothing");
  // Python's writer with its zip64 threshold lowered puts every offset, size and the directory's
  // end into zip64 fields.
  const std::string python_zip64 = R"(
import sys, warnings, zipfile
warnings.simplefilter('ignore')
zipfile.ZIP64_LIMIT = 8
zipfile.ZIP_FILECOUNT_LIMIT = 1
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('bin/run'); z.write('data/readme.txt'); z.write('data/empty.txt'); z.mkdir('data/nothing')
    link = zipfile.ZipInfo('bin/readme'); link.create_system = 3; link.external_attr = 0o120777 << 16
    z.writestr(link, '../data/readme.txt')
)";
  // Each entry written through a stream that is told to use zip64 whatever its size: both sizes
  // in the local header's zip64 field, the central directory's where they need it.
  const std::string python_force_zip64 = R"(
import os, shutil, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name in ('bin/run', 'data/readme.txt', 'data/empty.txt'):
        info = zipfile.ZipInfo.from_file(name, name)
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(name, 'rb') as source, z.open(info, 'w', force_zip64=True) as target:
            shutil.copyfileobj(source, target)
    z.mkdir('data/nothing')
    link = zipfile.ZipInfo('bin/readme'); link.create_system = 3; link.external_attr = 0o120777 << 16
    z.writestr(link, '../data/readme.txt')
)";
  // Written to a stream that cannot seek: every entry followed by its data descriptor.
  const std::string python_stream = R"(
import os, sys, zipfile
class Stream:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(sys.argv[1], 'wb') as f, zipfile.ZipFile(Stream(f), 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('bin/run'); z.write('data/readme.txt'); z.write('data/empty.txt'); z.write('data/nothing')
    with open('data/readme.txt', 'rb') as source, z.open('data/copy.txt', 'w', force_zip64=True) as target:
        target.write(source.read())
    link = zipfile.ZipInfo('bin/readme'); link.create_system = 3; link.external_attr = 0o120777 << 16
    z.writestr(link, '../data/readme.txt')
)";
  // 7-Zip comes with the test tools (scripts/setup); a machine set up before it was added lacks it.
  const bool seven_zip = std::system("command -v 7z > /dev/null") == 0;
  struct Case {
    std::string name;
    std::function<bool(const fs::path&)> make;
  } cases[] = {
      {"Info-ZIP, deflated", shell("zip -qry")},
      {"Info-ZIP, stored", shell("zip -qry -0")},
      {"Info-ZIP, stored, zip64 forced", shell("zip -qry -0 -fz")},
      {"Info-ZIP, deflated, zip64 forced", shell("zip -qry -fz")},
      {"Info-ZIP, to a pipe (data descriptors)",
       [&](const fs::path& archive) {
         return std::system(
                    ("cd '" + src.string() + "' && zip -qr - bin data | cat > '" + archive.string() + "'")
                        .c_str()) == 0;
       }},
      {"Info-ZIP, stored, to a pipe (data descriptors)",
       [&](const fs::path& archive) {
         return std::system(
                    ("cd '" + src.string() + "' && zip -qr -0 - bin data | cat > '" + archive.string() + "'")
                        .c_str()) == 0;
       }},
      {"bsdtar, data descriptors", shell("bsdtar --format zip -cf")},
      {"bsdtar, stored, data descriptors", shell("bsdtar --format zip --options zip:compression=store -cf")},
      // Written to a pipe, bsdtar pads its output with zero bytes to a block of 10,240.
      {"bsdtar, to a pipe", to_a_pipe("bsdtar -c -f - --format zip")},
      {"bsdtar, stored, to a pipe", to_a_pipe("bsdtar -c -f - --format zip --options zip:compression=store")},
      {"Python, zip64 everywhere",
       [&](const fs::path& archive) { return run_python(python_zip64, src, "'" + archive.string() + "'"); }},
      {"Python, zip64 forced on each entry",
       [&](const fs::path& archive) {
         return run_python(python_force_zip64, src, "'" + archive.string() + "'");
       }},
      {"Python, to a stream that cannot seek (data descriptors, one of them 64-bit)",
       [&](const fs::path& archive) { return run_python(python_stream, src, "'" + archive.string() + "'"); }},
      {"7-Zip", seven_zip ? std::function<bool(const fs::path&)>(shell("7z a -tzip -bso0 -bsp0")) : nullptr},
      {"Python, a code-page name with its Unicode Path",
       [&](const fs::path& archive) {
         return code_page_zip(archive,
                              {{"data/caf\x82.txt", "data/caf\xC3\xA9.txt"}, {"data/readme.txt", {}}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make) {
      // The other rows still run; a CI run, which setup gave every tool, fails on the missing one.
      const std::string line =
          orvix::ci_gate::missing_line(c.name + ": the tool is not installed (scripts/setup installs it)");
      if (orvix::ci_gate::ci_run())
        ADD_FAILURE() << line;
      else
        std::printf("skipped %s\n", line.c_str());
      continue;
    }
    const fs::path archive = dir / "archive.zip";
    fs::remove(archive);
    ASSERT_TRUE(c.make(archive));
    // The stock tools in a UTF-8 locale, which is what turns a Unicode Path into the file's name.
    const fs::path by_unzip = dir / "unzip", by_bsdtar = dir / "bsdtar", ours = dir / "ours";
    for (const auto& out : {by_unzip, by_bsdtar, ours}) {
      fs::remove_all(out);
      fs::create_directories(out);
    }
    for (const auto& [out, tool] : {std::pair{by_unzip, "unzip -qo"}, std::pair{by_bsdtar, "bsdtar -xf"}}) {
      const std::string command =
          "cd '" + out.string() + "' && LC_ALL=C.UTF-8 " + tool + " '" + archive.string() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    auto opened = open_path(archive);
    ASSERT_TRUE(opened) << opened.error();
    auto r = extract_package(std::move(*opened), ours);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(tree_of(ours), tree_of(by_unzip));
    EXPECT_EQ(tree_of(ours), tree_of(by_bsdtar));
  }
}

// The name a Unicode Path field gives is the one every check judges: it is the one written.
TEST(ZipArchiveTest, AUnicodePathThatLeavesIsRefusedByItsOwnName) {
  TempDir dir;
  ASSERT_TRUE(code_page_zip(dir / "package.zip", {{"evil\x82.txt", "../evil.txt"}}));
  auto archive = open_path(dir / "package.zip");
  ASSERT_TRUE(archive) << archive.error();
  auto r = extract_package(std::move(*archive), dir / "out");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), unsafe("../evil.txt"));
  EXPECT_FALSE(fs::exists(dir / "out/evil.txt"));
}

// A package that tools reading the local headers (bsdtar, Python's zipfile) would unpack
// under other names than those reading the central directory.
TEST(ZipArchiveTest, AnEntryNamedOtherwiseInItsLocalHeaderIsRefused) {
  TempDir dir;
  ZipEntry renamed = file_entry("data/b.txt", "b");
  renamed.local_name = "data/c.txt";
  ZipEntry folder = folder_entry("data");
  folder.local_name = "data\\";
  // The Unicode Path field of the local header alone changed: the raw name, and the CRC-32 the
  // field carries of it, still agree.
  const std::string code_page = [&] {
    EXPECT_TRUE(code_page_zip(dir / "code_page.zip", {{"caf\x82.txt", "caf\xC3\xA9.txt"}}));
    std::string bytes = test::read_file(dir / "code_page.zip");
    std::size_t local = bytes.find("caf\xC3\xA9.txt");  // the local header's field comes first
    EXPECT_NE(local, std::string::npos);
    if (local != std::string::npos) bytes[local] = 'k';  // "kafé.txt"
    return bytes;
  }();
  struct Case {
    std::string name;
    std::string zip;
    std::string refused;  // the central directory's name of the first entry refused
  } cases[] = {
      {"another file name", build_zip({file_entry("a.txt", "a"), renamed}), "entry 1 (data/b.txt)"},
      {"a folder's slash", build_zip({folder, file_entry("data/a.txt", "a")}), "entry 0 (data/)"},
      {"another Unicode Path", code_page, "entry 0 (caf\xC3\xA9.txt)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = "the local header of " + c.refused + " stores another name";
    test::write_file(dir / "package.zip", c.zip);
    auto from_file = open_path(dir / "package.zip");
    ASSERT_FALSE(from_file);
    EXPECT_EQ(from_file.error(), expected);
    auto in_memory = open_bytes(c.zip);
    ASSERT_FALSE(in_memory);
    EXPECT_EQ(in_memory.error(), expected);
  }
}

std::uint64_t get_le(const std::string& bytes, std::size_t at, int count) {
  std::uint64_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}
void put_le(std::string& bytes, std::size_t at, std::uint64_t v, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An archive of `build_zip` taken apart: the local headers with their data, and the central
// directory (the end record, without a comment, follows it).
struct ZipParts {
  std::string locals, central;
};
ZipParts parts_of(const std::string& zip) {
  const std::size_t end = zip.size() - 22;
  const std::size_t size = get_le(zip, end + 12, 4), offset = get_le(zip, end + 16, 4);
  return {zip.substr(0, offset), zip.substr(offset, size)};
}
// The central directory `central` of local headers that now stand `by` bytes further on.
std::string moved_by(std::string central, std::uint64_t by) {
  for (std::size_t at = 0; at + 46 <= central.size();) {
    put_le(central, at + 42, get_le(central, at + 42, 4) + by, 4);
    at += 46 + get_le(central, at + 28, 2) + get_le(central, at + 30, 2) + get_le(central, at + 32, 2);
  }
  return central;
}
std::string end_record(std::uint64_t count, std::uint64_t size, std::uint64_t offset, std::uint64_t comment) {
  std::string r = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  put_le(r, 8, count, 2), put_le(r, 10, count, 2), put_le(r, 12, size, 4), put_le(r, 16, offset, 4);
  put_le(r, 20, comment, 2);
  return r;
}
// A zip64 end record followed by its locator, the record standing at `at`.
std::string zip64_end(std::uint64_t count, std::uint64_t size, std::uint64_t offset, std::uint64_t at) {
  std::string r = std::string("PK\x06\x06", 4) + std::string(52, '\0');
  put_le(r, 4, 44, 8), put_le(r, 12, 45, 2), put_le(r, 14, 45, 2);
  put_le(r, 24, count, 8), put_le(r, 32, count, 8), put_le(r, 40, size, 8), put_le(r, 48, offset, 8);
  std::string locator = std::string("PK\x06\x07", 4) + std::string(16, '\0');
  put_le(locator, 8, at, 8), put_le(locator, 16, 1, 4);
  return r + locator;
}

// Two directories naming the same entry with other data: tools choose between them each their
// own way, so only an archive with one of them opens.
TEST(ZipArchiveTest, AnArchiveWhoseTailLeadsToAnotherDirectoryThanTheOneCheckedIsRefused) {
  const ZipParts first = parts_of(build_zip({file_entry("vantorel-cli", "the first client", true)}));
  const ZipParts second = parts_of(build_zip({file_entry("vantorel-cli", "the second client", true)}));
  const std::string locals = first.locals + second.locals;
  const std::string second_central = moved_by(second.central, first.locals.size());
  const std::size_t first_at = locals.size(), second_at = locals.size() + first.central.size();
  // The first end record's comment covers the second directory and its end record.
  const std::string covered =
      locals + first.central + end_record(1, first.central.size(), first_at, second_central.size() + 22) +
      second_central + end_record(1, second_central.size(), first_at + first.central.size() + 22, 0);
  // The end record names the first directory; the zip64 record, which the library reads, the second.
  const std::size_t record_at = second_at + second_central.size();
  const std::string zip64 = locals + first.central + second_central +
                            zip64_end(1, second_central.size(), second_at, record_at) +
                            end_record(1, first.central.size(), first_at, 0);
  // The same with a zip64 record that agrees: one directory, read either way.
  const std::string agreeing =
      first.locals + first.central +
      zip64_end(1, first.central.size(), first.locals.size(), first.locals.size() + first.central.size()) +
      end_record(1, first.central.size(), first.locals.size(), 0);
  struct Case {
    std::string name;
    std::string zip;
    std::optional<std::string> refused;  // none: it opens
  } cases[] = {
      {"two end records", covered, "the end record is not the last one of the archive"},
      {"a zip64 record naming another directory", zip64,
       "the zip64 end record names another central directory than the end record"},
      {"a zip64 record naming the same directory", agreeing, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = open_bytes(c.zip);
    if (!c.refused) {
      ASSERT_TRUE(opened) << opened.error();
      ASSERT_EQ(opened->size(), 1u);
      auto reader = opened->open(0);
      ASSERT_TRUE(reader);
      unsigned char buf[64];
      auto n = reader->read(buf);
      ASSERT_TRUE(n);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), *n), "the first client");
      continue;
    }
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), *c.refused);
  }
}

std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}
// A stored entry's local record (header, name, data) and central record, laid out by hand.
std::string local_record(const std::string& name, const std::string& data) {
  std::string r = std::string("PK\x03\x04", 4) + std::string(26, '\0');
  put_le(r, 4, 20, 2), put_le(r, 14, crc_of(data), 4), put_le(r, 18, data.size(), 4);
  put_le(r, 22, data.size(), 4), put_le(r, 26, name.size(), 2);
  return r + name + data;
}
std::string central_record(const std::string& name, const std::string& data, std::uint64_t offset,
                           const std::string& comment = "") {
  std::string r = std::string("PK\x01\x02", 4) + std::string(42, '\0');
  put_le(r, 4, 0x0314, 2), put_le(r, 6, 20, 2), put_le(r, 16, crc_of(data), 4);
  put_le(r, 20, data.size(), 4), put_le(r, 24, data.size(), 4), put_le(r, 28, name.size(), 2);
  put_le(r, 32, comment.size(), 2), put_le(r, 38, 0100755u << 16, 4), put_le(r, 42, offset, 4);
  return r + name + comment;
}

// 65,535 entries twice over, the executable last: the directory every tool reads (through its
// zip64 end record) and, before it, one of other data that a plain end record with the entry
// count 0xFFFF and no zip64 locator names, hidden in the comment of the last central record.
std::string with_a_hidden_directory() {
  constexpr std::size_t count = 0xFFFF;
  auto name = [](std::size_t i) {
    return i + 1 == count ? std::string("vantorel-cli") : "f" + std::to_string(i);
  };
  auto data = [](std::size_t i, char client) {
    return i + 1 == count ? std::string("client ") + client : std::string();
  };
  std::string hidden_locals, locals, hidden_central, central;
  std::vector<std::uint64_t> hidden_at, at;
  for (std::size_t i = 0; i < count; ++i) {
    hidden_at.push_back(hidden_locals.size());
    hidden_locals += local_record(name(i), data(i, 'H'));
  }
  for (std::size_t i = 0; i < count; ++i) {
    at.push_back(hidden_locals.size() + locals.size());
    locals += local_record(name(i), data(i, 'C'));
  }
  const std::uint64_t hidden_cd = hidden_locals.size() + locals.size();
  for (std::size_t i = 0; i < count; ++i)
    hidden_central += central_record(name(i), data(i, 'H'), hidden_at[i]);
  const std::uint64_t cd = hidden_cd + hidden_central.size();
  const std::string hidden_end = end_record(0xFFFF, hidden_central.size(), hidden_cd, 0);
  for (std::size_t i = 0; i < count; ++i)
    central += central_record(name(i), data(i, 'C'), at[i], i + 1 == count ? hidden_end : "");
  return hidden_locals + locals + hidden_central + central +
         zip64_end(count, central.size(), cd, cd + central.size()) +
         end_record(0xFFFF, central.size(), cd, 0);
}

// Archives whose bytes are not laid out exactly as archivers write them: tools read each its own
// way (another directory, another zip64 record, the local header's sizes, another of two entries
// of one name), so the reader refuses them, before anything is unpacked.
TEST(ZipArchiveTest, AnArchiveWhoseBytesAreNotEachInTheirOnePlaceIsRefused) {
  TempDir dir;
  auto client = [](const std::string& data) {
    ZipEntry e = file_entry("vantorel-cli", data, true);
    e.stored = true;
    return e;
  };
  const ZipParts checked = parts_of(build_zip({client("the checked client")}));
  const ZipParts other = parts_of(build_zip({client("the other client!!")}));
  const std::string locals = checked.locals + other.locals;
  const std::size_t checked_at = locals.size();
  const std::string other_central = moved_by(other.central, checked.locals.size());
  // (a) The end record names the checked directory; tools take the one ending where it begins.
  const std::string gap_directory =
      locals + checked.central + other_central + end_record(1, checked.central.size(), checked_at, 0);
  // (c) The locator names a zip64 record for the checked directory; one for the other stands
  // just before the locator.
  const std::string record1 = zip64_end(1, checked.central.size(), checked_at, 0).substr(0, 56);
  const std::size_t other_at = checked_at + checked.central.size() + record1.size();
  const std::string record2 = zip64_end(1, other_central.size(), other_at, 0);
  std::string two_zip64 = locals + checked.central + record1 + other_central + record2.substr(0, 56) +
                          zip64_end(0, 0, 0, checked_at + checked.central.size()).substr(56) +
                          end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
  // The same without the other directory: one record more than the layout has room for.
  const std::size_t own_end = checked.locals.size() + checked.central.size();
  const std::string own_record = zip64_end(1, checked.central.size(), checked.locals.size(), 0).substr(0, 56);
  const std::string zip64_twice = checked.locals + checked.central + own_record + own_record +
                                  zip64_end(0, 0, 0, own_end).substr(56) +
                                  end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
  const std::string gap_before_end = checked.locals + checked.central + "junk" +
                                     end_record(1, checked.central.size(), checked.locals.size(), 0);
  // (d) Flag 3 clear, and the local header records the sizes and CRC-32 of the data's first half.
  std::string prefix = build_zip({client("the whole client, and the rest")});
  put_le(prefix, 14, crc_of("the whole clien"), 4), put_le(prefix, 18, 15, 4), put_le(prefix, 22, 15, 4);
  // (e) A code-page name whose Unicode Path names the executable beside it.
  EXPECT_TRUE(
      code_page_zip(dir / "code_page.zip", {{"vantorel-cli", {}}, {"vantorel\x82.exe", "vantorel-cli"}}));
  // A name twice, as Python's writer stores it when asked.
  EXPECT_TRUE(run_python(
      "import sys, warnings, zipfile\nwarnings.simplefilter('ignore')\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('a.txt', '1'); z.writestr('a.txt', '2')",
      dir.path(), "'" + (dir / "twice.zip").string() + "'"));
  // Bytes before the first local header (a self-extractor's stub), the offsets moved past them.
  const ZipParts plain = parts_of(build_zip({file_entry("a.txt", "a"), file_entry("b.txt", "b")}));
  const std::string stub = "#!/bin/sh\nexit 0\n";
  const std::string stubbed = stub + plain.locals + moved_by(plain.central, stub.size()) +
                              end_record(2, plain.central.size(), stub.size() + plain.locals.size(), 0);
  // Bytes between two local records.
  const std::size_t second = get_le(plain.central, 46 + 5 + 42, 4);
  std::string between = plain.locals.substr(0, second) + "gap" + plain.locals.substr(second);
  std::string moved_central = plain.central;
  put_le(moved_central, 46 + 5 + 42, second + 3, 4);
  between += moved_central + end_record(2, plain.central.size(), plain.locals.size() + 3, 0);
  // A zip64 record that agrees, with another directory's bytes beside the one it names.
  const std::string agreeing = locals + checked.central + other_central +
                               zip64_end(1, checked.central.size(), checked_at,
                                         checked_at + checked.central.size() + other_central.size()) +
                               end_record(1, checked.central.size(), checked_at, 0);
  const std::string one = build_zip({file_entry("a.txt", "a")});
  // An end record in the comment: tools searching from the end take that one.
  std::string commented = one;
  put_le(commented, commented.size() - 2, 22, 2);
  commented += end_record(5, 1000, 0, 0);
  // bsdtar's descriptor with another CRC-32.
  const fs::path src = source_tree(dir);
  EXPECT_EQ(std::system(("cd '" + src.string() + "' && bsdtar --format zip -cf '" +
                         (dir / "bsdtar.zip").string() + "' data/readme.txt")
                            .c_str()),
            0);
  std::string descriptor = test::read_file(dir / "bsdtar.zip");
  const std::size_t descriptor_at = descriptor.find("PK\x07\x08");
  EXPECT_NE(descriptor_at, std::string::npos);
  if (descriptor_at != std::string::npos) descriptor[descriptor_at + 4] ^= 1;
  std::string method = one;
  put_le(method, 8, 12, 2), put_le(method, one.size() - 22 - 46 - 5 + 10, 12, 2);
  struct Case {
    std::string name;
    std::string zip;
    std::string refused;
  } cases[] = {
      {"(a) a second directory in the gap before the end record", gap_directory,
       "the central directory does not begin where the last entry ends"},
      {"(b) a plain end record of 0xFFFF entries in a central record's comment", with_a_hidden_directory(),
       "entry 0 (f0) does not begin where the archive does"},
      {"(c) two zip64 end records", two_zip64,
       "the central directory does not begin where the last entry ends"},
      {"a zip64 end record beside the one its locator names", zip64_twice,
       "the zip64 end record does not end where its locator begins"},
      {"bytes between the directory and the end record", gap_before_end,
       "the end record does not begin where the central directory ends"},
      {"(d) a local header recording a prefix of the data", prefix,
       "the local header of entry 0 (vantorel-cli) records other sizes or another CRC-32"},
      {"(e) a Unicode Path naming the executable beside it", test::read_file(dir / "code_page.zip"),
       "entry 0 (vantorel-cli) and entry 1 (vantorel-cli) are installed under one name"},
      {"a folder and a file of one name", build_zip({folder_entry("data"), file_entry("data", "x")}),
       "entry 0 (data/) and entry 1 (data) are installed under one name"},
      {"one place by two spellings", build_zip({file_entry("d/a.txt", "1"), file_entry("d/.//a.txt", "2")}),
       "entry 0 (d/a.txt) and entry 1 (d/.//a.txt) are installed under one name"},
      {"a name twice, by Python", test::read_file(dir / "twice.zip"),
       "entry 0 (a.txt) and entry 1 (a.txt) are installed under one name"},
      {"bytes before the first entry", stubbed, "entry 0 (a.txt) does not begin where the archive does"},
      {"bytes between two entries", between, "entry 1 (b.txt) does not begin where entry 0 ends"},
      {"an agreeing zip64 record beside another directory", agreeing,
       "the central directory does not begin where the last entry ends"},
      {"bytes after the end record", one + "x", "the end record's comment does not end the archive"},
      {"an end record in the end record's comment", commented,
       "the end record is not the last one of the archive"},
      {"a data descriptor of another CRC-32", descriptor,
       "the data descriptor of entry 0 (data/readme.txt) does not record what the directory does"},
      {"another method", method, "entry 0 (a.txt) is compressed by method 12, which is not supported"},
  };
  expect_each_refused(cases);
}

// One stored entry of `hand_zip`.
struct HandEntry {
  std::string name, data;
  std::uint16_t flags = 0;
  /// The extra field of both headers, and of the local header alone where it differs.
  std::string extra;
  std::optional<std::string> local_extra;
  /// Flag 3 set, zeros in the local header and a signed data descriptor (64-bit sizes when the
  /// local header has a zip64 field) after the data.
  bool descriptor = false;
};

// The stored entries laid out by hand, as archivers do, then the end record with `comment`.
std::string hand_zip(const std::vector<HandEntry>& entries, const std::string& comment = "") {
  std::string locals, central;
  for (const auto& e : entries) {
    const std::uint16_t flags = e.flags | (e.descriptor ? 0x0008 : 0);
    const std::string& local_extra = e.local_extra ? *e.local_extra : e.extra;
    std::string local = std::string("PK\x03\x04", 4) + std::string(26, '\0');
    put_le(local, 4, 20, 2), put_le(local, 6, flags, 2), put_le(local, 26, e.name.size(), 2);
    put_le(local, 28, local_extra.size(), 2);
    if (!e.descriptor) {
      put_le(local, 14, crc_of(e.data), 4), put_le(local, 18, e.data.size(), 4);
      put_le(local, 22, e.data.size(), 4);
    }
    std::string record = std::string("PK\x01\x02", 4) + std::string(42, '\0');
    put_le(record, 4, 0x0314, 2), put_le(record, 6, 20, 2), put_le(record, 8, flags, 2);
    put_le(record, 16, crc_of(e.data), 4), put_le(record, 20, e.data.size(), 4);
    put_le(record, 24, e.data.size(), 4), put_le(record, 28, e.name.size(), 2);
    put_le(record, 30, e.extra.size(), 2), put_le(record, 38, 0100644u << 16, 4);
    put_le(record, 42, locals.size(), 4);
    central += record + e.name + e.extra;
    locals += local + e.name + local_extra + e.data;
    if (e.descriptor) {
      const bool wide = local_extra.size() >= 4 && local_extra[0] == 1 && local_extra[1] == 0;
      std::string d = std::string("PK\x07\x08", 4) + std::string(wide ? 20 : 12, '\0');
      put_le(d, 4, crc_of(e.data), 4);
      put_le(d, 8, e.data.size(), wide ? 8 : 4), put_le(d, wide ? 16 : 12, e.data.size(), wide ? 8 : 4);
      locals += d;
    }
  }
  return locals + central + end_record(entries.size(), central.size(), locals.size(), comment.size()) +
         comment;
}

// A Unicode Path extra field naming the raw name `raw` as `unicode`.
std::string unicode_path(const std::string& raw, const std::string& unicode) {
  std::string field = std::string("\x75\x70", 2) + std::string(7, '\0');
  put_le(field, 2, 5 + unicode.size(), 2), field[4] = 1, put_le(field, 5, crc_of(raw), 4);
  return field + unicode;
}

std::string entry_named(std::size_t i, const std::string& shown) {
  return "entry " + std::to_string(i) + " (" + shown + ")";
}

// A name that one common reader places elsewhere than another refuses the archive, and so do two
// entries that any of them installs at one place: bsdtar takes a backslash for a separator and
// strips a drive, Python reads a name without the UTF-8 flag as code page 437 and refuses one
// flagged UTF-8 that is not, unzip and 7-Zip install the raw bytes of such a name.
TEST(ZipArchiveTest, ANameThatSomeReaderPlacesElsewhereIsRefused) {
  const std::string code_page = "caf\x82.txt", cafe = "caf\xC3\xA9.txt";
  const std::string backslash = " has a backslash in its name, which some tools take for a separator";
  const std::string one_name = " are installed under one name";
  const std::string not_utf8 = " has a name that is not UTF-8 and no Unicode Path field that names it";
  // The one entry of `zip` recorded as made on a DOS host.
  auto from_host = [](std::string zip, char host) {
    zip[get_le(zip, zip.size() - 22 + 16, 4) + 5] = host;
    return zip;
  };
  auto from_dos = [&](std::string zip) { return from_host(std::move(zip), 0); };
  // A code-page name with its Unicode Path after "b.txt" holding `data` with a data descriptor.
  auto beside_described = [&](std::string data) {
    HandEntry described{"b.txt", std::move(data)};
    described.descriptor = true;
    return hand_zip({described, {code_page, "1", 0, unicode_path(code_page, cafe)}});
  };
  const std::string beside_described_refusal =
      entry_named(1, cafe) + " is named by a Unicode Path field beside " + entry_named(0, "b.txt") +
      " with a data descriptor, which unzip reads as overlapping";
  struct Case {
    std::string name;
    std::string zip;
    std::optional<std::string> refused;  // none: it opens
  } cases[] = {
      {"(a) a backslash beside the slash",
       build_zip({file_entry("assets/readme.txt", "a"), file_entry("assets\\readme.txt", "b")}),
       entry_named(1, "assets\\readme.txt") + backslash},
      {"a backslash alone", build_zip({file_entry("bin\\tool", "t", true)}),
       entry_named(0, "bin\\tool") + backslash},
      {"a backslash in the raw name its Unicode Path renames",
       hand_zip({{"dir\\caf\x82.txt", "1", 0, unicode_path("dir\\caf\x82.txt", "dir/" + cafe)}}),
       entry_named(0, "dir/" + cafe) + backslash},
      {"a backslash in the Unicode Path's name",
       hand_zip({{"dir/caf\x82.txt", "1", 0, unicode_path("dir/caf\x82.txt", "dir\\" + cafe)}}),
       entry_named(0, "dir\\" + cafe) + backslash},
      {"(b) a drive prefix beside the client",
       build_zip({file_entry("vantorel-client", "x", true), file_entry("c:vantorel-client", "y", true)}),
       entry_named(1, "c:vantorel-client") + " has a drive prefix in its name, which some tools strip"},
      {"a drive with a slash", build_zip({file_entry("D:/x", "y")}),
       entry_named(0, "D:/x") + " has a drive prefix in its name, which some tools strip"},
      {"a colon further on", build_zip({file_entry("a/c:x", "y"), file_entry("ab:c", "z")}), std::nullopt},
      {"(e) a name flagged UTF-8 that is not, with a Unicode Path",
       hand_zip({{code_page, "1", 0x0800, unicode_path(code_page, cafe)}}),
       entry_named(0, cafe) + " is flagged as a UTF-8 name but is not UTF-8"},
      {"a name flagged UTF-8 that is not", hand_zip({{code_page, "1", 0x0800}}),
       entry_named(0, base::to_utf8_lossy(code_page)) + " is flagged as a UTF-8 name but is not UTF-8"},
      {"a code-page name beside its UTF-8 spelling", hand_zip({{code_page, "1"}, {cafe, "2", 0x0800}}),
       entry_named(0, base::to_utf8_lossy(code_page)) + not_utf8},
      {"a code-page name alone, with no Unicode Path",
       hand_zip({{cafe, "1", 0x0800}, {"caf\xC3\xA8.txt", "2", 0x0800}, {"caf\x81.txt", "3"}}),
       entry_named(2, base::to_utf8_lossy("caf\x81.txt")) + not_utf8},
      {"a UTF-8 name without flag 11 beside its code page 437 reading",
       hand_zip({{cafe, "1"}, {"caf\xE2\x94\x9C\xE2\x8C\x90.txt", "2", 0x0800}}),
       entry_named(0, cafe) + " and " + entry_named(1, "caf\xE2\x94\x9C\xE2\x8C\x90.txt") + one_name},
      {"a renamed entry's raw name beside another entry",
       hand_zip({{code_page, "1", 0, unicode_path(code_page, "other.txt")},
                 {"plain.txt", "2"},
                 {code_page, "3", 0, unicode_path(code_page, "third.txt")}}),
       entry_named(0, "other.txt") + " and " + entry_named(2, "third.txt") + one_name},
      {"UTF-8 names, flagged or not", hand_zip({{cafe, "1", 0x0800}, {"caf\xC3\xA8.txt", "2"}}),
       std::nullopt},
      {"a \"..\" that stays inside", build_zip({file_entry("x/../bin/run", "r", true)}),
       entry_named(0, "x/../bin/run") +
           " has a \"..\" part in its name, which some tools drop and others apply"},
      {"a composed name beside its decomposed spelling",
       hand_zip({{"bin/caf\xC3\xA9", "1", 0x0800}, {"bin/cafe\xCC\x81", "2", 0x0800}}),
       entry_named(0, "bin/caf\xC3\xA9") + " and " + entry_named(1, "bin/cafe\xCC\x81") + one_name},
      {"a decomposed name alone", hand_zip({{"bin/cafe\xCC\x81", "2", 0x0800}}), std::nullopt},
      {"a UTF-8 name from a DOS host without the flag", from_dos(hand_zip({{cafe, "1"}})),
       entry_named(0, cafe) + " has a name beyond ASCII from a host other than Unix without the UTF-8 flag"},
      {"the same from an Amiga host", from_host(hand_zip({{cafe, "1"}}), 1),
       entry_named(0, cafe) + " has a name beyond ASCII from a host other than Unix without the UTF-8 flag"},
      {"the same with the flag", from_dos(hand_zip({{cafe, "1", 0x0800}})), std::nullopt},
      {"a Unicode Path naming an ASCII name as it is",
       hand_zip({{"data/readme.txt", "1", 0, unicode_path("data/readme.txt", "data/readme.txt")}}),
       "the Unicode Path field of entry 0 (data/readme.txt) is one that no tool needs and not every tool "
       "reads alike"},
      {"a code-page name with its Unicode Path and a data descriptor",
       [&] {
         HandEntry e{code_page, "1", 0, unicode_path(code_page, cafe)};
         e.descriptor = true;
         return hand_zip({e, {"b.txt", "2"}});
       }(),
       entry_named(0, cafe) +
           " is named by a Unicode Path field and has a data descriptor, which unzip reads as "
           "overlapping"},
      {"a code-page name with its Unicode Path beside an entry with a data descriptor", beside_described("2"),
       beside_described_refusal},
      {"the same beside an empty file with a data descriptor", beside_described(""),
       beside_described_refusal},
      {"a control character", build_zip({file_entry("data/readme.txt\n", "r")}),
       entry_named(0, "data/readme.txt\n") + " has a control character in its name, which some tools drop"},
  };
  expect_each_opened_or_refused(cases);
}

// A stored entry with a data descriptor ends, for a reader that streams it, at the first signed
// descriptor whose CRC-32 is that of the bytes before it: bytes that hold one end earlier there
// than in the directory, and what follows reads as another record.
TEST(ZipArchiveTest, AStoredEntryHoldingADescriptorOfItsFirstBytesIsRefused) {
  const std::string head = "#!/bin/sh\nexec ";
  auto descriptor_of = [](const std::string& bytes, int width) {
    std::string d = std::string("PK\x07\x08", 4) + std::string(4 + 2 * width, '\0');
    put_le(d, 4, crc_of(bytes), 4), put_le(d, 8, bytes.size(), width),
        put_le(d, 8 + width, bytes.size(), width);
    return d;
  };
  const std::string hidden = local_record("vantorel-client", "the hidden client");
  // A one-entry archive of `hand_zip` with its descriptor's signature taken out.
  auto unsigned_descriptor = [](std::string zip) {
    const std::size_t end = zip.size() - 22, directory = get_le(zip, end + 16, 4);
    zip.erase(directory - 16, 4);
    put_le(zip, end - 4 + 16, directory - 4, 4);
    return zip;
  };
  auto client = [&](const std::string& data) {
    HandEntry e{"vantorel-client", data};
    e.descriptor = true;
    return e;
  };
  // A zip64 field in the local header: the entry's own descriptor holds 64-bit sizes.
  std::string zip64_field = std::string("\x01\x00\x10\x00", 4) + std::string(16, '\0');
  HandEntry wide = client(head + descriptor_of(head, 8) + hidden);
  wide.local_extra = zip64_field;
  const std::string refused = "the data of entry 0 (vantorel-client) holds a data descriptor of its first " +
                              std::to_string(head.size()) + " bytes";
  struct Case {
    std::string name;
    std::string zip;
    std::optional<std::string> refused;  // none: it opens and reads whole
  } cases[] = {
      {"(c) a descriptor of the first bytes, then a local record",
       hand_zip({client(head + descriptor_of(head, 4) + hidden)}), refused},
      {"the 64-bit form", hand_zip({wide}), refused},
      {"the descriptor's signature and CRC-32 alone, at the data's end",
       hand_zip({client(head + descriptor_of(head, 4).substr(0, 8))}), refused},
      {"at the very start", hand_zip({client(descriptor_of("", 4) + hidden)}),
       "the data of entry 0 (vantorel-client) holds a data descriptor of its first 0 bytes"},
      {"across the first 64 KiB's end",
       hand_zip({client(std::string(65534, 'y') + descriptor_of(std::string(65534, 'y'), 4))}),
       "the data of entry 0 (vantorel-client) holds a data descriptor of its first 65534 bytes"},
      {"after the first 64 KiB",
       hand_zip({client(std::string(70000, 'x') + descriptor_of(std::string(70000, 'x'), 4))}),
       "the data of entry 0 (vantorel-client) holds a data descriptor of its first 70000 bytes"},
      {"a descriptor of other bytes", hand_zip({client(head + descriptor_of("other", 4) + hidden)}),
       std::nullopt},
      {"the entry's own descriptor without its signature", unsigned_descriptor(hand_zip({client(head)})),
       "the data descriptor of entry 0 (vantorel-client) does not record what the directory does"},
      {"a descriptor of its first bytes without flag 3",
       hand_zip({{"vantorel-client", head + descriptor_of(head, 4) + hidden}}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = open_bytes(c.zip);
    if (c.refused) {
      EXPECT_FALSE(opened) << "opened, not refused: " << *c.refused;
      if (!opened) {
        EXPECT_EQ(opened.error(), *c.refused);
      }
      continue;
    }
    ASSERT_TRUE(opened) << opened.error();
    auto reader = opened->open(0);
    ASSERT_TRUE(reader);
    unsigned char buf[256];
    auto n = reader->read(buf);
    ASSERT_TRUE(n) << n.error();
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(buf), *n).starts_with(head));
  }
}

// The tail leaves nothing to choose: one end record, followed by zero bytes alone (a writer's
// padding), with no other record's signature in its comment; one disk, each count of its
// entries the total. A reader that searches the tail for the last end record, or that declines
// a tail of several disks and streams the local records instead, then reads the same directory.
TEST(ZipArchiveTest, ATailWithSomethingToChooseIsRefused) {
  const std::string one = build_zip({file_entry("a.txt", "a")});
  const std::size_t end = one.size() - 22;
  auto edited = [](std::string bytes, std::size_t at, std::uint64_t value, int width) {
    put_le(bytes, at, value, width);
    return bytes;
  };
  auto commented = [&](const std::string& comment) {
    return edited(one, one.size() - 2, comment.size(), 2) + comment;
  };
  // The same entry with a zip64 end record and locator.
  const ZipParts parts = parts_of(one);
  const std::size_t record_at = parts.locals.size() + parts.central.size();
  const std::string zip64 = parts.locals + parts.central +
                            zip64_end(1, parts.central.size(), parts.locals.size(), record_at) +
                            end_record(1, parts.central.size(), parts.locals.size(), 0);
  const std::size_t locator_at = zip64.size() - 22 - 20;
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += end_record(1, parts.central.size(), parts.locals.size(), 0);
  const std::string no_disk = "the end record names another disk than 0";
  const std::string past_16k = "the end record's comment and padding run past the last 16 KiB of the archive";
  struct Case {
    std::string name;
    std::string zip;
    std::optional<std::string> refused;  // none: it opens
  } cases[] = {
      {"zero padding to a block, as bsdtar writes to a pipe", one + std::string(10240 - one.size(), '\0'),
       std::nullopt},
      {"a comment, then zero padding", commented("release 1") + std::string(4000, '\0'), std::nullopt},
      {"a comment ending in zero bytes", commented(std::string("note\0\0", 6)), std::nullopt},
      {"padding that a reader searching 64 KiB would not pass", one + std::string(65536, '\0'),
       "the central directory could not be read"},
      {"a comment of 16,361 bytes, the most bsdtar seeks past", commented(std::string(16361, 'c')),
       std::nullopt},
      {"a comment of 16,362 bytes", commented(std::string(16362, 'c')), past_16k},
      {"a comment and padding of 16,362 bytes", commented(std::string(8000, 'c')) + std::string(8362, '\0'),
       past_16k},
      {"a byte after the padding", one + std::string(100, '\0') + "x",
       "the end record's comment does not end the archive"},
      {"(d) an end record's signature in the comment's last 21 bytes",
       commented("notePK\x05\x06"
                 "tail"),
       "the end record is not the last one of the archive"},
      {"100 end records in the comment", commented(hundred),
       "the end record is not the last one of the archive"},
      {"a zip64 end record's signature in the comment", commented("PK\x06\x06"),
       "the end record's comment holds a zip64 end record's signature"},
      {"a locator's signature in the comment", commented("xPK\x06\x07x"),
       "the end record's comment holds a zip64 locator's signature"},
      {"the end record's disk", edited(one, end + 4, 1, 2), no_disk},
      {"the disk where the directory begins", edited(one, end + 6, 1, 2), no_disk},
      {"a count of the disk's entries other than the total", edited(one, end + 8, 0, 2),
       "the end record counts the entries of its disk otherwise than all of them"},
      {"the zip64 end record's disk", edited(zip64, record_at + 16, 1, 4),
       "the zip64 end record names another disk than 0"},
      {"the zip64 end record's disk of the directory", edited(zip64, record_at + 20, 1, 4),
       "the zip64 end record names another disk than 0"},
      {"the zip64 end record's count of its disk's entries", edited(zip64, record_at + 24, 2, 8),
       "the zip64 end record counts the entries of its disk otherwise than all of them"},
      {"the locator's disk", edited(zip64, locator_at + 4, 1, 4),
       "the zip64 locator names another disk than 0"},
      {"a locator of two disks", edited(zip64, locator_at + 16, 2, 4),
       "the zip64 locator counts another number of disks than 1"},
      {"a locator of no disk", edited(zip64, locator_at + 16, 0, 4),
       "the zip64 locator counts another number of disks than 1"},
      {"a central record's disk", edited(one, parts.locals.size() + 34, 1, 2),
       "entry 0 (a.txt) begins on another disk than 0"},
      {"a zip64 end record with extensible data", edited(zip64, record_at + 4, 45, 8),
       "the zip64 end record holds extensible data"},
      {"the zip64 tail as written", zip64, std::nullopt},
  };
  expect_each_opened_or_refused(cases);
}

// What the headers hold besides names and sizes is read as every reader reads it: extra fields
// that divide into whole records, and no general-purpose flag that some reader acts on and this
// one would not.
TEST(ZipArchiveTest, AHeaderWithFieldsOrFlagsNotEveryReaderReadsAlikeIsRefused) {
  const std::string field = std::string("\x55\x54\x05\x00\x03", 5) + std::string(4, '\0');  // a time stamp
  auto entry = [](std::string extra, std::optional<std::string> local_extra = std::nullopt) {
    HandEntry e{"a.txt", "a"};
    e.extra = std::move(extra), e.local_extra = std::move(local_extra);
    return e;
  };
  auto flagged = [](std::uint16_t flags) { return HandEntry{"a.txt", "a", flags}; };
  // The version needed to extract, in the central record and the local header.
  auto needing = [](std::uint16_t central, std::uint16_t local) {
    std::string zip = hand_zip({{"a.txt", "a"}});
    put_le(zip, 4, local, 2);
    put_le(zip, zip.size() - 22 - 46 - 5 + 6, central, 2);
    return zip;
  };

  const std::string central_short = "the extra field of entry 0 (a.txt) does not divide into whole records";
  const std::string local_short =
      "the local header of entry 0 (a.txt) has an extra field that does not divide into whole records";
  struct Case {
    std::string name;
    std::string zip;
    std::optional<std::string> refused;  // none: it opens
  } cases[] = {
      {"(f) a record declaring more than the field holds", hand_zip({entry(field.substr(0, 8))}),
       central_short},
      {"the same in the local header alone", hand_zip({entry(field, field.substr(0, 8))}), local_short},
      {"bytes after the last record", hand_zip({entry(field + "xy")}), central_short},
      {"a record of no data after another", hand_zip({entry(field + std::string("\x99\x99\0\0", 4))}),
       std::nullopt},
      {"whole records", hand_zip({entry(field)}), std::nullopt},
      {"general-purpose flag bit 4", hand_zip({flagged(0x0010)}),
       "entry 0 (a.txt) sets general-purpose flags 0x0010, which are not read here"},
      {"bit 12 and bit 15", hand_zip({flagged(0x9000)}),
       "entry 0 (a.txt) sets general-purpose flags 0x9000, which are not read here"},
      {"bits 1, 2 and 11", hand_zip({flagged(0x0806)}), std::nullopt},
      {"a version needed above 4.5", needing(46, 20),
       "entry 0 (a.txt) needs a later version than 4.5 to be extracted"},
      {"a version needed above 4.5 in the local header alone", needing(20, 0xFFFF),
       "the local header of entry 0 (a.txt) needs a later version than 4.5 to be extracted"},
      {"version 4.5", needing(45, 45), std::nullopt},
      {"a deflated entry without a deflate stream",
       [] {
         std::string zip = hand_zip({{"a.txt", ""}});
         put_le(zip, 8, 8, 2);
         put_le(zip, zip.size() - 22 - 46 - 5 + 10, 8, 2);
         return zip;
       }(),
       "entry 0 (a.txt) is deflated but holds no deflate stream"},
  };
  expect_each_opened_or_refused(cases);
}

// `data` as a raw deflate stream.
std::string raw_deflate(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A one-entry archive "a.bin" whose deflated bytes `stored` the headers record as coming to `data`.
std::string deflated_zip(const std::string& stored, const std::string& data) {
  std::string local = local_record("a.bin", stored), central = central_record("a.bin", stored, 0);
  for (auto [record, at] : {std::pair{&local, 8}, std::pair{&central, 10}}) {
    put_le(*record, at, 8, 2);
    put_le(*record, at + 6, crc_of(data), 4), put_le(*record, at + 14, data.size(), 4);
  }
  return local + central + end_record(1, central.size(), local.size(), 0);
}

// The deflated data is read to exactly where its stored bytes end: a stream that ends sooner or
// later than they do, or that does not come to the recorded data, fails the read.
TEST(ZipArchiveTest, ADeflatedStreamMustEndWithItsStoredBytes) {
  const std::string data = std::string(100000, 'd') + "the end";
  const std::string stream = raw_deflate(data);
  struct Case {
    std::string name;
    std::string zip;
    std::optional<std::string> error;  // none: the data reads whole
  } cases[] = {
      {"the stream as stored", deflated_zip(stream, data), std::nullopt},
      {"bytes after the stream", deflated_zip(stream + "hidden", data),
       "the compressed data does not end where its stream does"},
      {"the stream cut short", deflated_zip(stream.substr(0, stream.size() - 2), data),
       "the compressed data ends before its stream"},
      {"other data than recorded", deflated_zip(raw_deflate(data + "!"), data + "?"),
       "the data does not match its CRC-32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = open_bytes(c.zip);
    ASSERT_TRUE(opened) << opened.error();
    auto reader = opened->open(0);
    ASSERT_TRUE(reader);
    std::string got;
    unsigned char buf[8192];
    Expected<std::size_t, std::string> n = std::size_t{0};
    while ((n = reader->read(buf)) && *n > 0) got.append(reinterpret_cast<const char*>(buf), *n);
    if (!c.error) {
      ASSERT_TRUE(n) << n.error();
      EXPECT_EQ(got, data);
    } else {
      ASSERT_FALSE(n);
      EXPECT_EQ(n.error(), *c.error);
    }
  }
}

// A Unicode Path field renames an entry only where every tool applies it: one field, the same in
// both headers, version 1 with the CRC-32 of a raw name that is not UTF-8. Any other field that
// would rename it refuses the archive.
TEST(ZipArchiveTest, AUnicodePathFieldThatNotEveryToolAppliesIsRefused) {
  TempDir dir;
  const std::string code_page = "caf\x82.txt", cafe = "caf\xC3\xA9.txt";
  // The archive of `names`, with `edit` applied to its bytes and the offsets of the first entry's
  // field data in the local header and in the central directory.
  auto made = [&](const std::vector<CodePageName>& names, const std::string& unicode,
                  const std::function<void(std::string&, std::size_t local, std::size_t central)>& edit) {
    EXPECT_TRUE(code_page_zip(dir / "made.zip", names));
    std::string bytes = test::read_file(dir / "made.zip");
    // The field's name follows its version and CRC-32; the entry's data holds the name too.
    const std::size_t local = bytes.find(unicode), central = bytes.rfind(unicode);
    EXPECT_NE(local, central);
    edit(bytes, local - 5, central - 5);
    return bytes;
  };
  auto renames = [](std::size_t entry, const std::string& raw) {
    return "the Unicode Path field of entry " + std::to_string(entry) + " (" + base::to_utf8_lossy(raw) +
           ") names it otherwise";
  };
  auto local_differs = [&](const std::string& name) {
    return "the local header of entry 0 (" + name + ") stores another name";
  };
  // Another field id in the local header, so that the field stands in the central directory only.
  auto central_only = [](std::string& b, std::size_t local, std::size_t) { b[local - 4] = 'X'; };
  auto nothing = [](std::string&, std::size_t, std::size_t) {};
  struct Case {
    std::string name;
    std::string zip;
    std::string refused;
  } cases[] = {
      {"an ASCII name renamed by the central directory alone",
       made({{"notes.txt", "autorun.sh"}}, "autorun.sh", central_only), renames(0, "notes.txt")},
      {"an ASCII name renamed to the executable beside it",
       made({{"vantorel-cli", {}}, {"x.txt", "vantorel-cli"}}, "vantorel-cli", nothing), renames(1, "x.txt")},
      {"a code-page name with its field in the central directory alone",
       made({{code_page, cafe}}, cafe, central_only), local_differs(cafe)},
      {"a code-page name with a version 2 field in the local header",
       made({{code_page, cafe}}, cafe, [](std::string& b, std::size_t local, std::size_t) { b[local] = 2; }),
       local_differs(cafe)},
      {"a code-page name with version 2 fields",
       made({{code_page, cafe}}, cafe,
            [](std::string& b, std::size_t local, std::size_t central) { b[local] = b[central] = 2; }),
       renames(0, code_page)},
      {"a code-page name with fields of another name's CRC-32",
       made({{code_page, cafe}}, cafe,
            [](std::string& b, std::size_t local, std::size_t central) {
              b[local + 1] ^= 1, b[central + 1] ^= 1;
            }),
       renames(0, code_page)},
  };
  expect_each_refused(cases);
}

TEST(ZipArchiveTest, AnOpenArchiveIsNotInheritedByAProgramStartedMeanwhile) {
  // The self-update starts its swap script while the package is still open, and the script starts
  // the new launcher: neither may keep the package (or its decrypted scratch copy) open.
  TempDir dir;
  const std::string zip = build_zip({file_entry("a.txt", "a")});
  test::write_file(dir / "package.zip", zip);
  const auto scratch_of = [&] {
    std::string pattern = (dir / "package.zip.plain-XXXXXX").string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, zip.data(), zip.size()), static_cast<ssize_t>(zip.size()));
    ::unlink(pattern.c_str());
    return fd;
  };
  struct Case {
    std::string name;
    std::function<Expected<ZipArchive, std::string>()> open;
  };
  const Case cases[] = {
      {"a file", [&] { return open_path(dir / "package.zip"); }},
      {"an unlinked scratch file's descriptor", [&] { return ZipArchive::open_fd(scratch_of()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto archive = c.open();
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->size(), 1u);
    const fs::path listing = dir / "listing.txt";
    ASSERT_EQ(std::system(("ls -l /proc/self/fd > '" + listing.string() + "'").c_str()), 0);
    const std::string fds = test::read_file(listing);
    EXPECT_EQ(fds.find("package.zip"), std::string::npos) << fds;
  }
}

}  // namespace
}  // namespace orvix::launcher::packages
