#include "src/packages/package_extract.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "games_test_support.hpp"
#include "package_builder.hpp"
#include "src/base/folder_beneath.hpp"
#include "src/base/text.hpp"
#include "src/locale/texts.hpp"

extern char** environ;

namespace orvix::launcher::packages {
namespace {

namespace fs = std::filesystem;
using orvix::testing::build_zip;
using orvix::testing::file_entry;
using orvix::testing::folder_entry;
using orvix::testing::link_entry;
using orvix::testing::ZipEntry;
using test::TempDir;

std::string unsafe(const std::string& path) {
  return locale::text("install-error-unsafe-path", {locale::arg("path", path)});
}

Expected<Ok, std::string> extract_bytes(const std::string& zip, const fs::path& dest) {
  auto archive = ZipArchive::open_memory({reinterpret_cast<const unsigned char*>(zip.data()), zip.size()});
  if (!archive) return unexpected(archive.error());
  return extract_package(std::move(*archive), dest);
}

unsigned permissions(const fs::path& p) {
  struct stat st{};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ContainedPath, NamesThatStayInside) {
  struct Case {
    const char* name;
    bool contained;
  } cases[] = {{"a", true},          {"a/b/c", true},    {"a/../b", true},   {"./a", true},  {"a/", true},
               {"../evil", false},   {"/etc/passwd", false}, {"a/../../b", false}, {"..", false}, {"a/./../..", false},
               {"C:\\evil", true}};  // a backslash is an ordinary character here
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(contained_path(c.name).has_value(), c.contained);
  }
}

TEST(ExtractPackage, EscapingNamesStopWithTheStoredNameAndEarlierEntriesStay) {
  for (std::string evil : {"../evil", "/etc/passwd", "a/../../x"}) {
    SCOPED_TRACE(evil);
    TempDir dir;
    auto r = extract_bytes(build_zip({file_entry("first", "1"), file_entry(evil, "x"), file_entry("last", "2")}),
                           dir.path());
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
    std::function<Expected<Ok, std::string>(const fs::path&)> unpack;
  } cases[] = {
      {"game folder", [&](const fs::path& dest) { return extract_bytes(zip, dest); }},
      {"self-update staging",
       [&](const fs::path& dest) {
         auto archive =
             ZipArchive::open_memory({reinterpret_cast<const unsigned char*>(zip.data()), zip.size()});
         if (!archive) return Expected<Ok, std::string>(unexpected(archive.error()));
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
  EXPECT_TRUE(r.error().starts_with(
      locale::text("install-error-extract",
                   {locale::arg("path", base::path_to_text(dir / "long")), locale::arg("error", "")})))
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
      {"setuid executable", [] { auto e = file_entry("a", "1"); e.mode = 04755; return e; }(), 0755},
      {"owner only", [] { auto e = file_entry("b", "2"); e.mode = 0600; return e; }(), 0644},
      {"group execute only", [] { auto e = file_entry("c", "3"); e.mode = 0610; return e; }(), 0755},
      {"no attributes", [] { auto e = file_entry("d", "4"); e.external_attributes = 0; return e; }(), 0644},
      {"DOS", [] { auto e = file_entry("e", "5", true); e.host = 0; return e; }(), 0644},
      {"DOS read-only", [] { auto e = file_entry("f", "6"); e.host = 0; e.mode = 0444; return e; }(), 0644},
      {"DOS link bits ignored", [] { auto e = link_entry("g", "target"); e.host = 0; return e; }(), 0644},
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
  EXPECT_TRUE(r.error().starts_with(
      locale::text("install-error-extract",
                   {locale::arg("path", base::path_to_text(dir / "damaged")), locale::arg("error", "")})))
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
  EXPECT_TRUE(blocked.error().starts_with(locale::text(
      "install-error-create", {locale::arg("path", "/dev/null/dest"), locale::arg("error", "")})))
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
  EXPECT_TRUE(r.error().starts_with(
      locale::text("install-error-file-in-use",
                   {locale::arg("path", base::path_to_text(dir / "game")), locale::arg("error", "")})
          .substr(0, 20)))
      << r.error();
}

// Archives made by tools we did not write.
TEST(ExtractPackage, ArchivesFromInfoZipAndPython) {
  TempDir dir;
  fs::path src = dir / "src";
  test::write_file(src / "bin/run", "#!/bin/sh\n");
  fs::permissions(src / "bin/run", fs::perms(0755));
  test::write_file(src / "data/readme.txt", "hello");
  fs::create_symlink("../data/readme.txt", src / "bin/readme");
  std::string zip_cmd = "cd '" + src.string() + "' && zip -qry '" + (dir / "infozip.zip").string() + "' bin data";
  ASSERT_EQ(std::system(zip_cmd.c_str()), 0);
  std::string py = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                   "i=zipfile.ZipInfo('tool'); i.external_attr=0o100755<<16; z.writestr(i,'x'); "
                   "z.writestr('docs/a.txt','a'); z.writestr('../escape','e'); z.close()\" '" +
                   (dir / "python.zip").string() + "'";
  ASSERT_EQ(std::system(py.c_str()), 0);

  fs::path out = dir / "out";
  auto archive = ZipArchive::open_file(dir / "infozip.zip");
  ASSERT_TRUE(archive) << archive.error();
  ASSERT_TRUE(extract_package(std::move(*archive), out));
  EXPECT_EQ(permissions(out / "bin/run"), 0755u);
  EXPECT_EQ(permissions(out / "data/readme.txt"), 0644u);
  EXPECT_EQ(fs::read_symlink(out / "bin/readme").string(), "../data/readme.txt");

  fs::path out2 = dir / "out2";
  auto python = ZipArchive::open_file(dir / "python.zip");
  ASSERT_TRUE(python) << python.error();
  auto r = extract_package(std::move(*python), out2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), unsafe("../escape"));
  EXPECT_EQ(permissions(out2 / "tool"), 0755u);
  EXPECT_EQ(test::read_file(out2 / "docs/a.txt"), "a");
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
      {"a file", [&] { return ZipArchive::open_file(dir / "package.zip"); }},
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
