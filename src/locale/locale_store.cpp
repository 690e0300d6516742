#include "src/locale/locale_store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "orvix/engine/log.hpp"
#include "src/base/small_files.hpp"

namespace orvix::launcher::locale {
namespace {

namespace fs = std::filesystem;

const auto& logger() {
  static const auto l = orvix::log::get("orvix_launcher::core::language_store");
  return l;
}

// The file holds one language code; white space around it aside, anything longer is not one.
constexpr std::size_t k_language_file_limit = 256;

std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::nullopt;
}

std::string describe(std::string_view what, const fs::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

// Writes `bytes` to a new file beside `target` and renames it over `target`, so that readers
// see the old content or the new one, never a truncated file. The temporary file is created
// exclusively with the mode a plain create would give (0666 less the umask).
std::optional<std::string> replace_file(const fs::path& target, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const fs::path dir = target.parent_path();
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = dir / ("." + target.filename().string() + "." + std::to_string(getpid()) + "." +
                 std::to_string(counter.fetch_add(1)) + ".tmp");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return describe("create", tmp, errno);
  }
  if (fd < 0) return describe("create", tmp, EEXIST);
  std::optional<std::string> failure;
  for (std::size_t done = 0; done < bytes.size() && !failure;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = describe("write", tmp, n < 0 ? errno : EIO);
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (!failure && ::fsync(fd) != 0) failure = describe("write", tmp, errno);
  if (::close(fd) != 0 && !failure) failure = describe("write", tmp, errno);
  if (!failure && ::rename(tmp.c_str(), target.c_str()) != 0) failure = describe("replace", target, errno);
  if (failure) ::unlink(tmp.c_str());
  return failure;
}

}  // namespace

std::optional<fs::path> language_file_path() {
  fs::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && fs::path(xdg).is_absolute()) {
    config = xdg;
  } else if (auto home = home_folder()) {
    config = *home / ".config";
  } else {
    return std::nullopt;
  }
  return config / "Orvix" / "language";
}

std::optional<Language> read_saved_language() {
  const auto path = language_file_path();
  if (!path) return std::nullopt;
  // Read as every small file of the user's is: a regular file only, never through a link, never
  // waiting for the writer of a FIFO, and never past the bound (a link to /dev/zero ends nothing).
  const auto text = base::read_regular_file(*path, k_language_file_limit);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return parse_language(*text);
}

void save_language(Language language) {
  const auto path = language_file_path();
  if (!path) {
    logger()->warn("Failed to save language: {}", "no config dir");
    return;
  }
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) {
    logger()->warn("Failed to save language: {}", "create " + path->parent_path().string() + ": " + ec.message());
    return;
  }
  if (auto failure = replace_file(*path, code(language))) logger()->warn("Failed to save language: {}", *failure);
}

}  // namespace orvix::launcher::locale
