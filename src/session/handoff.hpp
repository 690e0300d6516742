// Session slots exchanged with the game client: the slot folder and file names, the two record
// formats, taking a slot (read, then wipe) and writing the hand-off slot.
// Does not decide when slots are written or taken; the launch sequence and start-up do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvix/secret_string.hpp"
#include "src/base/result.hpp"

namespace orvix::launcher::session {

/// The log target of the session slots.
inline constexpr std::string_view k_handoff_log_target = "orvix_launcher::core::handoff";
/// The slot the launcher writes for the game just before starting it.
inline constexpr std::string_view k_handoff_slot_key = "handoff:vantorel";
/// The slot in which the game hands the session back.
inline constexpr std::string_view k_return_slot_key = "return:vantorel";
/// The slot in which the game leaves a logout or ban notice.
inline constexpr std::string_view k_logout_slot_key = "logout:vantorel";

/// The session in the hand-off and return slots, in the field order of writing and of the
/// array form.
struct SessionHandoff {
  /// A secret.
  orvix::SecretString refresh_token;
  std::int32_t player_id = 0;
  std::string nickname;
  /// The session is kept between runs (loaded from or saved to the session store).
  bool persistent = false;
  /// Unix seconds when the slot was written.
  std::int64_t created_at = 0;
};

/// One penalty of a ban notice.
struct BanNoticePenalty {
  std::string category;
  std::optional<std::string> reason;
  std::optional<std::string> evidence;
  std::int64_t created_at_unix_s = 0;
  /// Absent for a ban without end.
  std::optional<std::int64_t> ban_until_unix_s;
  friend bool operator==(const BanNoticePenalty&, const BanNoticePenalty&) = default;
};

/// The game's logout notice: the account's penalty status code ("A" means account review) and
/// the penalties to show, possibly none.
struct BanNotice {
  std::string status;
  std::vector<BanNoticePenalty> penalties;
  friend bool operator==(const BanNotice&, const BanNotice&) = default;
};

/// There was no logout slot.
struct NoLogoutSlot {};
/// There was a logout slot, but its text was not a `BanNotice`. Still counts as a logout.
struct UnusableLogoutSlot {};
/// The three outcomes of taking the logout slot.
using LogoutSlot = std::variant<NoLogoutSlot, UnusableLogoutSlot, BanNotice>;

/// Parses a slot's session; the error is the reader's description ("struct SessionHandoff",
/// line, column, kind), never input text.
[[nodiscard]] Expected<SessionHandoff, std::string> parse_session_handoff(std::string_view text);
/// Parses a logout notice, as above with "struct BanNotice" / "struct BanNoticePenalty".
[[nodiscard]] Expected<BanNotice, std::string> parse_ban_notice(std::string_view text);
/// The compact JSON object of a hand-off, members in field order.
[[nodiscard]] orvix::SecretString serialize_session_handoff(const SessionHandoff& handoff);

/// The slot file of a key: data folder, "Orvix", "handoff", the key with every ":" as "_" and
/// ".json"; nothing without a data folder. Touches no file.
[[nodiscard]] std::optional<std::filesystem::path> handoff_slot_path(std::string_view key);

/// Overwrites the slot file with zeros in place and removes it; silent, every failure ignored.
void wipe_handoff_slot(std::string_view key);

/// Reads the slot's text and then wipes the slot; nothing, and the file left alone, when it
/// cannot be read (missing, unreadable, not UTF-8, a folder). Only a regular file is read: a
/// symbolic link or a FIFO in the slot's place gives nothing and is removed, its target untouched.
[[nodiscard]] std::optional<orvix::SecretString> take_handoff_slot(std::string_view key);

/// Takes "logout:vantorel" and tells which of the three outcomes it was; never logs.
[[nodiscard]] LogoutSlot take_logout_notice();

/// Takes "return:vantorel": its session when it parses and has a token. An invalid text is
/// logged (WARN "Invalid session slot {}: {}").
[[nodiscard]] std::optional<SessionHandoff> take_return_session();

/// Writes "handoff:vantorel" for the launch sequence: only for a complete session (token,
/// player id, nickname); first wipes a stale return slot and takes (discarding) the logout
/// slot. The file is owner-only; an older one is replaced atomically and wiped. Fails with
/// "game-handoff-failed" and the reason as `error`.
[[nodiscard]] base::Result<Ok> write_handoff_slot(const std::optional<orvix::SecretString>& refresh_token,
                                                  std::optional<std::int32_t> player_id,
                                                  const std::optional<std::string>& nickname,
                                                  bool persistent);

}  // namespace orvix::launcher::session
