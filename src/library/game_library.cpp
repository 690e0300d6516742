/*
 * Turns the library model into the status line of the game panel and looks up game entries.
 * game_status_text fetches the entry, reads an absent status as Checking and dispatches on it with
 * a visitor whose overloads pick a message key and its arguments. When the launcher itself must be
 * updated, a second visitor does the same with the update state. The text functions leave the
 * model unchanged.
 */
#include "src/library/game_library.hpp"

#include <cstdio>
#include <cstdlib>

#include "orvix/engine/log.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::library {

namespace {

// std::abort runs no destructors or exit handlers, so the message goes out first, to the log and
// to stderr.
[[noreturn]] void abort_missing(const char* message) {
  orvix::log::get("orvix_launcher::games")->critical("{}", message);
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// printf rounds to the nearest with ties to even on the exact binary value, which is the
// correctly rounded decimal the status line promises.
std::string fixed(double value, int decimals) {
  // Large enough for the sizes: the greatest 64-bit byte count gives "17179869184.0". snprintf
  // would cut a longer text instead of overrunning the buffer.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

// Units are binary although they read MB and GB. 1572864 bytes give "2 MB" and 1610612736 give
// "1.5 GB". The unit is chosen before rounding, so one byte less than a full GB reads "1024 MB".
std::string size_text(std::uint64_t bytes) {
  constexpr double k_mib = 1048576.0;
  constexpr double k_gib = 1073741824.0;
  const auto size = static_cast<double>(bytes);
  if (size < k_gib) {
    double mb = size / k_mib;
    // Anything below one MB is raised to it, so a small package does not read "0 MB".
    if (mb < 1.0) mb = 1.0;
    return fixed(mb, 0) + " MB";
  }
  return fixed(size / k_gib, 1) + " GB";
}

// The progress times 100 in single precision, as the panel shows it.
std::string percent_text(float progress) { return fixed(static_cast<double>(progress * 100.0F), 0); }

}  // namespace

std::string PanelText::in(locale::Language language) const {
  return message ? locale::translate_in(language, *message) : text;
}

const GameEntry& game_entry(const GameLibrary& library, packages::GameId game) {
  auto it = library.entries.find(game);
  if (it == library.entries.end()) abort_missing("no entry found for key");
  return it->second;
}

GameEntry& game_entry_mut(GameLibrary& library, packages::GameId game) {
  // operator[] would insert an empty entry and hide the missing one; find leaves the map as it is.
  // The returned reference survives a rehash but not the erasure of its entry.
  auto it = library.entries.find(game);
  if (it == library.entries.end()) abort_missing("todo GameId tem entrada");
  return it->second;
}

std::string game_status_text(const GameLibrary& library, packages::GameId game) {
  return game_status_text(library, game, locale::active_language());
}

std::string game_status_text(const GameLibrary& library, packages::GameId game, locale::Language language) {
  const GameEntry& entry = game_entry(library, game);
  const GameStatus status = status_or_checking(entry);
  // Generic because the installed record and the published release are different types; both have
  // a version.
  const auto version_or_unknown = [](const auto& record) {
    return record ? record->version : std::string("?");
  };
  // std::visit needs a call for every alternative, so a status added to GameStatus without an
  // overload here does not compile. The references point to the caller's library and to locals of
  // this function, which outlive the visit.
  struct Visitor {
    const GameLibrary& library;
    const GameEntry& entry;
    // A local class cannot have member templates, so the generic lambda is handed in by reference.
    decltype(version_or_unknown)& version_of;
    locale::Language language;
    std::string translate(std::string_view key) const { return locale::translate_in(language, key); }
    std::string translate_with_args(std::string_view key, const base::Args& args) const {
      return locale::translate_in(language, key, args);
    }
    std::string operator()(const game_status::Checking&) const { return translate("game-status-checking"); }
    std::string operator()(const game_status::Unavailable&) const {
      // A stored manifest error is more specific than the general text and takes its place.
      if (library.manifest_error) return library.manifest_error->in(language);
      return translate("game-status-unavailable");
    }
    std::string operator()(const game_status::NotInstalled&) const {
      if (!entry.remote) return {};
      // A size of 0 is left out of the line; size_text would show it as "1 MB".
      if (entry.remote->size == 0)
        return translate_with_args("game-status-version", {{"version", entry.remote->version}});
      return translate_with_args("game-status-version-size", {{"version", entry.remote->version},
                                                              {"size", size_text(entry.remote->size)}});
    }
    std::string operator()(const game_status::Downloading& d) const {
      return translate_with_args("game-status-downloading", {{"percent", percent_text(d.progress)}});
    }
    std::string operator()(const game_status::ReadyToInstall&) const {
      return translate("game-status-ready-to-install");
    }
    std::string operator()(const game_status::Installing&) const {
      return translate("game-status-installing");
    }
    std::string operator()(const game_status::Installed&) const {
      // A development build shows an empty line even when an installed record exists, since that
      // record's version is not the one of the development client.
      if (entry.dev_build || !entry.installed) return {};
      return translate_with_args("game-status-installed", {{"version", entry.installed->version}});
    }
    std::string operator()(const game_status::UpdateAvailable&) const {
      // Either record may be absent; its version then reads "?" and the message still gets both
      // arguments.
      return translate_with_args(
          "game-status-update-available",
          {{"remote", version_of(entry.remote)}, {"installed", version_of(entry.installed)}});
    }
    std::string operator()(const game_status::Running&) const { return translate("game-status-running"); }
    std::string operator()(const game_status::Failed& f) const { return f.message.in(language); }
    // This status has no text of its own: the line follows library.launcher_update, so it moves
    // from the offered version to the percentage, the restart or the failure while the game's
    // status stays the same.
    std::string operator()(const game_status::LauncherUpdateRequired&) const {
      struct Update {
        const GameLibrary& library;
        decltype(version_or_unknown)& version_of;
        const Visitor& outer;
        std::string translate(std::string_view key) const { return outer.translate(key); }
        std::string translate_with_args(std::string_view key, const base::Args& args) const {
          return outer.translate_with_args(key, args);
        }
        std::string operator()(const launcher_update::Idle&) const {
          return translate_with_args("launcher-update-available",
                                     {{"version", version_of(library.launcher_release)}});
        }
        std::string operator()(const launcher_update::Downloading& d) const {
          return translate_with_args("game-status-downloading", {{"percent", percent_text(d.progress)}});
        }
        std::string operator()(const launcher_update::Restarting&) const {
          return translate("launcher-update-restarting");
        }
        std::string operator()(const launcher_update::Failed& f) const {
          return f.message.in(outer.language);
        }
      };
      return std::visit(Update{library, version_of, *this}, library.launcher_update);
    }
  };
  return std::visit(Visitor{library, entry, version_or_unknown, language}, status);
}

}  // namespace orvix::launcher::library
