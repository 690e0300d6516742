#include "src/shell/linux_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "orvix/engine/log.hpp"
#include "src/shell/config.hpp"
#include "src/shell/desktop_entry.hpp"
#include "src/base/folder_beneath.hpp"
#include "src/base/small_files.hpp"
#include "src/base/text.hpp"
#include "src/base/version.hpp"

namespace orvix::launcher::shell {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t k_max_version_bytes = 32;
// A version file is a few bytes; reading stops well past the accepted length.
constexpr std::size_t k_version_read_limit = 4096;

auto logger() { return orvix::log::get("orvix_launcher::core::linux_install"); }

orvix::Unexpected<std::string> failure(const fs::path& path, int error) {
  return {path.string() + ": " + std::strerror(error)};
}

// A new file at `path`, created exclusively once the name that stood there (a file, a link, a
// second name of a file elsewhere) is removed, so none of them is written through; a folder there
// is an error. Gives the descriptor or the system's error number.
int create_own_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -errno;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd < 0 ? -errno : fd;
}

// Copies `from` into a file created afresh at `to`.
InstallResult copy_file(const fs::path& from, const fs::path& to, mode_t perms) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failure(from, errno);
  const int out = create_own_file(to);
  if (out < 0) {
    ::close(in);
    return failure(to, -out);
  }
  char buf[1 << 16];
  InstallResult result = orvix::Ok{};
  for (;;) {
    const ssize_t got = ::read(in, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result = failure(from, errno);
      break;
    }
    if (got == 0) break;
    if (!base::write_all(out, std::string_view(buf, static_cast<std::size_t>(got)))) {
      result = failure(to, errno);
      break;
    }
  }
  // The mode is set on the open file, so a name swapped meanwhile cannot receive it.
  if (result && ::fchmod(out, perms) != 0) result = failure(to, errno);
  if (::close(out) != 0 && result) result = failure(to, errno);
  ::close(in);
  return result;
}

InstallResult create_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return orvix::Unexpected<std::string>{path.string() + ": " + ec.message()};
  return orvix::Ok{};
}

// The folder `path` inside the install folder, made where missing; what stands at its name and is
// not a folder (a link to a folder elsewhere included) is removed first, never followed.
InstallResult make_own_folder(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return orvix::Ok{};
  if (auto removed = base::remove_tree(path); !removed) return failure(path, removed.error());
  if (::mkdir(path.c_str(), 0777) != 0) return failure(path, errno);
  return orvix::Ok{};
}

// The installed copy counts as current when its version reads, its executable is a regular
// file and the built-in version is not newer than the installed one.
bool installed_copy_is_current(const fs::path& install_dir) {
  const auto installed = read_version_file(install_dir);
  if (!installed) return false;
  std::error_code ec;
  if (!fs::is_regular_file(install_dir / k_installed_executable_name, ec)) return false;
  const auto order = base::compare_versions(k_launcher_version, *installed);
  return order == base::VersionOrder::Older || order == base::VersionOrder::Equal;
}

// Creates `path` with mode 0700 unless something stands there, then makes sure it is a private
// folder of ours: in the temporary folder another user may have been first.
InstallResult make_private_folder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return failure(path, errno);
  return check_private(path, false);
}

// Root and the user are the only owners a folder holding ours may have: the owner of a folder
// can rename anything in it, the sticky bit notwithstanding.
bool trusted_owner(uid_t owner) { return owner == 0 || owner == ::getuid(); }

// A folder that others can write to needs the sticky bit, or they could rename what lies in it
// away and put their own in its place.
InstallResult check_shared_folder(const fs::path& path, const struct stat& st) {
  if (!trusted_owner(st.st_uid)) return orvix::Unexpected<std::string>{path.string() + ": is owned by another user"};
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
    return orvix::Unexpected<std::string>{path.string() +
                                          ": is writable by other users without the sticky bit"};
  return orvix::Ok{};
}

// The temporary folder, which the folder rules give as its real path, and each folder above it,
// from the root down, looked at without following a link: any of them that another user owns
// or may rename within would let that user replace "Orvix" or "Brennacor" by a link after they
// were checked, and a link on the way (found only where the path did not resolve or was changed
// since) could be repointed. Nothing is created here: the temporary folder is the system's or
// the user's, and must stand before it is used.
InstallResult check_temporary_folder(const fs::path& folder) {
  const auto judge = [](const fs::path& path) -> InstallResult {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return failure(path, errno);
    if (S_ISLNK(st.st_mode)) return orvix::Unexpected<std::string>{path.string() + ": is a symbolic link"};
    if (!S_ISDIR(st.st_mode)) return orvix::Unexpected<std::string>{path.string() + ": is not a folder"};
    return check_shared_folder(path, st);
  };
  if (!folder.is_absolute())
    return orvix::Unexpected<std::string>{folder.string() + ": is not an absolute path"};
  fs::path walked = folder.root_path();
  if (auto ok = judge(walked); !ok) return ok;
  for (const fs::path& name : folder.relative_path()) {
    if (name.empty()) continue;  // a trailing separator
    // The folders judged would not be the folder reached.
    if (name == "." || name == "..")
      return orvix::Unexpected<std::string>{folder.string() + ": is not the folder's real path"};
    walked /= name;
    if (auto ok = judge(walked); !ok) return ok;
  }
  return orvix::Ok{};
}

// In the temporary-folder fallback, refuses a temporary folder or a launcher data folder that
// another user could have planted. Nothing in them is touched before this has passed: an
// interrupted swap restored there would be renamed in another user's folder, and a link planted
// at "launcher" would lead the version file into any folder of this user's.
InstallResult check_fallback_trust(const Folders& folders) {
  if (!folders.temporary_fallback) return orvix::Ok{};
  return prepare_launcher_data_dir(folders);
}

// In the temporary-folder fallback, refuses an install folder or an installed executable that is
// not a private one of ours (the folder is created when missing). Runs after a restored swap, so
// that the restored folder is the one checked.
InstallResult check_fallback_install_dir(const Folders& folders, const fs::path& install_dir) {
  if (!folders.temporary_fallback) return orvix::Ok{};
  if (auto ok = make_private_folder(install_dir); !ok) return ok;
  std::error_code ec;
  const auto exe = install_dir / k_installed_executable_name;
  if (fs::exists(fs::symlink_status(exe, ec))) return check_private(exe, true);
  return orvix::Ok{};
}

}  // namespace

fs::path install_dir_of(const Folders& folders) { return folders.launcher_data / "launcher"; }

std::optional<std::string> read_version_file(const fs::path& folder) {
  const auto path = folder / k_version_file_name;
  const auto data = base::read_small_file(path, k_version_read_limit);
  if (!data || !base::is_valid_utf8(*data)) return std::nullopt;
  const std::string_view trimmed = base::trim_white_space(*data);
  if (trimmed.empty() || trimmed.size() > k_max_version_bytes) return std::nullopt;
  return std::string(trimmed);
}

InstallResult write_version_file(const fs::path& folder) {
  const fs::path path = folder / k_version_file_name;
  const fs::path staged = folder / (std::string(k_version_file_name) + ".new");
  const int out = create_own_file(staged);
  if (out < 0) return failure(staged, -out);
  const bool written = base::write_all(out, k_launcher_version) && ::fchmod(out, 0644) == 0;
  const int error = errno;
  if (::close(out) != 0 && written) return failure(staged, errno);
  if (!written) return failure(staged, error);
  if (::rename(staged.c_str(), path.c_str()) != 0) return failure(path, errno);
  return orvix::Ok{};
}

bool restore_interrupted_swap(const fs::path& install_dir) {
  const fs::path old = install_dir.parent_path() / ("." + install_dir.filename().string() + ".swap-old");
  struct stat st {};
  if (::lstat(install_dir.c_str(), &st) == 0 || errno != ENOENT) return false;
  if (::lstat(old.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::rename(old.c_str(), install_dir.c_str()) != 0) return false;
  logger()->warn("Restored {} from an interrupted update", install_dir.string());
  return true;
}

InstallResult copy_dir_recursive(const fs::path& from, const fs::path& to, unsigned depth) {
  if (depth > k_copy_depth_limit) return orvix::Ok{};
  // The install folder itself is the caller's; every folder below it is the launcher's own.
  if (auto ok = depth == 0 ? create_folders(to) : make_own_folder(to); !ok) return ok;
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) return orvix::Unexpected<std::string>{from.string() + ": " + ec.message()};
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return orvix::Unexpected<std::string>{from.string() + ": " + ec.message()};
    const fs::directory_entry& entry = *it;
    // The listing's own type where it has one; otherwise the entry itself, not what it links to.
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) return orvix::Unexpected<std::string>{entry.path().string() + ": " + ec.message()};
    const fs::path name = entry.path().filename();
    if (fs::is_regular_file(status)) {
      const fs::path staged = to / (base::path_to_text(name) + ".new");
      const mode_t perms = depth == 0 && name == k_installed_executable_name ? 0755 : 0644;
      if (auto ok = copy_file(entry.path(), staged, perms); !ok) return ok;
      if (::rename(staged.c_str(), (to / name).c_str()) != 0) return failure(to / name, errno);
    } else if (fs::is_directory(status)) {
      if (auto ok = copy_dir_recursive(entry.path(), to / name, depth + 1); !ok) return ok;
    }
  }
  if (ec) return orvix::Unexpected<std::string>{from.string() + ": " + ec.message()};
  return orvix::Ok{};
}

InstallResult check_private(const fs::path& path, bool regular_file) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return failure(path, errno);
  const bool right_type = regular_file ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
  if (!right_type)
    return orvix::Unexpected<std::string>{path.string() + ": is not a " + (regular_file ? "regular file" : "folder")};
  if (st.st_uid != ::getuid()) return orvix::Unexpected<std::string>{path.string() + ": is owned by another user"};
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return orvix::Unexpected<std::string>{path.string() + ": is writable by other users"};
  return orvix::Ok{};
}

InstallResult prepare_launcher_data_dir(const Folders& folders) {
  if (!folders.temporary_fallback) return create_folders(folders.launcher_data);
  if (auto ok = check_temporary_folder(folders.temporary); !ok) return ok;
  return make_private_folder(folders.launcher_data);
}

InstallResult prepare_game_root_dir(const Folders& folders) {
  if (!folders.temporary_fallback) return orvix::Ok{};
  if (auto ok = check_temporary_folder(folders.temporary); !ok) return ok;
  // Each level is checked, "Brennacor" first: a folder of ours is what keeps others from
  // placing anything at "Vantorel".
  if (auto ok = make_private_folder(folders.game_root.parent_path()); !ok) return ok;
  return make_private_folder(folders.game_root);
}

bool lies_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
  if (ec) a = fs::absolute(inner, ec).lexically_normal();
  fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
  if (ec) b = fs::absolute(outer, ec).lexically_normal();
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty() && std::next(bi) == b.end()) break;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

void write_launcher_desktop_entry(const Folders& folders, const fs::path& install_dir) {
  if (!folders.user_data) return;
  const fs::path icon = install_dir / k_icon_file_name;
  if (const char* appdir = std::getenv("APPDIR")) {
    (void)copy_file(fs::path(appdir) / k_icon_file_name, icon, 0644);
  }
  const auto text = desktop_entry_text("Orvix Launcher", install_dir / k_installed_executable_name, icon);
  if (!text) {
    logger()->warn("Desktop entry not written: {}", "the launcher's path holds a control character");
    return;
  }
  const fs::path folder = *folders.user_data / "applications";
  if (!create_folders(folder)) return;
  (void)base::write_whole_file(folder / "orvix-launcher.desktop", *text, {});
}

InstallOutcome install_and_relaunch(const Folders& folders, const std::vector<std::string>& arguments) {
  std::error_code ec;
  const auto running = current_executable_path();
  if (!running) return InstallOutcome::NoExecutable;
  const fs::path executable = fs::canonical(*running, ec);
  if (ec || !executable.has_parent_path()) return InstallOutcome::NoExecutable;
  const fs::path exe_dir = executable.parent_path();
  const fs::path install_dir = install_dir_of(folders);
  const auto refuse = [&](const std::string& reason) {
    logger()->warn("Could not install the launcher in {}: {}", install_dir.string(), reason);
    return InstallOutcome::InstallFailed;
  };
  // Checked before anything below is renamed, followed or written.
  if (auto trusted = check_fallback_trust(folders); !trusted) return refuse(trusted.error());
  // An update killed between its two renames left the only copy beside: it is the install.
  (void)restore_interrupted_swap(install_dir);
  if (auto trusted = check_fallback_install_dir(folders, install_dir); !trusted)
    return refuse(trusted.error());

  if (const fs::path canonical_install = fs::canonical(install_dir, ec); !ec && canonical_install == exe_dir) {
    if (read_version_file(install_dir) != k_launcher_version) (void)write_version_file(install_dir);
    return InstallOutcome::RunningInstalled;
  }

  if (!installed_copy_is_current(install_dir)) {
    // A launcher started from a folder that holds the data folder would copy into itself.
    if (lies_within(install_dir, exe_dir))
      return refuse("it lies inside the launcher's own folder " + exe_dir.string());
    if (auto copied = copy_dir_recursive(exe_dir, install_dir, 0); !copied) return refuse(copied.error());
    if (auto written = write_version_file(install_dir); !written) return refuse(written.error());
  }
  if (std::getenv("APPIMAGE")) write_launcher_desktop_entry(folders, install_dir);

  const fs::path installed = install_dir / k_installed_executable_name;
  if (folders.temporary_fallback)
    if (auto trusted = check_private(installed, true); !trusted) return refuse(trusted.error());
  std::vector<char*> argv;
  std::string program = installed.string();
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(installed.c_str(), argv.data());
  logger()->warn("Could not start {}: {}", installed.string(), std::strerror(errno));
  return InstallOutcome::RelaunchFailed;
}

}  // namespace orvix::launcher::shell
