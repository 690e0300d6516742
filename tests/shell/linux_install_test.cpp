#include "src/shell/linux_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "child_output.hpp"
#include "ci_gate.hpp"
#include "orvix/engine/log.hpp"
#include "src/shell/paths_record.hpp"
#include "tests/shell/shell_test_support.hpp"

namespace orvix::launcher::shell {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(VersionFile, AcceptsTrimmedTextOfOneToThirtyTwoBytes) {
  struct Case {
    std::optional<std::string> content;  // nothing: no file
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"0.1.11", "0.1.11"},
      {" 0.1.11\n", "0.1.11"},
      {std::string(32, '9'), std::string(32, '9')},
      {" " + std::string(33, '9') + " ", std::nullopt},
      {"", std::nullopt},
      {" \n\t", std::nullopt},
      {"0.1.\xFF", std::nullopt},
      {"abc", "abc"},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    TempDir dir;
    if (c.content) write_text(dir / "version", *c.content);
    EXPECT_EQ(read_version_file(dir.path()), c.expected);
  }
  TempDir dir;
  fs::create_directory(dir / "version");  // a folder where the file belongs
  EXPECT_EQ(read_version_file(dir.path()), std::nullopt);
}

TEST(VersionFile, WritesTheBuiltInVersionWithoutLineEnd) {
  TempDir dir;
  write_text(dir / "version", "0.0.1-old and long\n");
  ASSERT_TRUE(write_version_file(dir.path()));
  EXPECT_EQ(read_text(dir / "version"), "0.1.11");
}

TEST(CopyDir, CopiesFilesAndFoldersWithInstallModes) {
  TempDir src, dst;
  write_text(src / "orvix-launcher", "binary");
  write_text(src / "assets/images/logo.png", "png");
  write_text(src / "tools/orvix-launcher", "nested executable");
  ::chmod((src / "tools/orvix-launcher").c_str(), 0700);
  fs::create_symlink("orvix-launcher", src / "link");
  ::mkfifo((src / "pipe").c_str(), 0600);
  fs::path deep = src.path();
  for (int i = 1; i <= 9; ++i) {
    deep /= "d" + std::to_string(i);
    write_text(deep / "file", std::to_string(i));
  }
  write_text(dst / "orvix-launcher", "old");

  ASSERT_TRUE(copy_dir_recursive(src.path(), dst / "install", 0));
  const fs::path out = dst / "install";
  EXPECT_EQ(read_text(out / "orvix-launcher"), "binary");
  EXPECT_EQ(mode_of(out / "orvix-launcher"), 0755u);
  EXPECT_EQ(mode_of(out / "assets/images/logo.png"), 0644u);
  EXPECT_EQ(mode_of(out / "tools/orvix-launcher"), 0644u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "pipe")));
  EXPECT_FALSE(fs::exists(out / "orvix-launcher.new"));
  fs::path copied = out;
  for (int i = 1; i <= 8; ++i) copied /= "d" + std::to_string(i);
  EXPECT_EQ(read_text(copied / "file"), "8");
  EXPECT_FALSE(fs::exists(copied / "d9"));
}

TEST(CopyDir, ReplacesAnExistingCopy) {
  TempDir src, dst;
  write_text(src / "orvix-launcher", "new");
  write_text(dst / "orvix-launcher", "old");
  ::chmod((dst / "orvix-launcher").c_str(), 0600);
  ASSERT_TRUE(copy_dir_recursive(src.path(), dst.path(), 0));
  EXPECT_EQ(read_text(dst / "orvix-launcher"), "new");
  EXPECT_EQ(mode_of(dst / "orvix-launcher"), 0755u);
}

TEST(CopyDir, ReportsTheFirstError) {
  TempDir src, dst;
  write_text(src / "orvix-launcher", "x");
  // A folder where the staging file belongs makes the copy fail.
  fs::create_directories(dst / "orvix-launcher.new");
  const auto result = copy_dir_recursive(src.path(), dst.path(), 0);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("orvix-launcher.new"), std::string::npos) << result.error();

  const auto missing = copy_dir_recursive(src / "absent", dst / "out", 0);
  ASSERT_FALSE(missing);
}

// The launcher's own files are created afresh: a link or a second name planted at one of their
// names (or at the name they are staged under) leaves the file it leads to as it was, and a link
// where a folder of the copy belongs is replaced, not followed.
TEST(SelfInstall, OwnFilesAreWrittenFreshNeverThroughALink) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& install, const fs::path& outside)> plant;
  };
  const Case cases[] = {
      {"a link at the version file",
       [](const fs::path& in, const fs::path& out) { fs::create_symlink(out / "user.txt", in / "version"); }},
      {"a second name at the version file",
       [](const fs::path& in, const fs::path& out) { fs::create_hard_link(out / "user.txt", in / "version"); }},
      {"a link at the version file's staged name",
       [](const fs::path& in, const fs::path& out) { fs::create_symlink(out / "user.txt", in / "version.new"); }},
      {"a link at a copied file's staged name",
       [](const fs::path& in, const fs::path& out) {
         fs::create_directories(in / "assets");
         fs::create_symlink(out / "user.txt", in / "assets/logo.png.new");
       }},
      {"a second name at a copied file",
       [](const fs::path& in, const fs::path& out) {
         fs::create_directories(in / "assets");
         fs::create_hard_link(out / "user.txt", in / "assets/logo.png");
       }},
      {"a link at a copied folder",
       [](const fs::path& in, const fs::path& out) { fs::create_directory_symlink(out, in / "assets"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir src, dir;
    write_text(src / "orvix-launcher", "binary");
    write_text(src / "assets/logo.png", "png");
    const fs::path install = dir / "install", outside = dir / "outside";
    fs::create_directories(install);
    write_text(outside / "user.txt", "the user's own file");
    c.plant(install, outside);
    ASSERT_TRUE(copy_dir_recursive(src.path(), install, 0));
    ASSERT_TRUE(write_version_file(install));
    EXPECT_EQ(read_text(outside / "user.txt"), "the user's own file");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(read_text(install / "version"), "0.1.11");
    EXPECT_EQ(read_text(install / "assets/logo.png"), "png");
    EXPECT_EQ(fs::symlink_status(install / "assets").type(), fs::file_type::directory);
    for (const char* name : {"version", "assets/logo.png"}) {
      EXPECT_EQ(fs::symlink_status(install / name).type(), fs::file_type::regular) << name;
      EXPECT_EQ(fs::hard_link_count(install / name), 1u) << name;
    }
  }
}

// A kill or power loss between the self-update's two renames leaves the installed folder only
// beside its place: the self-installation puts it back before anything is copied there.
TEST(SelfInstall, AFolderAnInterruptedSwapLeftBesideIsRestored) {
  TempDir dir;
  const fs::path install = dir / "launcher", old = dir / ".launcher.swap-old";
  write_text(old / "settings.cfg", "the user's settings");
  write_text(dir / ".launcher.swap-new/orvix-launcher", "new");
  EXPECT_TRUE(restore_interrupted_swap(install));
  EXPECT_EQ(read_text(install / "settings.cfg"), "the user's settings");
  EXPECT_FALSE(fs::exists(old));
  // With the installed folder in place, what stands beside it stays where it is.
  write_text(old / "settings.cfg", "an older copy");
  EXPECT_FALSE(restore_interrupted_swap(install));
  EXPECT_EQ(read_text(install / "settings.cfg"), "the user's settings");
  EXPECT_EQ(read_text(old / "settings.cfg"), "an older copy");
}

TEST(CheckPrivate, RefusesSharedLinkedOrWrongTypePaths) {
  TempDir dir;
  write_text(dir / "file", "x");
  ::chmod((dir / "file").c_str(), 0644);
  fs::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 0777);
  fs::create_directory(dir / "group");
  ::chmod((dir / "group").c_str(), 0770);
  fs::create_directory_symlink(dir.path(), dir / "link");
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_TRUE(check_private(dir.path(), false));
  EXPECT_TRUE(check_private(dir / "file", true));
  EXPECT_FALSE(check_private(dir / "file", false));
  EXPECT_FALSE(check_private(dir / "open", false));
  EXPECT_FALSE(check_private(dir / "group", false));
  EXPECT_FALSE(check_private(dir / "link", false));
  EXPECT_FALSE(check_private(dir / "absent", true));
}

TEST(LiesWithin, ComparesCanonicalPaths) {
  TempDir dir;
  fs::create_directories(dir / "home/.local");
  fs::create_directory_symlink(dir / "home", dir / "alias");
  struct Case {
    fs::path inner, outer;
    bool expected;
  };
  const Case cases[] = {
      {dir / "home/.local/share/Orvix/launcher", dir / "home", true},
      {dir / "alias/.local/share/Orvix/launcher", dir / "home", true},
      {dir / "home", dir / "home", true},
      {dir / "home2/x", dir / "home", false},
      {dir / "home/../other", dir / "home", false},
      {dir / "home", dir / "home/.local", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner.string() + " in " + c.outer.string());
    EXPECT_EQ(lies_within(c.inner, c.outer), c.expected);
  }
}

// A symbolic link at `at` to `target`, owned by `owner` (another user's, for an id that has no
// account here).
void make_link_of(uid_t owner, const fs::path& target, const fs::path& at) {
  fs::create_directory_symlink(target, at);
  EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
}

Folders fallback_folders(const fs::path& tmp) {
  return folders_from(FolderInputs{std::nullopt, std::nullopt, std::nullopt, tmp.string()});
}

TEST(LauncherPathRecord, HoldsExactlyTheExecutablePath) {
  TempDir dir;
  const Folders folders = folders_from(FolderInputs{dir.path().string(), std::nullopt, std::nullopt, std::nullopt});
  write_text(folders.launcher_data / "launcher.path", "an older and much longer path\n");
  write_launcher_path_record(folders, "/opt/orvix/orvix-launcher");
  EXPECT_EQ(read_text(folders.launcher_data / "launcher.path"), "/opt/orvix/orvix-launcher");
  write_launcher_path_record(folders, "/opt/bad\xFF/x");
  EXPECT_EQ(read_text(folders.launcher_data / "launcher.path"), "/opt/bad\xEF\xBF\xBD/x");
}

TEST(LauncherPathRecord, WriteFailureIsLogged) {
  TempDir dir;
  const Folders folders = folders_from(FolderInputs{dir.path().string(), std::nullopt, std::nullopt, std::nullopt});
  fs::create_directories(folders.launcher_data / "launcher.path");
  orvix::log::Capture capture;
  write_launcher_path_record(folders, "/x");
  const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::core::paths");
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_TRUE(warns[0].message.starts_with("Failed to register launcher path: ")) << warns[0].message;
}

TEST(TemporaryFallback, DataFolderIsCreatedPrivate) {
  TempDir tmp;
  const Folders folders = fallback_folders(tmp.path());
  ASSERT_TRUE(folders.temporary_fallback);
  const mode_t old_mask = ::umask(0);
  const auto prepared = prepare_launcher_data_dir(folders);
  ::umask(old_mask);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(mode_of(folders.launcher_data), 0700u);
}

TEST(TemporaryFallback, GameFolderIsCreatedPrivateOnlyInTheFallback) {
  TempDir tmp;
  const Folders folders = fallback_folders(tmp.path());
  const mode_t old_mask = ::umask(0);
  const auto prepared = prepare_game_root_dir(folders);
  ::umask(old_mask);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(mode_of(folders.game_root.parent_path()), 0700u);
  EXPECT_EQ(mode_of(folders.game_root), 0700u);

  // With a data folder of the user's own, the installer creates the game folder when it needs it.
  TempDir data;
  const Folders own =
      folders_from(FolderInputs{data.path().string(), std::nullopt, std::nullopt, std::nullopt});
  EXPECT_TRUE(prepare_game_root_dir(own));
  EXPECT_FALSE(fs::exists(own.game_root.parent_path()));
}

// Every folder of the fallback is checked before it is used; what another user could have
// planted, or could still replace, is refused and left as it was found.
TEST(TemporaryFallback, FoldersOthersCouldPlantAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const Folders&)> plant;
    fs::path (*refused)(const Folders&);  // the path the reason names
    std::string reason;
    bool data_folder_refused;  // else only the game folder is
  };
  const auto temporary = [](const Folders& f) { return f.temporary; };
  const auto brennacor = [](const Folders& f) { return f.game_root.parent_path(); };
  const auto vantorel = [](const Folders& f) { return f.game_root; };
  const Case cases[] = {
      {"temporary folder writable by others, no sticky bit",
       [](const Folders& f) { ::chmod(f.temporary.c_str(), 0777); }, temporary,
       "is writable by other users without the sticky bit", true},
      {"temporary folder writable by the group, no sticky bit",
       [](const Folders& f) { ::chmod(f.temporary.c_str(), 0770); }, temporary,
       "is writable by other users without the sticky bit", true},
      {"Brennacor writable by others",
       [](const Folders& f) {
         fs::create_directory(f.game_root.parent_path());
         ::chmod(f.game_root.parent_path().c_str(), 0777);
       },
       brennacor, "is writable by other users", false},
      {"Brennacor a link",
       [](const Folders& f) {
         fs::create_directories(f.temporary / "elsewhere/Vantorel");
         fs::create_directory_symlink(f.temporary / "elsewhere", f.game_root.parent_path());
       },
       brennacor, "is not a folder", false},
      {"Vantorel a link",
       [](const Folders& f) {
         fs::create_directories(f.temporary / "elsewhere");
         fs::create_directory(f.game_root.parent_path());
         ::chmod(f.game_root.parent_path().c_str(), 0700);
         fs::create_directory_symlink(f.temporary / "elsewhere", f.game_root);
       },
       vantorel, "is not a folder", false},
      {"Vantorel a file",
       [](const Folders& f) {
         fs::create_directory(f.game_root.parent_path());
         ::chmod(f.game_root.parent_path().c_str(), 0700);
         write_text(f.game_root, "x");
       },
       vantorel, "is not a folder", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const Folders folders = fallback_folders(tmp.path());
    c.plant(folders);
    const std::string expected = c.refused(folders).string() + ": " + c.reason;
    const auto data = prepare_launcher_data_dir(folders);
    EXPECT_EQ(data ? std::string("accepted") : data.error(), c.data_folder_refused ? expected : "accepted");
    const auto game = prepare_game_root_dir(folders);
    EXPECT_EQ(game ? std::string("accepted") : game.error(), expected);
    if (c.data_folder_refused) {
      EXPECT_FALSE(fs::exists(folders.launcher_data));
    }
    ::chmod(tmp.path().c_str(), 0700);
  }
}

TEST(TemporaryFallback, AStickyTemporaryFolderOthersCanWriteIsUsed) {
  TempDir tmp;
  ::chmod(tmp.path().c_str(), 01777);
  const Folders folders = fallback_folders(tmp.path());
  EXPECT_TRUE(prepare_launcher_data_dir(folders));
  EXPECT_TRUE(prepare_game_root_dir(folders));
  EXPECT_TRUE(fs::is_directory(folders.game_root));
  ::chmod(tmp.path().c_str(), 0700);
}

// The temporary folder itself is judged as it stands, and so is every folder above it: whoever
// owns one of them could swap "Orvix" or "Brennacor" for a link after the checks, whatever its
// mode says. Nothing is created in a refused folder, nor the temporary folder itself.
TEST(TemporaryFallback, ATemporaryFolderOthersControlIsRefused) {
  if (::getuid() != 0) ORVIX_SKIP_FOR_MISSING("planting another user's folder needs root");
  struct Case {
    const char* what;
    // Makes what stands below `root` and gives the TMPDIR to use.
    std::function<fs::path(const fs::path& root)> plant;
    // The folder the reason names, below `root`, and the reason.
    std::string refused;
    std::string reason;
  };
  const auto folder = [](const fs::path& path, uid_t owner, mode_t mode) {
    fs::create_directories(path);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  };
  const auto their_link = [](const fs::path& target, const fs::path& at) { make_link_of(65534, target, at); };
  const Case cases[] = {
      {"another user's, sticky and open to all",
       [&](const fs::path& root) {
         folder(root / "t", 65534, 01777);
         return root / "t";
       },
       "t", "is owned by another user"},
      {"another user's, private to them",
       [&](const fs::path& root) {
         folder(root / "t", 65534, 0700);
         return root / "t";
       },
       "t", "is owned by another user"},
      {"a link to another user's folder",
       [&](const fs::path& root) {
         folder(root / "theirs", 65534, 01777);
         their_link(root / "theirs", root / "t");
         return root / "t";
       },
       "theirs", "is owned by another user"},
      {"below another user's link, in another user's folder",
       [&](const fs::path& root) {
         folder(root / "theirs/t", 0, 01777);
         ::chown((root / "theirs").c_str(), 65534, 65534);
         their_link(root / "theirs", root / "work");
         return root / "work/t";
       },
       "theirs", "is owned by another user"},
      // Taken as written, the path is the folder "u" beside the link, which is fine; the system
      // goes up from where the link leads instead, into a folder of another user's.
      {"\"..\" after another user's link",
       [&](const fs::path& root) {
         folder(root / "u", 0, 01777);
         folder(root / "elsewhere/below", 0, 0755);
         folder(root / "elsewhere/u", 65534, 01777);
         their_link(root / "elsewhere/below", root / "work");
         return root / "work/../u";
       },
       "elsewhere/u", "is owned by another user"},
      {"a file",
       [&](const fs::path& root) {
         write_text(root / "t", "x");
         return root / "t";
       },
       "t", "is not a folder"},
      {"missing: not created",
       [&](const fs::path& root) { return root / "t"; },
       "t", "No such file or directory"},
      {"in a folder of another user's",
       [&](const fs::path& root) {
         folder(root / "above/t", 0, 01777);
         folder(root / "above", 65534, 0755);
         return root / "above/t";
       },
       "above", "is owned by another user"},
      {"in a folder others can write without the sticky bit",
       [&](const fs::path& root) {
         folder(root / "above/t", 0, 01777);
         folder(root / "above", 0, 0777);
         return root / "above/t";
       },
       "above", "is writable by other users without the sticky bit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    const Folders folders = fallback_folders(c.plant(root));
    const std::string expected = (root / c.refused).string() + ": " + c.reason;
    const auto data = prepare_launcher_data_dir(folders);
    EXPECT_EQ(data ? std::string("accepted") : data.error(), expected);
    const auto game = prepare_game_root_dir(folders);
    EXPECT_EQ(game ? std::string("accepted") : game.error(), expected);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders.launcher_data)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders.game_root.parent_path())));
  }
  // Below folders of root and of the user, the same folder of the user's own is used.
  TempDir dir;
  folder(dir.path() / "above/t", ::getuid(), 01777);
  const Folders folders = fallback_folders(dir.path() / "above/t");
  EXPECT_TRUE(prepare_launcher_data_dir(folders));
  EXPECT_TRUE(prepare_game_root_dir(folders));
}

// A link on the way to the temporary folder, whoever owns it, is followed once, when the folders
// are computed: they are built in the folder it led to, which is the one judged, so repointing
// the link afterwards moves nothing.
TEST(TemporaryFallback, ATemporaryFolderReachedThroughALinkIsUsedWhereItReallyIs) {
  if (::getuid() != 0) ORVIX_SKIP_FOR_MISSING("planting another user's link needs root");
  struct Case {
    const char* what;
    uid_t link_owner;
    // The TMPDIR to use below `root`, the link "work" leading to "real".
    std::string tmpdir;
    std::string used;  // the temporary folder below `root`
  };
  const Case cases[] = {
      {"below another user's link", 65534, "work/t", "real/t"},
      {"below a link of ours", 0, "work/t", "real/t"},
      {"a link of ours itself", 0, "work", "real"},
      {"a link named with a trailing separator", 0, "work/", "real"},
      {"\"..\" after another user's link", 65534, "work/t/../u", "real/u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    for (const char* made : {"real/t", "real/u", "other/t", "other/u"}) {
      fs::create_directories(root / made);
      ::chmod((root / made).c_str(), 01777);
    }
    make_link_of(c.link_owner, root / "real", root / "work");
    const Folders folders = fallback_folders(root / c.tmpdir);
    EXPECT_EQ(folders.temporary, root / c.used);
    EXPECT_EQ(folders.launcher_data, root / c.used / "Orvix");
    EXPECT_EQ(folders.game_root, root / c.used / "Brennacor/Vantorel");
    ASSERT_TRUE(prepare_launcher_data_dir(folders));
    // The link's owner points it elsewhere: the folders in use stay where they were checked.
    fs::remove(root / "work");
    make_link_of(c.link_owner, root / "other", root / "work");
    ASSERT_TRUE(prepare_game_root_dir(folders));
    EXPECT_TRUE(fs::is_directory(root / c.used / "Orvix"));
    EXPECT_TRUE(fs::is_directory(root / c.used / "Brennacor/Vantorel"));
    EXPECT_TRUE(fs::is_empty(root / "other/t"));
    EXPECT_TRUE(fs::is_empty(root / "other/u"));
    EXPECT_FALSE(fs::exists(root / "other/Orvix"));
    EXPECT_FALSE(fs::exists(root / "other/Brennacor"));
  }
}

TEST(TemporaryFallback, PlantedLinksAndSharedFoldersAreNotUsed) {
  TempDir tmp, elsewhere;
  const Folders folders = fallback_folders(tmp.path());
  fs::create_directory(folders.launcher_data);
  ::chmod(folders.launcher_data.c_str(), 0777);
  write_launcher_path_record(folders, "/x");
  EXPECT_FALSE(fs::exists(folders.launcher_data / "launcher.path"));

  ::chmod(folders.launcher_data.c_str(), 0700);
  fs::create_symlink(elsewhere / "target", folders.launcher_data / "launcher.path");
  orvix::log::Capture capture;
  write_launcher_path_record(folders, "/x");
  EXPECT_FALSE(fs::exists(elsewhere / "target"));
  EXPECT_EQ(capture.find("Failed to register launcher path").size(), 1u);
}

}  // namespace
}  // namespace orvix::launcher::shell

namespace orvix::launcher::shell {
namespace {

// Runs only when a refused install was executed after all: the test binary re-runs itself with
// this filter, and the failure shows.
TEST(TemporaryFallback, DISABLED_ExecSentinel) { FAIL() << "an untrusted installed copy was started"; }

// The one warning of the self-installation, or a note that there was not exactly one.
std::string install_warning(const orvix::log::Capture& capture) {
  const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::core::linux_install");
  return warns.size() == 1 ? warns[0].message : std::to_string(warns.size()) + " warnings";
}

TEST(TemporaryFallback, FoldersOrFilesOthersControlAreNeitherTrustedNorStarted) {
  struct Case {
    const char* what;
    std::function<void(const Folders&)> plant;
  };
  const auto install = [](const Folders& f) { return f.launcher_data / "launcher"; };
  const auto started_mark = [](const Folders& f) { return f.launcher_data.parent_path() / "plant-started"; };
  const Case cases[] = {
      {"data folder writable by others", [](const Folders& f) {
         fs::create_directory(f.launcher_data);
         ::chmod(f.launcher_data.c_str(), 0777);
       }},
      {"data folder owned by another user", [](const Folders& f) {
         fs::create_directory(f.launcher_data);
         ::chmod(f.launcher_data.c_str(), 0700);
         ASSERT_EQ(::chown(f.launcher_data.c_str(), 65534, 65534), 0);
       }},
      {"data folder is a link", [](const Folders& f) {
         fs::create_directory(f.launcher_data.string() + "-real");
         fs::create_directory_symlink(f.launcher_data.string() + "-real", f.launcher_data);
       }},
      {"install folder writable by the group", [&](const Folders& f) {
         fs::create_directories(install(f));
         ::chmod(f.launcher_data.c_str(), 0700);
         ::chmod(install(f).c_str(), 0770);
       }},
      {"newer installed executable writable by others", [&](const Folders& f) {
         fs::create_directories(install(f));
         ::chmod(f.launcher_data.c_str(), 0700);
         ::chmod(install(f).c_str(), 0700);
         write_text(install(f) / "version", "9.9.9");
         // Started, it leaves a mark and ends with a status no caller accepts.
         write_text(install(f) / "orvix-launcher",
                    "#!/bin/sh\n: > '" + started_mark(f).string() + "'\nexit 97\n");
         ::chmod((install(f) / "orvix-launcher").c_str(), 0777);
       }},
  };
  if (::getuid() != 0) ORVIX_SKIP_FOR_MISSING("planting another user's folder needs root");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const Folders folders = fallback_folders(tmp.path());
    c.plant(folders);
    // In a child, so that a start replaces the child and not this test: the child then ends
    // with the started program's status, which the text below does not pass for.
    const std::string seen = orvix::testing::output_of_child([&] {
      orvix::log::Capture capture;
      const auto outcome = install_and_relaunch(
          folders, {"--gtest_also_run_disabled_tests", "--gtest_filter=TemporaryFallback.DISABLED_ExecSentinel"});
      return std::string(outcome == InstallOutcome::InstallFailed ? "install failed: " : "another outcome: ") +
             install_warning(capture);
    });
    EXPECT_TRUE(seen.starts_with("install failed: Could not install the launcher in " + install(folders).string() +
                                 ": "))
        << seen;
    EXPECT_FALSE(fs::exists(started_mark(folders)));
    EXPECT_FALSE(fs::exists(install(folders) / "assets"));
    write_launcher_path_record(folders, "/x");
    if (std::string_view(c.what).starts_with("data folder")) {
      EXPECT_FALSE(fs::exists(folders.launcher_data / "launcher.path"));
    }
  }
}

TEST(SelfInstall, RefusesToCopyIntoItsOwnFolder) {
  // The test binary's own folder holds the data folder: a copy would copy into itself.
  const auto exe = current_executable_path();
  ASSERT_TRUE(exe);
  const fs::path own = fs::canonical(*exe).parent_path();
  const fs::path data = own / "self-install-data";
  fs::remove_all(data);
  const Folders folders = folders_from(FolderInputs{data.string(), std::nullopt, std::nullopt, std::nullopt});
  orvix::log::Capture capture;
  const auto outcome = install_and_relaunch(
      folders, {"--gtest_also_run_disabled_tests", "--gtest_filter=TemporaryFallback.DISABLED_ExecSentinel"});
  EXPECT_EQ(outcome, InstallOutcome::InstallFailed);
  EXPECT_EQ(install_warning(capture), "Could not install the launcher in " + (data / "Orvix/launcher").string() +
                                         ": it lies inside the launcher's own folder " + own.string());
  EXPECT_FALSE(fs::exists(data / "Orvix/launcher"));
  fs::remove_all(data);
}

}  // namespace
}  // namespace orvix::launcher::shell
