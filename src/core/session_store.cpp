/*
 * Keeps a login session in the keyring, with a JSON file in the config folder as the second
 * choice. Both hold the same text, written by one serializer and read by one parser. Saving tries
 * the keyring first and writes the file only if that fails; loading looks in the same order, and
 * clearing goes to both. The overloads without a keyring argument pass the default one on, so the
 * logic lives in those that take it.
 */
#include "src/core/session_store.hpp"

#include <array>
#include <chrono>

#include "orvix/engine/log.hpp"
#include "src/core/session_store_files.hpp"

namespace orvix::launcher::core {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_record = "struct FallbackSession";
// The order matters: `parse_fallback_session` picks the fields by index, so a change here needs
// the same change there.
constexpr std::array<json::FieldSpec, 4> k_fields{{
    {"refresh_token"},
    {"player_id"},
    {"nickname"},
    {"saved_at"},
}};

auto logger() { return orvix::log::get(k_session_store_log_target); }

std::int64_t unix_now() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives a negative count, which is stored as 0.
  return s.count() < 0 ? 0 : s.count();
}

// Wipes and removes a game's fallback file, with the clear's log lines.
void wipe_fallback_file(std::string_view game_id) {
  auto path = fallback_session_path(game_id);
  if (!path) return;
  // An outcome other than the two handled below is passed over without a log line.
  auto r = secure_file::wipe(*path);
  if (r.outcome == secure_file::WipeOutcome::remove_failed) {
    logger()->warn("Failed to remove fallback session file: {}", r.error.message());
  } else if (r.outcome == secure_file::WipeOutcome::removed) {
    logger()->debug("Fallback session file cleared");
  }
}

// Second half of a save, reached only after the keyring did not take the session. Each failure is
// logged and also returned as text, so callers that drop the result still leave a trace.
Expected<Ok, std::string> save_to_file(const FallbackSession& session) {
  logger()->warn(
      "Keyring unavailable, falling back to a PLAINTEXT session file in the config dir (owner-only permissions; "
      "refresh token readable by any process of this user)");
  auto path = fallback_session_path(k_session_game_id);
  if (!path) {
    logger()->warn("Could not determine config directory for fallback session storage");
    return unexpected(std::string("no configuration folder"));
  }
  // The folder has to exist before the file can be put in it, which matters on the first save.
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

// Goes from text to JSON value to the four listed fields, then converts them one by one. The &&
// chain stops at the first field that does not convert, and `error` then holds that field's
// message. Empty strings pass here; `load_fallback_session` is what turns them down.
Expected<FallbackSession, std::string> parse_fallback_session(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return unexpected(value.error().describe(k_record));
  auto fields = json::record_fields(*value, k_fields);
  if (!fields) return unexpected(fields.error().describe(k_record));
  const auto& f = *fields;
  FallbackSession out;
  std::string error;
  if (json::read_into(json::read_secret(*f[0]), out.refresh_token, k_record, error) &&
      json::read_into(json::read_i32(*f[1]), out.player_id, k_record, error) &&
      json::read_into(json::read_string(*f[2]), out.nickname, k_record, error) &&
      json::read_into(json::read_i64(*f[3]), out.saved_at, k_record, error)) {
    return out;
  }
  return unexpected(std::move(error));
}

// Member names must match `k_fields`, or a saved session could not be read back.
orvix::SecretString serialize_fallback_session(const FallbackSession& session) {
  json::CompactObjectWriter w;
  w.string_member("refresh_token", session.refresh_token.view());
  json::write_player_id_field(w, session.player_id);
  w.string_member("nickname", session.nickname);
  w.int_member("saved_at", session.saved_at);
  return w.finish();
}

std::optional<fs::path> fallback_session_path(std::string_view game_id) {
  auto config = secure_file::config_dir();
  if (!config) return std::nullopt;
  std::string name = "session-";
  // '#' is swapped for '-' in the file name, so an id of "a#b" gives "session-a-b.json". Saving,
  // loading and clearing must all take the path from here to meet at the same file.
  for (char c : game_id) name.push_back(c == '#' ? '-' : c);
  name += ".json";
  return *config / "orvix-launcher" / name;
}

std::optional<FallbackSession> load_fallback_session(std::string_view game_id) {
  return load_fallback_session(game_id, default_session_keyring());
}

// A keyring entry wins only if it parses and has both a token and a nickname. In every other case,
// be it a failed lookup, a broken entry or empty fields, control falls through to the file, which
// must pass the same tests. Nothing is returned when neither source gives a usable session.
std::optional<FallbackSession> load_fallback_session(std::string_view game_id, SessionKeyring& keyring) {
  KeyringReply reply = keyring.lookup(game_id);
  if (reply.status == KeyringStatus::ok) {
    auto session = parse_fallback_session(reply.secret.view());
    if (!session) {
      logger()->warn("Failed to parse keyring session entry: {}", session.error());
    } else if (!session->refresh_token.empty() && !session->nickname.empty()) {
      logger()->debug("Session loaded from keyring for player_id={}", session->player_id);
      return std::move(*session);
    }
  } else if (reply.status == KeyringStatus::failed) {
    logger()->debug("Keyring lookup failed: {}", reply.detail);
  }

  auto path = fallback_session_path(game_id);
  if (!path) return std::nullopt;
  auto text = secure_file::read_own_file(*path);
  if (!text) return std::nullopt;
  auto session = parse_fallback_session(text->view());
  if (!session) {
    logger()->warn("Failed to parse fallback session file: {}", session.error());
    return std::nullopt;
  }
  if (session->refresh_token.empty() || session->nickname.empty()) {
    logger()->warn("Fallback session file has empty required fields, ignoring");
    return std::nullopt;
  }
  logger()->debug("Session loaded from fallback file for player_id={}", session->player_id);
  return std::move(*session);
}

// Drops the result, so for these callers a failed save shows only in the log.
void save_session(orvix::SecretString refresh_token, std::int32_t player_id, std::string nickname) {
  (void)save_session_checked(std::move(refresh_token), player_id, std::move(nickname));
}

Expected<Ok, std::string> save_session_checked(orvix::SecretString refresh_token, std::int32_t player_id, std::string nickname) {
  return save_session_checked(std::move(refresh_token), player_id, std::move(nickname), default_session_keyring());
}

Expected<Ok, std::string> save_session_checked(orvix::SecretString refresh_token, std::int32_t player_id, std::string nickname,
                                SessionKeyring& keyring) {
  // Built once, so `saved_at` is the same whether the keyring or the file ends up holding the
  // session.
  FallbackSession session{std::move(refresh_token), player_id, std::move(nickname), unix_now()};
  {
    // The inner block ends the life of this serialized copy before `save_to_file` makes its own.
    orvix::SecretString text = serialize_fallback_session(session);
    KeyringReply reply = keyring.store(k_session_game_id, text.view());
    if (reply.status == KeyringStatus::ok) {
      logger()->debug("Session saved to keyring for player_id={}", player_id);
      // The plaintext copy must not outlive the secure one.
      wipe_fallback_file(k_session_game_id);
      return Ok{};
    }
    // An absent or locked store needs no line of its own: the fallback's WARN follows.
    if (reply.status == KeyringStatus::failed) logger()->warn("Keyring refused to store the session: {}", reply.detail);
  }
  return save_to_file(session);
}

void clear_session(std::string_view game_id) { clear_session(game_id, default_session_keyring()); }

// The file is wiped whatever the keyring answered; otherwise a locked keyring would leave the file
// behind, and the next load could bring the session back from it.
void clear_session(std::string_view game_id, SessionKeyring& keyring) {
  KeyringReply reply = keyring.remove(game_id);
  if (reply.status == KeyringStatus::locked) {
    logger()->warn("Keyring is locked, the saved session entry could not be removed from it");
  } else if (reply.status == KeyringStatus::failed) {
    logger()->warn("Failed to remove the saved session from the keyring: {}", reply.detail);
  }

  wipe_fallback_file(game_id);
  logger()->debug("Session cleared from all backends");
}

}  // namespace orvix::launcher::core
