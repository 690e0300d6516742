#include "src/shell/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orvix::launcher::shell {
namespace {

std::optional<std::string> env(const char* name) {
  if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

std::optional<std::string> passwd_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir)
    return std::nullopt;
  return std::string(found->pw_dir);
}

bool non_empty(const std::optional<std::string>& v) { return v && !v->empty(); }

// The folder's real path, links and ".." taken as the system takes them, or the path as given
// where it does not resolve (missing, a link loop, a folder that cannot be searched): start-up
// refuses such a path when it checks it, folder by folder.
std::filesystem::path real_path_of(const std::filesystem::path& given) {
  char* real = ::realpath(given.c_str(), nullptr);
  if (real == nullptr) return given;
  std::filesystem::path out(real);
  std::free(real);
  return out;
}

// Set once by start-up; written before any other thread exists, only read afterwards.
std::optional<Folders>& settled_folders() {
  static std::optional<Folders> folders;
  return folders;
}

}  // namespace

Folders folders_from(const FolderInputs& in) {
  Folders out;
  if (non_empty(in.xdg_data_home) && in.xdg_data_home->front() == '/') {
    out.user_data = std::filesystem::path(*in.xdg_data_home);
  } else if (non_empty(in.home)) {
    out.user_data = std::filesystem::path(*in.home) / ".local/share";
  } else if (non_empty(in.passwd_home)) {
    out.user_data = std::filesystem::path(*in.passwd_home) / ".local/share";
  }
  std::filesystem::path base;
  if (out.user_data) {
    base = *out.user_data;
  } else {
    // An empty or relative TMPDIR counts as unset, as most programs take it: a folder that
    // depends on where the launcher was started from is no place for its data.
    const bool absolute = non_empty(in.tmpdir) && in.tmpdir->front() == '/';
    // Resolved once, here: the folder start-up checks and the folder every path is built from
    // are then one, whatever a link on the way (another user's, who may repoint it) or a ".."
    // after one would have made of the path as given.
    base = real_path_of(absolute ? std::filesystem::path(*in.tmpdir) : std::filesystem::path("/tmp"));
    out.temporary_fallback = true;
    out.temporary = base;
  }
  out.launcher_data = base / "Orvix";
  out.game_root = base / "Brennacor" / "Vantorel";
  return out;
}

FolderInputs current_folder_inputs() {
  FolderInputs in{env("XDG_DATA_HOME"), env("HOME"), std::nullopt, env("TMPDIR")};
  // The user database is asked only when HOME gives nothing, as the rules need it only then.
  if (!non_empty(in.home)) in.passwd_home = passwd_home();
  return in;
}

Folders current_folders() {
  if (const auto& settled = settled_folders()) return *settled;
  return folders_from(current_folder_inputs());
}

void settle_folders(const Folders& folders) { settled_folders() = folders; }

std::optional<std::filesystem::path> user_data_dir() { return current_folders().user_data; }

std::filesystem::path launcher_data_dir() { return current_folders().launcher_data; }

std::filesystem::path game_root_dir() { return current_folders().game_root; }

std::filesystem::path lock_file_path(std::string_view name) {
  return launcher_data_dir() / "locks" / std::filesystem::path(std::string(name));
}

std::optional<std::filesystem::path> current_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

}  // namespace orvix::launcher::shell
