/*
 * Exchanges sessions and ban notices through small JSON files below the data folder, one file for
 * each slot key. Taking a slot wipes its file before the text is parsed, so a malformed slot is
 * not kept for another try. Writing goes the other way: the two incoming slots are cleared first,
 * then the session is serialized and replaces the outgoing file. The parsers give either a
 * complete value or an error text that names the record.
 */
#include "src/session/handoff.hpp"

#include <array>
#include <cerrno>
#include <chrono>

#include "orvix/engine/log.hpp"
#include "src/session/session_store_files.hpp"
#include "src/base/strict_json.hpp"

namespace orvix::launcher::session {

namespace {

namespace fs = std::filesystem;

// The order counts: parse_session_handoff reads the found fields by their position in this table,
// f[0] to f[4], so the table and those reads must change together.
constexpr std::array<base::json::FieldSpec, 5> k_handoff_fields{{
    {"refresh_token"},
    {"player_id"},
    {"nickname"},
    {"persistent"},
    {"created_at"},
}};
constexpr std::array<base::json::FieldSpec, 2> k_notice_fields{{{"status"}, {"penalties"}}};
// Entries marked true are handed by parse_penalty to the optional readers as pointers, while the
// others are dereferenced at once. A flag must therefore change together with its read.
constexpr std::array<base::json::FieldSpec, 5> k_penalty_fields{{
    {"category"},
    {"reason", true},
    {"evidence", true},
    {"created_at_unix_s"},
    {"ban_until_unix_s", true},
}};

std::int64_t unix_now() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A system clock set before 1970 gives 0, so a written created_at is never negative.
  return s.count() < 0 ? 0 : s.count();
}

Expected<BanNoticePenalty, std::string> parse_penalty(const base::json::Value& value) {
  constexpr std::string_view record = "struct BanNoticePenalty";
  std::string error;
  auto fields = base::json::record_fields(value, k_penalty_fields);
  if (!fields) return unexpected(fields.error().describe(record));
  const auto& f = *fields;
  BanNoticePenalty p;
  // The chain stops at the first field that cannot be read, leaving that field's message in
  // `error`. If both category and created_at_unix_s are bad, only category is reported.
  if (base::json::read_into(base::json::read_string(*f[0]), p.category, record, error) &&
      base::json::read_into(base::json::read_optional_string(f[1]), p.reason, record, error) &&
      base::json::read_into(base::json::read_optional_string(f[2]), p.evidence, record, error) &&
      base::json::read_into(base::json::read_i64(*f[3]), p.created_at_unix_s, record, error) &&
      base::json::read_into(base::json::read_optional_i64(f[4]), p.ban_until_unix_s, record, error)) {
    return p;
  }
  return unexpected(std::move(error));
}

}  // namespace

Expected<SessionHandoff, std::string> parse_session_handoff(std::string_view text) {
  constexpr std::string_view record = "struct SessionHandoff";
  auto value = base::json::parse(text);
  if (!value) return unexpected(value.error().describe(record));
  auto fields = base::json::record_fields(*value, k_handoff_fields);
  if (!fields) return unexpected(fields.error().describe(record));
  const auto& f = *fields;
  SessionHandoff h;
  std::string error;
  if (base::json::read_into(base::json::read_secret(*f[0]), h.refresh_token, record, error) &&
      base::json::read_into(base::json::read_i32(*f[1]), h.player_id, record, error) &&
      base::json::read_into(base::json::read_string(*f[2]), h.nickname, record, error) &&
      base::json::read_into(base::json::read_bool(*f[3]), h.persistent, record, error) &&
      base::json::read_into(base::json::read_i64(*f[4]), h.created_at, record, error)) {
    return h;
  }
  return unexpected(std::move(error));
}

Expected<BanNotice, std::string> parse_ban_notice(std::string_view text) {
  constexpr std::string_view record = "struct BanNotice";
  auto value = base::json::parse(text);
  if (!value) return unexpected(value.error().describe(record));
  auto fields = base::json::record_fields(*value, k_notice_fields);
  if (!fields) return unexpected(fields.error().describe(record));
  BanNotice notice;
  std::string error;
  if (!base::json::read_into(base::json::read_string(*(*fields)[0]), notice.status, record, error))
    return unexpected(std::move(error));
  const base::json::Value& list = *(*fields)[1];
  // An empty array is accepted and gives a notice without penalties; a value of another kind is an
  // error carrying its position in the text.
  if (list.kind != base::json::Kind::Array) {
    return unexpected(
        base::json::ReadError{"invalid type, expected a sequence", list.position}.describe(record));
  }
  for (const base::json::Value& item : list.items) {
    auto p = parse_penalty(item);
    // One bad penalty rejects the whole notice, so the caller never gets a silently shortened
    // list.
    if (!p) return unexpected(std::move(p.error()));
    notice.penalties.push_back(std::move(*p));
  }
  return notice;
}

// The text contains the refresh token, which is why it is returned as a SecretString. The members
// are the ones parse_session_handoff expects, so both sides must change together.
orvix::SecretString serialize_session_handoff(const SessionHandoff& handoff) {
  base::json::CompactObjectWriter w;
  w.string_member("refresh_token", handoff.refresh_token.view());
  base::json::write_player_id_field(w, handoff.player_id);
  w.string_member("nickname", handoff.nickname);
  w.bool_member("persistent", handoff.persistent);
  w.int_member("created_at", handoff.created_at);
  return w.finish();
}

std::optional<fs::path> handoff_slot_path(std::string_view key) {
  auto data = secure_file::data_dir();
  if (!data) return std::nullopt;
  std::string name;
  // A key such as "a:b" becomes "a_b.json". Keys that differ only in a colon against an underscore
  // would share one file.
  for (char c : key) name.push_back(c == ':' ? '_' : c);
  name += ".json";
  return *data / "Orvix" / "handoff" / name;
}

void wipe_handoff_slot(std::string_view key) {
  if (auto path = handoff_slot_path(key)) (void)secure_file::wipe(*path);
}

std::optional<orvix::SecretString> take_handoff_slot(std::string_view key) {
  auto path = handoff_slot_path(key);
  // Without a data folder the slot counts as empty, which callers cannot tell from a file that is
  // not there.
  if (!path) return std::nullopt;
  auto text = secure_file::read_own_file(*path);
  if (!text) {
    // A link or a FIFO is nothing the game wrote: remove it (never its target) so that it
    // cannot stand in the slot's place; an unreadable file or a folder stays. So does a file
    // too large to be a slot, which is not read at all (overwriting it could take long).
    if (secure_file::holds_special_entry(*path)) (void)secure_file::wipe(*path);
    if (text.error().code == EFBIG)
      orvix::log::get(k_handoff_log_target)->warn("Invalid session slot {}: {}", key, "larger than 1 MiB");
    return std::nullopt;
  }
  (void)secure_file::wipe(*path);
  return std::move(*text);
}

LogoutSlot take_logout_notice() {
  auto text = take_handoff_slot(k_logout_slot_key);
  if (!text) return NoLogoutSlot{};
  auto notice = parse_ban_notice(text->view());
  // A notice that was present but does not parse is kept apart from no notice at all. A file that
  // could not be read has already counted as no slot above.
  if (!notice) return UnusableLogoutSlot{};
  return std::move(*notice);
}

std::optional<SessionHandoff> take_return_session() {
  auto text = take_handoff_slot(k_return_slot_key);
  if (!text) return std::nullopt;
  auto session = parse_session_handoff(text->view());
  // Clears the raw text with its token before either outcome is handled, so the failing path does
  // not skip it. Nothing below may use `text` again.
  text->wipe();
  if (!session) {
    orvix::log::get(k_handoff_log_target)->warn("Invalid session slot {}: {}", k_return_slot_key, session.error());
    return std::nullopt;
  }
  // A slot that parses but has an empty token counts as no session and, unlike a parse error, is
  // not logged.
  if (session->refresh_token.empty()) return std::nullopt;
  return std::move(*session);
}

base::Result<Ok> write_handoff_slot(const std::optional<orvix::SecretString>& refresh_token,
                                    std::optional<std::int32_t> player_id,
                                    const std::optional<std::string>& nickname, bool persistent) {
  auto failure = [](std::string why) {
    return base::fail("game-handoff-failed", {{"error", std::move(why)}});
  };
  // Checked before any slot is touched, so an incomplete session leaves all three files as they
  // were.
  if (!refresh_token || !player_id || !nickname) return failure("the session is incomplete");

  // A stale hand-back or notice from an earlier run must not be taken for this one.
  wipe_handoff_slot(k_return_slot_key);
  (void)take_handoff_slot(k_logout_slot_key);

  SessionHandoff handoff{*refresh_token, *player_id, *nickname, persistent, unix_now()};
  orvix::SecretString text = serialize_session_handoff(handoff);
  auto path = handoff_slot_path(k_handoff_slot_key);
  if (!path) return failure("no data folder");
  // The folder must exist before the file can be put into it, as on a first run.
  if (auto r = secure_file::create_dirs(path->parent_path()); !r) return failure(r.error().message());
  // This is the only step that touches the outgoing slot. A failure before it leaves an earlier
  // outgoing file in place, although the return and logout slots have already been cleared.
  if (auto r = secure_file::replace(*path, text.view()); !r) return failure(r.error().message());
  return Ok{};
}

}  // namespace orvix::launcher::session
