// The saved sign-in between runs: the desktop's secret store where one is available, else the
// owner-only fallback file, with load, save and wipe across both. Keeps no state in memory;
// does not decide when a session is saved or cleared (the sign-in flow and the library do).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvix/secret_string.hpp"
#include "src/base/result.hpp"
#include "src/base/strict_json.hpp"

namespace orvix::launcher::session {

/// The game whose session every save writes.
inline constexpr std::string_view k_session_game_id = "vantorel";
/// The identifier earlier versions saved the same game's session under; only loaded and cleared.
inline constexpr std::string_view k_legacy_session_game_id = "van-torel";
/// The log target of the session store.
inline constexpr std::string_view k_session_store_log_target = "orvix_launcher::core::session_store";

/// One saved session, in the field order of the file and of its array form.
struct FallbackSession {
  /// The account service's refresh token; a secret, never empty in a loaded record.
  orvix::SecretString refresh_token;
  std::int32_t player_id = 0;
  /// Never empty in a loaded record.
  std::string nickname;
  /// Unix seconds at saving; written and read back. It decides nothing about a sign-out (a
  /// standing sign-out marker voids the keyring's entry whatever its time); it only picks the
  /// later of a keyring entry and a fallback file that are both usable.
  std::int64_t saved_at = 0;
};

/// Parses the text of a saved session (object or four-value array). The error is the reader's
/// description naming "struct FallbackSession", the line and the column.
[[nodiscard]] Expected<FallbackSession, std::string> parse_fallback_session(std::string_view text);

/// The compact JSON object of a saved session, as both backends keep it.
[[nodiscard]] orvix::SecretString serialize_fallback_session(const FallbackSession& session);

/// The answer of one secret-store operation.
enum class KeyringStatus {
  ok,
  /// A lookup found no entry.
  not_found,
  /// No service, no bus, no default collection, or no answer before the deadline.
  unavailable,
  /// The default collection is locked; we never unlock it, since that would prompt.
  locked,
  /// The service is there but refused the operation.
  failed,
};

/// One secret-store reply; `detail` says why for every status but `ok` and never holds secret
/// text; `secret` is filled by a successful lookup.
struct KeyringReply {
  KeyringStatus status = KeyringStatus::unavailable;
  std::string detail;
  orvix::SecretString secret;
};

/// The secret-store backend of the session store. Every call returns within the backend's
/// deadline whatever the service does.
class SessionKeyring {
 public:
  virtual ~SessionKeyring() = default;
  /// Stores the serialized session of `game_id`, replacing an existing entry.
  virtual KeyringReply store(std::string_view game_id, std::string_view secret) = 0;
  /// Looks up the serialized session of `game_id`.
  virtual KeyringReply lookup(std::string_view game_id) = 0;
  /// Removes the entry of `game_id`; `ok` also when there was none.
  virtual KeyringReply remove(std::string_view game_id) = 0;
};

/// The desktop's Secret Service through libsecret (see session_store_keyring.cpp).
SessionKeyring& default_session_keyring();

/// How long one call of the Secret Service backend may take, and how long a cancelled operation
/// then has to report back before the call gives up on it.
struct KeyringLimits {
  std::chrono::milliseconds deadline{2000};
  std::chrono::milliseconds grace{250};
};

/// Replaces the backend's limits, for tests that exercise one of them; `KeyringLimits{}` puts
/// the defaults back. Not for use while a call runs.
void override_keyring_limits_for_testing(const KeyringLimits& limits);

/// The fallback file of a game ("session-<id>.json" with every "#" as "-", in "orvix-launcher"
/// of the configuration folder), or nothing without a configuration folder. Touches no file.
[[nodiscard]] std::optional<std::filesystem::path> fallback_session_path(std::string_view game_id);

/// The saved session of a game from the first backend that holds a usable one, or nothing. The
/// reasons for nothing are logged, never returned.
[[nodiscard]] std::optional<FallbackSession> load_fallback_session(std::string_view game_id);
[[nodiscard]] std::optional<FallbackSession> load_fallback_session(std::string_view game_id, SessionKeyring& keyring);

/// What the first frame needs of the store: the saved session of "vantorel" and, only when
/// there is none, the one kept under the former key "van-torel".
struct StartupSessions {
  std::optional<FallbackSession> current;
  std::optional<FallbackSession> legacy;
};

/// Starts loading the start-up sessions on a thread of its own, so that the secret store's
/// answer is in by the time the first frame asks for it: the window opens meanwhile. Once per
/// process; later calls do nothing. When the thread cannot start, a WARN, and
/// `load_startup_sessions` reads them when asked.
void prefetch_startup_sessions();

/// The start-up sessions: the prefetched ones the first time after a prefetch (waiting for it
/// if it is still running), else loaded now.
[[nodiscard]] StartupSessions load_startup_sessions();

/// Forgets the read-ahead (waiting for one still running) so that the next
/// `prefetch_startup_sessions` starts one, for tests that run several start-ups in one process.
void reset_startup_prefetch_for_tests();

/// Saves the session of "vantorel" with `saved_at` = now, consuming (and wiping) the caller's
/// copies. Failures are logged only.
void save_session(orvix::SecretString refresh_token, std::int32_t player_id, std::string nickname);

/// `save_session` with its outcome, for a caller that may drop another copy only once this one
/// is stored (the legacy migration). Logs exactly what `save_session` logs; the error is the
/// reason as text (it is never shown, so it carries no message key).
Expected<Ok, std::string> save_session_checked(orvix::SecretString refresh_token, std::int32_t player_id, std::string nickname);
Expected<Ok, std::string> save_session_checked(orvix::SecretString refresh_token, std::int32_t player_id, std::string nickname,
                                SessionKeyring& keyring);

/// Removes a game's session from every backend; the file is wiped in place before removal.
void clear_session(std::string_view game_id);
void clear_session(std::string_view game_id, SessionKeyring& keyring);

}  // namespace orvix::launcher::session
