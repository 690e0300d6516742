/*
 * Turns the installed-game record into JSON text and back, and decides from the disk whether the
 * game counts as installed. Both accepted layouts, object and array, fill the same structure and
 * end at one check of the executable name. Saving writes that text to a temporary file, syncs it,
 * renames it over the record and syncs the folder, in that order. Reading tests the marker first,
 * then the record, then the executable, and gives nothing as soon as one of them fails. No state
 * is kept between calls, so the folder's contents are the only truth.
 */
#include "src/packages/installed_record.hpp"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

#include "orvix/engine/log.hpp"
#include "src/base/file_io.hpp"
#include "src/base/small_files.hpp"
#include "src/base/strict_json.hpp"
#include "src/base/text.hpp"
#include "src/packages/game_id.hpp"
#include "src/packages/manifest.hpp"
#include "src/shell/paths.hpp"

namespace orvix::launcher::packages {

namespace fs = std::filesystem;

namespace {

namespace json = base::json::document;
using base::json::Kind;

constexpr std::string_view k_install_log_target = "orvix_launcher::games::install";
// In bytes, 65536; the "larger than 64 KiB" warning below repeats the figure as text and has to
// change with it.
constexpr std::size_t k_installed_file_limit = 64 * 1024;

// Gives the quoted, escaped form. The replace handler puts U+FFFD where the text is not valid
// UTF-8; the library's default handler would throw instead.
std::string json_string(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Expected<InstalledInfo, std::string> parse_installed_info(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return unexpected(std::move(doc.error()));
  InstalledInfo info;
  if (doc->kind == Kind::Array) {
    const auto& a = doc->items;
    // Values are taken by position: version, exe, installed_at, arch. ["1.2", "game"] keeps the
    // defaults 0 and "x64"; the lower bound is what makes a[0] and a[1] exist.
    if (a.size() < 2 || a.size() > 4) {
      return unexpected("invalid length " + std::to_string(a.size()) + ", expected 2 to 4 values");
    }
    auto version = json::as_string(a[0], "version");
    if (!version) return unexpected(version.error());
    auto exe = json::as_string(a[1], "exe");
    if (!exe) return unexpected(exe.error());
    info.version = std::move(*version);
    info.exe = std::move(*exe);
    if (a.size() > 2) {
      auto at = json::as_i64(a[2], "installed_at");
      if (!at) return unexpected(at.error());
      info.installed_at = *at;
    }
    if (a.size() > 3) {
      auto arch = json::as_string(a[3], "arch");
      if (!arch) return unexpected(arch.error());
      info.arch = std::move(*arch);
    }
  } else if (doc->kind == Kind::Object) {
    auto version = json::required_string(*doc, "version");
    if (!version) return unexpected(version.error());
    auto exe = json::required_string(*doc, "exe");
    if (!exe) return unexpected(exe.error());
    auto at = json::optional_i64(*doc, "installed_at");
    if (!at) return unexpected(at.error());
    info.version = std::move(*version);
    info.exe = std::move(*exe);
    info.installed_at = at->value_or(0);
    // Without this member the structure's own default "x64" stands.
    if (const base::json::Value* given = json::member(*doc, "arch")) {
      auto arch = json::as_string(*given, "arch");
      if (!arch) return unexpected(arch.error());
      info.arch = std::move(*arch);
    }
  } else {
    return unexpected("invalid type: " + json::type_text(*doc) + ", expected an installed-game record");
  }
  // The name is later joined to the game folder and run: it must stay a bare file name.
  if (!is_bare_exe_name(info.exe)) return unexpected("invalid exe: " + info.exe);
  return info;
}

// The exe is not checked here: a name that is not bare would be written, and then refused by
// parse_installed_info at the next read.
std::string write_installed_info(const InstalledInfo& info) {
  return "{\n  \"version\": " + json_string(info.version) + ",\n  \"exe\": " + json_string(info.exe) +
         ",\n  \"installed_at\": " + std::to_string(info.installed_at) +
         ",\n  \"arch\": " + json_string(info.arch) + "\n}";
}

Expected<Ok, std::string> save_installed_info(const fs::path& game_dir, const InstalledInfo& info) {
  auto failed = [](int error) { return unexpected(std::string(std::strerror(error))); };
  // Stays open to the end: the unlink, both renames and the last sync work relative to this
  // descriptor.
  auto dir = base::open_folder(game_dir);
  if (!dir) return failed(dir.error());
  const std::string temporary(k_installed_temporary_file), record(k_installed_file);
  // Whatever an interrupted earlier save left at the temporary name goes; the file is made afresh.
  auto file = base::create_fresh_file(game_dir / temporary);
  if (!file) return failed(file.error());
  // The error comes in by value, so the caller's errno is captured before unlinkat can overwrite
  // it.
  auto discard = [&](int error) {
    ::unlinkat(dir->get(), temporary.c_str(), 0);
    return failed(error);
  };
  const std::string bytes = write_installed_info(info);
  // A write may take only part of the bytes. With 200 to write and 120 taken, the next round
  // starts at offset 120 with 80 left. A signal only repeats the round; a return of 0 sets no
  // errno and is reported as a full disk.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(file->get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return discard(n == 0 ? ENOSPC : errno);
    done += static_cast<std::size_t>(n);
  }
  // Has to come before the rename: otherwise the new name could reach the disk ahead of the data,
  // and a power loss would leave an empty record.
  if (::fsync(file->get()) != 0) return discard(errno);
  // Closing can still report a write error, so its result counts. The descriptor is released first
  // so that its owner does not close it a second time.
  if (::close(file->release()) != 0) return discard(errno);
  if (::renameat(dir->get(), temporary.c_str(), dir->get(), record.c_str()) != 0) {
    // A folder standing at the record's name is not the record: it makes way, as any entry
    // standing where a file of ours belongs does.
    if (errno != EISDIR && errno != ENOTEMPTY && errno != EEXIST) return discard(errno);
    if (auto removed = base::remove_entry_at(dir->get(), record); !removed) return discard(removed.error());
    if (::renameat(dir->get(), temporary.c_str(), dir->get(), record.c_str()) != 0) return discard(errno);
  }
  // Makes the rename itself durable. The temporary name no longer exists at this point, so there
  // is nothing to discard.
  if (::fsync(dir->get()) != 0) return failed(errno);
  return Ok{};
}

std::optional<InstalledInfo> read_installed_info(const fs::path& game_dir) {
  auto log = orvix::log::get(k_install_log_target);
  std::string_view game = game_slug(GameId::Vantorel);
  std::error_code ec;
  // Whatever stands at the marker's name counts as the marker, a link to nowhere included.
  if (fs::exists(fs::symlink_status(game_dir / k_pending_file, ec))) {
    log->warn("{}: previous install was interrupted — needs to be installed again", game);
    return std::nullopt;
  }
  // The record is a few hundred bytes. What another user could place at its name (a link, a
  // FIFO that would never answer, a huge file) is not read but named in the warning.
  auto text = base::read_regular_file(game_dir / k_installed_file, k_installed_file_limit);
  // Three kinds of failure are worth a warning; any other kind gives nothing without a log line.
  if (!text) {
    const base::ReadFailure failure = text.error().failure;
    if (failure == base::ReadFailure::NotRegular)
      log->warn("Invalid installed.json for {}: {}", game, "not a regular file");
    else if (failure == base::ReadFailure::TooLarge)
      log->warn("Invalid installed.json for {}: {}", game, "larger than 64 KiB");
    else if (failure == base::ReadFailure::Unreadable)
      log->warn("Could not read installed.json for {}: {}", game, text.error().text());
    return std::nullopt;
  }
  if (!base::is_valid_utf8(*text)) {
    log->warn("Invalid installed.json for {}: {}", game, "not UTF-8");
    return std::nullopt;
  }
  auto info = parse_installed_info(*text);
  if (!info) {
    log->warn("Invalid installed.json for {}: {}", game, info.error());
    return std::nullopt;
  }
  // The parser has accepted only a bare file name, so this path stays directly inside the folder.
  // A link to a regular file passes, a folder of that name does not, and an error of the query
  // counts as missing because the error code overload does not throw.
  if (!fs::is_regular_file(game_dir / info->exe, ec)) {
    log->warn("{} registered as installed but {} is missing", game, info->exe);
    return std::nullopt;
  }
  return std::move(*info);
}

std::optional<InstalledInfo> read_installed_info() { return read_installed_info(shell::game_root_dir()); }

}  // namespace orvix::launcher::packages
