/*
 * Carries one downloaded package to an installed game and reports the outcome as one message. The
 * job goes through `install`, where the package becomes an open archive (by way of an unlinked
 * scratch file when encrypted), is compared with the manifest's release and is then unpacked. The
 * marker, the files and the record share the game folder, and their order matters: marker first,
 * then files, sync, record, and the marker's removal. The first failing step ends the job with
 * nothing rolled back, so a failure during unpacking leaves the marker standing.
 */
#include "src/packages/package_install.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "orvix/engine/log.hpp"
#include "src/base/file_io.hpp"
#include "src/base/result.hpp"
#include "src/base/strict_json.hpp"
#include "src/base/text.hpp"
#include "src/packages/installed_record.hpp"
#include "src/packages/package_crypto.hpp"
#include "src/packages/package_extract.hpp"
#include "src/shell/desktop_entry.hpp"
#include "src/shell/paths.hpp"

namespace orvix::launcher::packages {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_install_target = "orvix_launcher::games::install";
constexpr std::string_view k_shortcut_target = "orvix_launcher::core::shortcut";
constexpr std::string_view k_release_record = "orvix-release.json";

std::string errno_text(int e) { return std::strerror(e); }
std::string shown(const fs::path& p) { return base::path_to_text(p); }

// The four texts as the package itself states them; they count for nothing until
// `check_release_metadata` has compared them with the manifest's release.
struct ReleaseInfo {
  std::string component, arch, version, exe;
};

// Takes the record in two shapes: an object with the four named strings, or a bare array of them
// in the order of `k_names`. So ["vantorel","x64","1.2","game"] reads the same as an object with
// component "vantorel", arch "x64", version "1.2" and exe "game".
Expected<ReleaseInfo, std::string> parse_release_info(std::string_view text) {
  namespace json = base::json::document;
  auto doc = json::parse(text);
  if (!doc) return unexpected(doc.error());
  ReleaseInfo info;
  // `fields` and `k_names` are matched by position, and the array form relies on the same order:
  // moving an entry in one alone would store a value in the wrong field.
  std::string* fields[] = {&info.component, &info.arch, &info.version, &info.exe};
  static constexpr std::string_view k_names[] = {"component", "arch", "version", "exe"};
  if (doc->kind == base::json::Kind::Array) {
    // An exact count, checked before the loop indexes the items: a longer array is refused as well
    // as a shorter one.
    if (doc->items.size() != 4) return unexpected(std::string("expected an array of four strings"));
    for (std::size_t i = 0; i < 4; ++i) {
      auto s = json::as_string(doc->items[i], k_names[i]);
      if (!s) return unexpected(s.error());
      *fields[i] = std::move(*s);
    }
    return info;
  }
  if (doc->kind != base::json::Kind::Object) return unexpected(std::string("expected a release record"));
  for (std::size_t i = 0; i < 4; ++i) {
    auto s = json::required_string(*doc, k_names[i]);
    if (!s) return unexpected(s.error());
    *fields[i] = std::move(*s);
  }
  return info;
}

// An unnamed scratch file next to the package: created owner-only and unlinked at once, so it
// disappears with the job whatever happens.
struct Scratch {
  // A plain number with no destructor behind it: `open_package` has to close it or pass it on to
  // the archive on each path.
  int fd;
  // Kept for error texts; once `scratch_file` returns, this name no longer leads to the file.
  std::string name;
};
Expected<Scratch, base::Error> scratch_file(const fs::path& package) {
  std::string pattern = package.string() + ".plain-XXXXXX";
  // mkostemp writes the chosen name over the six X's, so the pattern must be a writable string,
  // and it is the final name that gets unlinked.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    return unexpected(base::Error(
        "install-error-create", {base::arg("path", shown(pattern)), base::arg("error", errno_text(errno))}));
  }
  ::unlink(pattern.c_str());
  return Scratch{fd, pattern};
}

// Two wordings for the caller: "missing" when the package cannot be opened or read, "invalid" when
// it is not a regular file or not a usable archive. `in` is closed here, except in the plain case,
// where `ZipArchive::open_fd` receives it.
Expected<ZipArchive, base::Error> open_package(const fs::path& package, bool encrypted) {
  auto missing = [](base::ArgValue e) {
    return unexpected(base::Error("install-error-package-missing", {base::Arg{"error", std::move(e)}}));
  };
  auto invalid = [](std::string e) {
    return unexpected(base::Error("install-error-package-invalid", {base::arg("error", e)}));
  };
  // Non-blocking, and a regular file only: a FIFO at the package's name must not hold the
  // install for good, nor a device feed it without end.
  int in = ::open(package.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // Because of O_NOFOLLOW, a symbolic link at the package's name fails to open and ends up here
  // too.
  if (in < 0) return missing(errno_text(errno));
  // Asks the open descriptor rather than the path, so the file judged is the very file read
  // afterwards, even if the name is replaced in between.
  if (struct stat st{}; ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return invalid("not a regular file");
  }
  if (!encrypted) {
    auto archive = ZipArchive::open_fd(in);
    if (!archive) return invalid(archive.error());
    return std::move(*archive);
  }
  auto plain = scratch_file(package);
  if (!plain) {
    ::close(in);
    return unexpected(plain.error());
  }
  auto decrypted = packages::decrypt_package_file(in, plain->fd);
  ::close(in);
  if (!decrypted) {
    ::close(plain->fd);
    const auto& e = decrypted.error();
    // A read failure is worded like a package that could not be opened, and a write failure like a
    // scratch file that could not be created; a decryption failure already carries its own
    // message.
    switch (e.kind) {
      case packages::DecryptFileError::Kind::Read:
        return missing(base::nested(e.message));
      case packages::DecryptFileError::Kind::Decrypt:
        return unexpected(e.message);
      case packages::DecryptFileError::Kind::Write:
        return unexpected(base::Error("install-error-create", {base::arg("path", shown(plain->name)),
                                                               base::Arg{"error", base::nested(e.message)}}));
    }
  }
  auto archive = ZipArchive::open_fd(plain->fd);
  if (!archive) return invalid(archive.error());
  return std::move(*archive);
}

Expected<InstalledInfo, base::Error> install(const PackageInstallJob& job, const InstallSettings& settings) {
  const Release& release = job.release;
  fs::path game_dir = settings.game_dir.empty() ? shell::game_root_dir() : settings.game_dir;
  // Must be read before the marker exists, since a game with a marker counts as not installed.
  // Read later, it would be false on updates too, and a menu entry the user had deleted would come
  // back.
  bool had_record = read_installed_info(game_dir).has_value();

  std::error_code ec;
  fs::create_directories(game_dir, ec);
  if (ec) return unexpected(base::Error("install-error-game-dir", {base::arg("error", ec.message())}));
  fs::path marker = game_dir / k_pending_file;

  // Opening and checking stand before the marker, so a package refused here leaves an earlier
  // installation in force.
  auto archive = open_package(job.package, release.encrypted);
  if (!archive) return unexpected(archive.error());
  if (auto ok = check_release_metadata(*archive, k_game_components, release); !ok)
    return unexpected(ok.error());
  if (auto ok = create_install_marker(marker); !ok) return unexpected(ok.error());
  if (auto ok = extract_package(std::move(*archive), game_dir); !ok) return unexpected(ok.error());
  // With `ec` given, a path that cannot be examined yields false instead of throwing, so it is
  // reported as a missing executable too.
  if (!fs::is_regular_file(game_dir / release.exe, ec)) {
    return unexpected(base::Error("install-error-missing-exe", {base::arg("exe", release.exe)}));
  }
  auto registration_failed = [](const std::string& error) {
    return unexpected(base::Error("install-error-register", {base::arg("error", error)}));
  };
  // The record may only stand once the files it vouches for are on disk: after a power loss
  // it would otherwise count as installed a game whose new files are empty.
  auto folder = base::open_folder(game_dir);
  if (!folder) return registration_failed(errno_text(folder.error()));
  // Flushes the whole file system that holds the game folder, which spares syncing each unpacked
  // file by itself.
  if (::syncfs(folder->get()) != 0) return registration_failed(errno_text(errno));
  // A folder of the game folder that is another mount keeps its files on that file system.
  auto mounts = base::folders_on_other_devices(folder->get());
  if (!mounts) return registration_failed(errno_text(mounts.error()));
  for (const auto& mount : *mounts)
    if (::syncfs(mount.get()) != 0) return registration_failed(errno_text(errno));

  std::int64_t now = settings.now_seconds ? settings.now_seconds()
                                          : std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count();
  // A clock set before 1970 gives a negative time, which is stored as 0: -5 becomes 0.
  InstalledInfo info{release.version, release.exe, std::max<std::int64_t>(now, 0), release.arch};
  // The marker still stands while the record is written, so an interruption here leaves the game
  // counted as not installed.
  if (auto ok = save_installed_info(game_dir, info); !ok) return registration_failed(ok.error());
  // `fs::remove` reports no error for a file that is already gone, so with this default a vanished
  // marker does not fail the install.
  auto remove = settings.remove_file ? settings.remove_file : [](const fs::path& p) {
    std::error_code e;
    fs::remove(p, e);
    return e;
  };
  // A marker left behind would make the next reading count the game as not installed, so a
  // success could not be trusted: report the registration as failed.
  if (auto e = remove(marker)) {
    orvix::log::get(k_install_target)
        ->warn("{}: could not remove {}: {}", game_slug(GameId::Vantorel), k_pending_file, e.message());
    return registration_failed(e.message());
  }
  // Should the removal be lost in a power loss, the game counts as not installed: the safe side,
  // so a failure here changes nothing.
  ::fsync(folder->get());
  // The result is dropped on purpose: the game is installed by now, and a leftover package does
  // not change that. Earlier failures return before this line and keep the package.
  remove(job.package);
  if (!had_record) {
    // Two levels of optional: an unset outer one asks the environment, while a set one holding
    // nothing means there is no user data folder, and `write_menu_entry` then does nothing.
    write_menu_entry(game_dir, release,
                     settings.user_data_dir ? *settings.user_data_dir : shell::user_data_dir());
  }
  return info;
}

}  // namespace

Expected<Ok, base::Error> check_release_metadata(const ZipArchive& archive,
                                                 std::span<const std::string_view> accepted,
                                                 const Release& release) {
  auto mismatch = [] { return unexpected(base::Error("install-error-release-mismatch")); };
  auto index = archive.find(k_release_record);
  if (!index) return mismatch();
  auto reader = archive.open(*index);
  if (!reader) return mismatch();
  std::string data;
  unsigned char buf[8192];
  for (;;) {
    auto n = reader->read(buf);
    if (!n) return mismatch();
    // Only a read of 0 bytes ends the record; a read shorter than the buffer just goes round
    // again.
    if (*n == 0) break;
    data.append(reinterpret_cast<const char*>(buf), *n);
  }
  if (!base::is_valid_utf8(data)) return mismatch();
  auto record = parse_release_info(data);
  if (!record) return mismatch();
  bool known = false;
  for (auto name : accepted) known = known || record->component == name;
  // The texts are compared exactly, with no notion of equal versions: "1.2" in the package against
  // "1.2.0" in the manifest is a mismatch.
  if (known && record->arch == release.arch && record->version == release.version &&
      record->exe == release.exe) {
    return Ok{};
  }
  orvix::log::get(k_install_target)
      ->warn("package metadata does not match the manifest: package {}/{}/{}/{}, manifest {}/{}/{}",
             record->component, record->arch, record->version, record->exe, release.arch, release.version,
             release.exe);
  return mismatch();
}

Expected<Ok, base::Error> create_install_marker(const fs::path& path) {
  auto failed = [&](int error) {
    return unexpected(base::Error("install-error-create",
                                  {base::arg("path", shown(path)), base::arg("error", errno_text(error))}));
  };
  // A bare file name has an empty parent path, which could not be opened, so it stands for the
  // current folder. Syncing the folder is enough, as the marker has no content, only a name to
  // preserve.
  auto folder = base::open_folder(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  if (!folder) return failed(folder.error());
  // Created afresh: a second name of a file elsewhere, left at the marker's name, is not emptied.
  auto marker = base::create_fresh_file(path);
  if (!marker) return failed(marker.error());
  // On disk before any file of the package is written: otherwise a power loss during the
  // unpacking could leave the old record in force over half-written files.
  if (::fsync(folder->get()) != 0) return failed(errno);
  return Ok{};
}

void write_menu_entry(const fs::path& game_dir, const Release& release,
                      const std::optional<fs::path>& user_data_dir) {
  if (!user_data_dir) return;
  fs::path applications = *user_data_dir / "applications";
  fs::path entry = applications / ("orvix-" + std::string(game_slug(GameId::Vantorel)) + ".desktop");
  std::error_code ec;
  if (fs::exists(entry, ec)) return;  // an existing entry is never replaced
  // The entry is given the running launcher's path, not the game's; the game's executable only
  // serves to derive the icon.
  fs::path launcher = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  fs::path icon = game_dir / release.exe;
  // Replaces what follows the last dot, or appends when there is none: "game.bin" and "game" both
  // give "game.png", but "game-1.2" gives "game-1.png".
  icon.replace_extension("png");
  auto content = shell::desktop_entry_text("Vantorel", launcher, icon);
  if (!content) return;
  auto log = orvix::log::get(k_shortcut_target);
  fs::create_directories(applications, ec);
  // Collects a failure of the folder or of the file in one value, so that a single warning below
  // covers both.
  Expected<Ok, std::string> written = Ok{};
  if (ec) {
    written = unexpected(ec.message());
  } else {
    written = base::write_whole_file(entry, *content);
  }
  if (!written) {
    log->warn("Could not create {}: {}", shown(entry), written.error());
  } else {
    log->info("Menu entry created: {}", shown(entry));
  }
}

void package_install_thread(PackageInstallJob job, InstallSettings settings) {
  // A placeholder: either `install` or one of the handlers replaces it before it is sent.
  Expected<InstalledInfo, base::Error> result = unexpected(base::Error());
  try {
    result = install(job, settings);
  } catch (const std::exception& e) {
    // An exception leaving a thread's function would terminate the whole launcher, so it becomes
    // an ordinary failure that names the package.
    result = unexpected(base::Error("install-error-extract",
                                    {base::arg("path", shown(job.package)), base::arg("error", e.what())}));
  } catch (...) {
    result = unexpected(base::Error("install-error-extract", {base::arg("path", shown(job.package)),
                                                              base::arg("error", "unknown error")}));
  }
  // Placed after the handlers so that success, failure and exception all meet in this one send.
  job.sender.send(InstallFinished{GameId::Vantorel, std::move(result)});
}

}  // namespace orvix::launcher::packages
