#include "src/session/session_store.hpp"

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "orvix/engine/log.hpp"
#include "src/base/folder_beneath.hpp"
#include "src/session/session_store_files.hpp"

namespace orvix::launcher::session {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_record = "struct FallbackSession";
constexpr std::array<base::json::FieldSpec, 4> k_fields{{
    {"refresh_token"},
    {"player_id"},
    {"nickname"},
    {"saved_at"},
}};

constexpr std::array<base::json::FieldSpec, 1> k_marker_fields{{{"cleared_at"}}};

auto logger() { return orvix::log::get(k_session_store_log_target); }

std::int64_t unix_now() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return s.count() < 0 ? 0 : s.count();
}

// A file of the game's in "orvix-launcher" of the configuration folder: "session-", the game
// with every "#" as "-", then `suffix`.
std::optional<fs::path> session_file_path(std::string_view game_id, std::string_view suffix) {
  auto config = secure_file::config_dir();
  if (!config) return std::nullopt;
  std::string name = "session-";
  for (char c : game_id) name.push_back(c == '#' ? '-' : c);
  name += suffix;
  return *config / "orvix-launcher" / name;
}

// The void marker of a game's keyring entry ("session-<game>.void.json"): written when a clear
// could not remove the entry (a locked, refusing or silent keyring), it holds the clearing time
// and no secret. While it stands, every entry the keyring gives is signed out of, whatever its
// `saved_at`: a save into the keyring keeps its entry only once the marker is gone, so an entry
// found beside it is the one signed out of, even one saved while the clock read later than at
// the clear. It goes as soon as the keyring has answered for the entry.
std::optional<fs::path> void_marker_path(std::string_view game_id) {
  return session_file_path(game_id, ".void.json");
}

// A void marker that stands: its clearing time, which only a later clear's marker reads (so that
// the time never goes back); what voids is that it stands.
struct VoidMarker {
  std::int64_t cleared_at = 0;
};

// The game's void marker, or nothing without one. Any entry at the marker's name stands, looked
// at without following a link: only a sign-out ever writes one, so a marker that cannot be read
// (a link, a FIFO, a folder, an unreadable or oversized file) or does not parse still voids the
// entry, with the time it was last changed for its clearing time. Only "no such file" means no
// marker: a name that cannot be looked at at all counts as one too, with a WARN.
std::optional<VoidMarker> read_void_marker(std::string_view game_id) {
  auto path = void_marker_path(game_id);
  if (!path) return std::nullopt;
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    logger()->warn("Could not look at the sign-out marker {}: {}; the keyring entry counts as signed out",
                   path->string(), std::strerror(errno));
    return VoidMarker{0};
  }
  const VoidMarker unread{std::max<std::int64_t>(st.st_mtime, 0)};
  auto text = secure_file::read_own_file(*path);
  if (!text) return unread;
  auto value = base::json::parse(text->view());
  if (!value) return unread;
  auto fields = base::json::record_fields(*value, k_marker_fields);
  if (!fields) return unread;
  auto cleared_at = base::json::read_i64(*(*fields)[0]);
  if (!cleared_at) return unread;
  return VoidMarker{*cleared_at};
}

// Records a clear that could not reach the keyring. Where no marker can be written, nothing
// keeps the entry from being offered once the keyring answers: an ERROR says so, naming the path.
void write_void_marker(std::string_view game_id) {
  auto path = void_marker_path(game_id);
  if (!path) return;
  const auto standing = read_void_marker(game_id);
  std::int64_t cleared_at = std::max(unix_now(), standing ? standing->cleared_at : 0);
  base::json::CompactObjectWriter w;
  w.int_member("cleared_at", cleared_at);
  auto written = secure_file::create_dirs(path->parent_path());
  if (written) written = secure_file::replace(*path, w.finish().view());
  // Where the text finds no room (a full disk, a quota), an empty marker may still fit: any
  // marker voids the entry, its time only tells when.
  if (!written && secure_file::create_empty(*path)) return;
  if (!written)
    logger()->error(
        "Failed to record the signed-out keyring entry {}: {}; the saved session may come back once the "
        "keyring opens",
        path->string(), written.error().message());
}

// What stands at the marker's name, as `lstat` saw it, for the reason a removal gives.
std::string what_stands(const struct stat& st) {
  if (S_ISDIR(st.st_mode))
    return st.st_uid == ::getuid() ? "it is a folder" : "it is a folder of another user's";
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (S_ISREG(st.st_mode)) return "it is a file";
  return "it is a special file";
}

// Removes what stands at the marker's name where it is ours to remove: a file, a link or a
// special file, and a folder of this user's with all it holds. The error says what stands there
// and why it stays.
Expected<Ok, std::string> remove_void_marker(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Ok{};
    return unexpected(std::string(std::strerror(errno)));
  }
  const std::string what = what_stands(st);
  if (S_ISDIR(st.st_mode)) {
    if (st.st_uid != ::getuid()) return unexpected(what);
    if (auto removed = base::remove_tree(path); !removed)
      return unexpected(what + ": " + std::strerror(removed.error()));
    return Ok{};
  }
  const auto wiped = secure_file::wipe(path);
  if (wiped.outcome == secure_file::WipeOutcome::remove_failed)
    return unexpected(what + ": " + wiped.error.message());
  return Ok{};
}

// `remove_void_marker` where the keyring no longer holds what the marker voids: a marker that
// stays does no harm beyond voiding a later save, so a WARN names it for the user to remove.
void drop_void_marker(std::string_view game_id) {
  auto path = void_marker_path(game_id);
  if (!path) return;
  if (auto removed = remove_void_marker(*path); !removed)
    logger()->warn("Could not remove the sign-out marker {}: {}", path->string(), removed.error());
}

// Wipes and removes a game's fallback file, with the clear's log lines.
void wipe_fallback_file(std::string_view game_id) {
  auto path = fallback_session_path(game_id);
  if (!path) return;
  auto r = secure_file::wipe(*path);
  if (r.outcome == secure_file::WipeOutcome::remove_failed) {
    logger()->warn("Failed to remove fallback session file: {}", r.error.message());
  } else if (r.outcome == secure_file::WipeOutcome::removed) {
    logger()->debug("Fallback session file cleared");
  }
}

// The keyring's usable entry of a game. While a void marker stands the entry is removed
// instead, whatever its time, and only then the marker: at no point between the two does an
// entry stand without the marker that voids it.
std::optional<FallbackSession> load_keyring_entry(std::string_view game_id, SessionKeyring& keyring) {
  const bool marked = read_void_marker(game_id).has_value();
  KeyringReply reply = keyring.lookup(game_id);
  if (reply.status == KeyringStatus::not_found) {
    if (marked) drop_void_marker(game_id);
    return std::nullopt;
  }
  if (reply.status == KeyringStatus::failed) logger()->debug("Keyring lookup failed: {}", reply.detail);
  if (reply.status != KeyringStatus::ok) return std::nullopt;

  if (marked) {
    KeyringReply removed = keyring.remove(game_id);
    if (removed.status == KeyringStatus::ok) {
      logger()->info("Removed the keyring session entry signed out of while the keyring was locked");
      drop_void_marker(game_id);
    } else {
      logger()->warn("Failed to remove the signed-out session from the keyring: {}", removed.detail);
    }
    return std::nullopt;
  }
  auto session = parse_fallback_session(reply.secret.view());
  if (!session) {
    logger()->warn("Failed to parse keyring session entry: {}", session.error());
    return std::nullopt;
  }
  if (session->refresh_token.empty() || session->nickname.empty()) return std::nullopt;
  return std::move(*session);
}

// The fallback file's usable session of a game, with the load's warnings.
std::optional<FallbackSession> load_file(std::string_view game_id) {
  auto path = fallback_session_path(game_id);
  if (!path) return std::nullopt;
  auto text = secure_file::read_own_file(*path);
  if (!text) {
    // A file that is not UTF-8 reads as EILSEQ, whose system text says nothing to a person.
    const int code = text.error().code;
    if (code != ENOENT)
      logger()->warn("Failed to read fallback session file {}: {}", path->string(),
                     code == EILSEQ ? std::string("not UTF-8") : text.error().message());
    return std::nullopt;
  }
  auto session = parse_fallback_session(text->view());
  if (!session) {
    logger()->warn("Failed to parse fallback session file: {}", session.error());
    return std::nullopt;
  }
  if (session->refresh_token.empty() || session->nickname.empty()) {
    logger()->warn("Fallback session file has empty required fields, ignoring");
    return std::nullopt;
  }
  return std::move(*session);
}

Expected<Ok, std::string> save_to_file(const FallbackSession& session) {
  logger()->warn(
      "Keyring unavailable, falling back to a PLAINTEXT session file in the config dir (owner-only permissions; "
      "refresh token readable by any process of this user)");
  auto path = fallback_session_path(k_session_game_id);
  if (!path) {
    logger()->warn("Could not determine config directory for fallback session storage");
    return unexpected(std::string("no configuration folder"));
  }
  if (auto r = secure_file::create_dirs(path->parent_path()); !r) {
    logger()->warn("Failed to create session directory: {}", r.error().message());
    return unexpected(r.error().message());
  }
  orvix::SecretString text = serialize_fallback_session(session);
  if (auto r = secure_file::replace(*path, text.view()); !r) {
    logger()->warn("Failed to write fallback session file: {}", r.error().message());
    return unexpected(r.error().message());
  }
  logger()->debug("Session saved to fallback file for player_id={}", session.player_id);
  return Ok{};
}

}  // namespace

Expected<FallbackSession, std::string> parse_fallback_session(std::string_view text) {
  auto value = base::json::parse(text);
  if (!value) return unexpected(value.error().describe(k_record));
  auto fields = base::json::record_fields(*value, k_fields);
  if (!fields) return unexpected(fields.error().describe(k_record));
  const auto& f = *fields;
  FallbackSession out;
  std::string error;
  if (base::json::read_into(base::json::read_secret(*f[0]), out.refresh_token, k_record, error) &&
      base::json::read_into(base::json::read_i32(*f[1]), out.player_id, k_record, error) &&
      base::json::read_into(base::json::read_string(*f[2]), out.nickname, k_record, error) &&
      base::json::read_into(base::json::read_i64(*f[3]), out.saved_at, k_record, error)) {
    return out;
  }
  return unexpected(std::move(error));
}

orvix::SecretString serialize_fallback_session(const FallbackSession& session) {
  base::json::CompactObjectWriter w;
  w.string_member("refresh_token", session.refresh_token.view());
  base::json::write_player_id_field(w, session.player_id);
  w.string_member("nickname", session.nickname);
  w.int_member("saved_at", session.saved_at);
  return w.finish();
}

std::optional<fs::path> fallback_session_path(std::string_view game_id) {
  return session_file_path(game_id, ".json");
}

std::optional<FallbackSession> load_fallback_session(std::string_view game_id) {
  return load_fallback_session(game_id, default_session_keyring());
}

std::optional<FallbackSession> load_fallback_session(std::string_view game_id, SessionKeyring& keyring) {
  auto entry = load_keyring_entry(game_id, keyring);
  auto file = load_file(game_id);
  if (entry && file && file->saved_at > entry->saved_at) {
    // The file was saved while the keyring was locked: the entry is the session it replaced.
    if (keyring.remove(game_id).status == KeyringStatus::ok) {
      logger()->debug("Removed the keyring session entry that a newer fallback file replaced");
    }
    entry.reset();
  }
  if (entry) {
    logger()->debug("Session loaded from keyring for player_id={}", entry->player_id);
    return entry;
  }
  if (file) logger()->debug("Session loaded from fallback file for player_id={}", file->player_id);
  return file;
}

namespace {

StartupSessions read_startup_sessions() {
  StartupSessions sessions;
  sessions.current = load_fallback_session(k_session_game_id);
  if (!sessions.current) sessions.legacy = load_fallback_session(k_legacy_session_game_id);
  return sessions;
}

struct Prefetch {
  std::mutex mutex;
  bool started = false;
  std::future<StartupSessions> sessions;
};

Prefetch& prefetch() {
  static Prefetch p;
  return p;
}

}  // namespace

void prefetch_startup_sessions() {
  Prefetch& p = prefetch();
  std::lock_guard lock(p.mutex);
  if (p.started) return;
  p.started = true;
  try {
    p.sessions = std::async(std::launch::async, read_startup_sessions);
  } catch (const std::system_error& error) {
    // Nothing is lost: the first frame that asks reads them itself.
    logger()->warn(
        "Could not start the thread that reads the saved session ahead ({}); it is read when needed",
        error.what());
  }
}

StartupSessions load_startup_sessions() {
  std::future<StartupSessions> prefetched;
  {
    Prefetch& p = prefetch();
    std::lock_guard lock(p.mutex);
    prefetched = std::move(p.sessions);
  }
  return prefetched.valid() ? prefetched.get() : read_startup_sessions();
}

void reset_startup_prefetch_for_tests() {
  std::future<StartupSessions> running;
  Prefetch& p = prefetch();
  {
    std::lock_guard lock(p.mutex);
    running = std::move(p.sessions);
    p.started = false;
  }
  if (running.valid()) running.wait();
}

void save_session(orvix::SecretString refresh_token, std::int32_t player_id, std::string nickname) {
  (void)save_session_checked(std::move(refresh_token), player_id, std::move(nickname));
}

Expected<Ok, std::string> save_session_checked(orvix::SecretString refresh_token, std::int32_t player_id, std::string nickname) {
  return save_session_checked(std::move(refresh_token), player_id, std::move(nickname), default_session_keyring());
}

Expected<Ok, std::string> save_session_checked(orvix::SecretString refresh_token, std::int32_t player_id, std::string nickname,
                                SessionKeyring& keyring) {
  FallbackSession session{std::move(refresh_token), player_id, std::move(nickname), unix_now()};
  {
    orvix::SecretString text = serialize_fallback_session(session);
    KeyringReply reply = keyring.store(k_session_game_id, text.view());
    if (reply.status == KeyringStatus::ok) {
      logger()->debug("Session saved to keyring for player_id={}", player_id);
      // The plaintext copy must not outlive the secure one, nor an older session this sign-in
      // replaces.
      wipe_fallback_file(k_session_game_id);
      // The entry is the newest session now, so nothing is left for a void marker to void. One
      // that stays would void it at the next start, or (were its time to decide) let a session
      // signed out of come back: the entry is not kept, and the sign-in is not remembered.
      if (auto marker = void_marker_path(k_session_game_id)) {
        if (auto removed = remove_void_marker(*marker); !removed) {
          // Should this removal fail too, the marker still voids the entry at the next start.
          (void)keyring.remove(k_session_game_id);
          logger()->warn(
              "Could not remove the sign-out marker {}: {}; the session is not kept in the keyring, so this "
              "sign-in is not remembered",
              marker->string(), removed.error());
          return unexpected("the sign-out marker " + marker->string() + " could not be removed");
        }
      }
      return Ok{};
    }
    // An absent or locked store needs no line of its own: the fallback's WARN follows.
    if (reply.status == KeyringStatus::failed) logger()->warn("Keyring refused to store the session: {}", reply.detail);
  }
  return save_to_file(session);
}

void clear_session(std::string_view game_id) { clear_session(game_id, default_session_keyring()); }

void clear_session(std::string_view game_id, SessionKeyring& keyring) {
  KeyringReply reply = keyring.remove(game_id);
  if (reply.status == KeyringStatus::locked) {
    logger()->warn("Keyring is locked, the saved session entry could not be removed from it");
  } else if (reply.status == KeyringStatus::failed) {
    logger()->warn("Failed to remove the saved session from the keyring: {}", reply.detail);
  }
  // An entry that could not be removed must not come back once the keyring opens again.
  if (reply.status == KeyringStatus::ok) {
    drop_void_marker(game_id);
  } else {
    write_void_marker(game_id);
  }

  wipe_fallback_file(game_id);
  logger()->debug("Session cleared from all backends");
}

}  // namespace orvix::launcher::session
