/*
 * Turns what the server answered, or why a request failed, into the values and texts the launcher
 * works with. Each mapping function takes a `RequestResult` by value and goes through it in a
 * fixed order: connection failure first, with maintenance split off, then the replies that mean
 * success, then `AuthFailed`. Refusals needing more than a code are answered by hand; the rest are
 * looked up by the reason's variant index in constant tables, where an empty entry means the
 * translated text is given instead. A reply of another type is logged and becomes a network error.
 * Nothing is kept between calls.
 */
#include "src/net/answers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "orvix/engine/log.hpp"
#include "orvix/protocol/log_form.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::net {

namespace {

namespace server = protocol::server;
namespace auth_error = protocol::auth_error;

// Index of each reason in `AuthError`, for the tables below.
constexpr std::size_t k_reasons = std::variant_size_v<protocol::AuthError>;
// Position of `R` in the variant, found by a comma fold over all indexes that stores the matching
// one. `R` must be an alternative of `AuthError`: for another type nothing matches and 0 comes
// back, which is also the index of the first reason.
template <class R>
constexpr std::size_t reason_index() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    std::size_t found = 0;
    ((std::is_same_v<std::variant_alternative_t<I, protocol::AuthError>, R> ? (found = I, 0) : 0), ...);
    return found;
  }(std::make_index_sequence<k_reasons>{});
}

// What one mapping makes of a reason that has no row of its own: an error code, or the
// reason's text as a final failure.
constexpr std::optional<std::uint8_t> k_text = std::nullopt;
using ReasonTable = std::array<std::optional<std::uint8_t>, k_reasons>;

// Order: InvalidEmail, UnauthorizedDomain, InvalidCredentials, RateLimited, AccountLocked,
// Banned, SessionExpired, ServiceUnavailable, Internal, EmailNotRegistered,
// EmailAlreadyRegistered, AccountUnderReview, CodeExpired, WeakPassword, PasswordRequired,
// RegistrationExpired, MachineInUse, HardwareUnderReview. Rows a mapping treats on its own
// (ban, review, ...) hold a placeholder that is never read.
constexpr ReasonTable k_login_errors = {0, 1, 13, 7, 7, 5, k_text, k_text, 9, 255, 2, 255, k_text, 14, 15, 16, k_text, k_text};
// Read at the same index as `k_login_errors`, so both must follow the order of `AuthError`.
// Example: InvalidCredentials (index 2) gives status 0 with error 13, while EmailNotRegistered
// (index 9) gives status 2 with error 255.
constexpr std::array<std::uint8_t, k_reasons> k_login_status = {0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 5, 0, 0, 0, 0, 0, 0};
// The ban entry is read here, unlike in the login table: a banned address gets plain error 5. Only
// EmailAlreadyRegistered (index 10) is answered before the lookup.
constexpr ReasonTable k_register_errors = {0, 1, 3, 7, 7, 5, k_text, k_text, 9, 4, 255, 6, k_text, 14, 15, 16, k_text, k_text};
// The entries for Banned, AccountUnderReview and CodeExpired are the placeholders here;
// `map_code_reply` handles those three before it looks anything up.
constexpr ReasonTable k_code_errors = {0, 1, 3, 7, 7, 5, k_text, k_text, 9, 4, 2, 255, 255, 14, 15, 16, k_text, k_text};
// Has no placeholders: the password reset looks up each refusal here, bans (5) and reviews (6)
// included.
constexpr ReasonTable k_reset_errors = {0, 1, 3, 7, 7, 5, k_text, k_text, 9, 4, 2, 6, k_text, 14, 15, 16, k_text, k_text};
// Quick access: the reasons that give their text; every other one is "session not accepted".
constexpr std::array<bool, k_reasons> k_quick_access_texts = {false, false, false, true,  false, false,
                                                              false, true,  true,  false, false, false,
                                                              false, false, false, false, true,  true};

std::shared_ptr<spdlog::logger> log() { return orvix::log::get(k_vantorel_log_target); }

// Callers that have an own answer for maintenance must test for it first; here it would come out
// as an ordinary network error. Only an unreachable server is reported as still being retried.
AuthNetworkResponse common_failure(RequestError error) {
  if (error.kind == RequestError::Kind::Unreachable) return response::Retrying{std::move(error.text)};
  return response::NetworkError{std::move(error.text)};
}

AuthNetworkResponse unexpected_reply(const protocol::ServerMessage& message) {
  return response::NetworkError{unexpected_reply_error(message).text};
}

response::NetworkError reason_text(const server::AuthFailed& failed) {
  return {auth_error_text(failed.reason, failed.retry_after_s)};
}

template <class R>
bool is(const server::AuthFailed& failed) {
  return std::holds_alternative<R>(failed.reason);
}

// Ids from 2^31 upwards give nothing, so a value that is present also fits a signed 32-bit
// integer. 2147483647 is the largest one passed on.
std::optional<std::uint32_t> small_id(std::uint32_t id) {
  if (id < (1u << 31)) return id;
  return std::nullopt;
}

}  // namespace

// Works on whole days plus seconds within the day, with the zone shift of three hours applied
// first. Example: 0 becomes t = -10800, day -1 and second 75600, which prints as "1969-12-31
// 21:00".
std::string penalty_date_text(std::int64_t unix_s) {
  std::int64_t t = std::max<std::int64_t>(unix_s, 0) - 10800;
  // Rounds towards minus infinity. Plain division would turn -10800 into day 0 and leave a
  // negative time of day.
  std::int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  std::int64_t second_of_day = t - days * 86400;
  // Civil date from a day count since 1970-01-01, proleptic Gregorian calendar.
  std::int64_t z = days + 719468;
  // An era is 400 years, or 146097 days, after which the Gregorian calendar repeats.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  // Year within the era, 0 to 399; the corrections take out the leap days so that dividing by 365
  // comes out right.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Day of a year that starts on 1 March, which puts the leap day last and keeps the month lengths
  // before it regular.
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March as 0; five of them in a row span 153 days. Day 305 gives 1527 / 153
  // = 9, which is December.
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil year.
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", year, month, day, second_of_day / 3600, (second_of_day % 3600) / 60);
}

PenaltyRow format_penalty_dates(std::string category, std::optional<std::string> reason,
                                std::optional<std::string> evidence, std::int64_t created_unix_s,
                                std::optional<std::int64_t> until_unix_s) {
  return PenaltyRow{std::move(category), penalty_date_text(created_unix_s),
                    until_unix_s ? penalty_date_text(*until_unix_s) : locale::translate("penalty-permanent"),
                    std::move(reason), std::move(evidence)};
}

// A time too large for the signed type turns negative in the cast and is then shown as time 0.
PenaltyRow format_penalty_dates(const protocol::Penalty& p) {
  std::optional<std::int64_t> until;
  if (p.ban_until_unix_s) until = static_cast<std::int64_t>(*p.ban_until_unix_s);
  return format_penalty_dates(p.category, p.reason, p.evidence, static_cast<std::int64_t>(p.created_at_unix_s), until);
}

// `retry_after_s` matters only for the two reasons tested first. A reason without a key of its own
// gets the generic text, so a newly added one still yields a message.
std::string auth_error_text(const protocol::AuthError& reason, std::uint32_t retry_after_s) {
  if (std::holds_alternative<auth_error::RateLimited>(reason)) {
    if (retry_after_s > 0)
      return locale::translate_with_args("auth-error-retry-after",
                                         {{"seconds", std::int64_t(retry_after_s)}});
    return locale::translate("auth-error-generic");
  }
  if (std::holds_alternative<auth_error::AccountLocked>(reason)) {
    // Rounds up to whole minutes and shows at least one: 61 seconds give 2, and 0 seconds give 1.
    // The value is widened before 59 is added, so a very large wait cannot wrap around.
    std::int64_t minutes = std::max<std::int64_t>(1, (std::int64_t(retry_after_s) + 59) / 60);
    return locale::translate_with_args("auth-error-account-locked", {{"minutes", minutes}});
  }
  static constexpr std::array<std::pair<std::size_t, std::string_view>, 5> k_keys = {{
      {reason_index<auth_error::SessionExpired>(), "session-expired"},
      {reason_index<auth_error::ServiceUnavailable>(), "auth-error-service-unavailable"},
      {reason_index<auth_error::CodeExpired>(), "auth-error-code-expired"},
      {reason_index<auth_error::MachineInUse>(), "auth-error-machine-in-use"},
      {reason_index<auth_error::HardwareUnderReview>(), "auth-error-hardware-under-review"},
  }};
  for (const auto& [index, key] : k_keys)
    if (index == reason.index()) return locale::translate(key);
  return locale::translate("auth-error-generic");
}

std::string ban_status_code(const auth_error::Banned& banned) { return banned.until_unix_s ? "B" : "Bp"; }

// The codes stand in the order of the `PlayerStatus` values, which serve as the index; a value
// outside the table is treated as "N".
std::string_view role_code(protocol::PlayerStatus status) {
  static constexpr std::array<std::string_view, 6> k_codes = {"N", "V", "C", "A", "M", "Zk"};
  auto i = static_cast<std::size_t>(status);
  return i < k_codes.size() ? k_codes[i] : "N";
}

// The details go to the log only; the user sees a general text.
RequestError unexpected_reply_error(const protocol::ServerMessage& message) {
  log()->error("Vantorel: unexpected server message: {}", protocol::fmt_server_message(message));
  return RequestError::failed(locale::translate("network-unexpected-response"));
}

// Every reason other than the two tested here counts as maintenance, including any added to the
// protocol later.
RequestError rejection_error(const protocol::RejectReason& reason) {
  if (const auto* mismatch = std::get_if<protocol::reject_reason::VersionMismatch>(&reason)) {
    log()->warn("Vantorel: protocol v{} rejected, server is v{}", k_protocol_version, mismatch->server_version);
    return RequestError::failed(locale::translate("network-launcher-outdated"));
  }
  if (std::holds_alternative<protocol::reject_reason::ServerFull>(reason))
    return RequestError::failed(locale::translate("network-server-full"));
  return RequestError::maintenance();
}

std::string request_error_text(const RequestError& error) {
  if (error.kind == RequestError::Kind::Maintenance) return "servidor em manutenção";
  return error.text;
}

// Login and resend share this mapping and differ only in the status on success: 1 for a code sent,
// 4 for one sent again.
AuthNetworkResponse map_login_reply(RequestResult result) {
  if (!result) {
    // Has to come before `common_failure`, which would lose the maintenance status 6.
    if (result.error().kind == RequestError::Kind::Maintenance) return response::LoginResponse{{}, {}, false, 6, 255, {}};
    return common_failure(std::move(result.error()));
  }
  auto& reply = *result;
  if (std::holds_alternative<server::LoginCodeSent>(reply.message))
    return response::LoginResponse{std::move(reply.penalties), {}, true, 1, 255, {}};
  if (std::holds_alternative<server::LoginCodeResent>(reply.message))
    return response::LoginResponse{std::move(reply.penalties), {}, true, 4, 255, {}};
  const auto* failed = std::get_if<server::AuthFailed>(&reply.message);
  if (failed == nullptr) return unexpected_reply(reply.message);
  // Taken before the table lookup because a ban also carries the penalty rows and the "B" or "Bp"
  // code, which the table cannot express.
  if (const auto* banned = std::get_if<auth_error::Banned>(&failed->reason))
    return response::LoginResponse{std::move(reply.penalties), ban_status_code(*banned), false, 3, 5, {}};
  auto error = k_login_errors[failed->reason.index()];
  // Tests whether an entry is present, not its value: InvalidEmail maps to error 0, which is a
  // valid code and must not be mistaken for "give the text".
  if (!error) return reason_text(*failed);
  return response::LoginResponse{{}, {}, false, k_login_status[failed->reason.index()], *error, {}};
}

AuthNetworkResponse map_register_reply(RequestResult result) {
  if (!result) {
    if (result.error().kind == RequestError::Kind::Maintenance) return response::RegisterResponse{false, 3, 255, {}};
    return common_failure(std::move(result.error()));
  }
  const auto& message = result->message;
  if (std::holds_alternative<server::LoginCodeSent>(message) || std::holds_alternative<server::LoginCodeResent>(message))
    return response::RegisterResponse{true, 1, 255, {}};
  const auto* failed = std::get_if<server::AuthFailed>(&message);
  if (failed == nullptr) return unexpected_reply(message);
  // Has its own status, 2, so its table entry stays unread.
  if (is<auth_error::EmailAlreadyRegistered>(*failed)) return response::RegisterResponse{false, 2, 255, {}};
  auto error = k_register_errors[failed->reason.index()];
  if (!error) return reason_text(*failed);
  return response::RegisterResponse{false, 0, *error, {}};
}

// A record comes back for whatever the sign-in step itself can show: success, review, expired
// code, ban, coded refusals and maintenance. The error side holds responses to be passed on as
// they are, such as a lost connection or an unexpected reply.
Expected<SignInRecord, AuthNetworkResponse> map_code_reply(RequestResult result) {
  SignInRecord record;
  if (!result) {
    if (result.error().kind != RequestError::Kind::Maintenance) return unexpected(common_failure(std::move(result.error())));
    record.error_code = login_error::k_maintenance;
    return record;
  }
  auto& reply = *result;
  if (auto* ok = std::get_if<server::AuthOk>(&reply.message)) {
    record.penalties = std::move(reply.penalties);
    record.access_token = std::move(ok->access_token);
    // The tokens are moved out of the reply, so `ok` must not be read for them afterwards.
    record.nickname = ok->nickname;
    // A blocked computer gets no saved session.
    if (!reply.hardware_blocked) record.refresh_token = std::move(ok->refresh_token);
    record.status_code = std::string(role_code(ok->status));
    // Both ids come from the same public id, and both stay empty when it is too large for
    // `small_id`.
    record.player_id = small_id(ok->id_public);
    record.public_id = small_id(ok->id_public);
    record.ok = true;
    record.hardware_blocked = reply.hardware_blocked;
    return record;
  }
  const auto* failed = std::get_if<server::AuthFailed>(&reply.message);
  if (failed == nullptr) return unexpected(unexpected_reply(reply.message));
  // A sign-in under review counts as ok but brings no tokens. Code that reads the record must
  // therefore not conclude from `ok` that an access token is there.
  if (is<auth_error::AccountUnderReview>(*failed)) {
    record.ok = true;
    record.status_code = "A";
  } else if (is<auth_error::CodeExpired>(*failed)) {
    // Only the text is set here, not an error code; the three branches with special handling must
    // stay ahead of the table lookup.
    record.message = auth_error_text(failed->reason, failed->retry_after_s);
  } else if (const auto* banned = std::get_if<auth_error::Banned>(&failed->reason)) {
    record.penalties = std::move(reply.penalties);
    record.status_code = ban_status_code(*banned);
    record.error_code = login_error::k_banned;
  } else if (auto error = k_code_errors[failed->reason.index()]) {
    record.error_code = *error;
  } else {
    // Wrapped explicitly because the error side holds the whole response variant, not the bare
    // `NetworkError`.
    return unexpected(AuthNetworkResponse(reason_text(*failed)));
  }
  return record;
}

// The outcome is told by `status`: 1 signed in, 2 session not accepted, 3 banned, 5 under review,
// 6 maintenance. Review also sets `valid`, though it brings no tokens.
AuthNetworkResponse map_quick_access_reply(RequestResult result) {
  QuickAccessRecord record;
  if (!result) {
    if (result.error().kind != RequestError::Kind::Maintenance) return common_failure(std::move(result.error()));
    record.status = 6;
    return response::QuickAccessResult{std::move(record)};
  }
  auto& reply = *result;
  if (auto* ok = std::get_if<server::AuthOk>(&reply.message)) {
    record.penalties = std::move(reply.penalties);
    record.access_token = std::move(ok->access_token);
    record.refresh_token = std::move(ok->refresh_token);
    record.nickname = ok->nickname;
    record.status_code = std::string(role_code(ok->status));
    record.player_id = small_id(ok->id_public);
    record.public_id = small_id(ok->id_public);
    record.valid = true;
    record.status = 1;
    return response::QuickAccessResult{std::move(record)};
  }
  const auto* failed = std::get_if<server::AuthFailed>(&reply.message);
  if (failed == nullptr) return unexpected_reply(reply.message);
  if (const auto* banned = std::get_if<auth_error::Banned>(&failed->reason)) {
    record.penalties = std::move(reply.penalties);
    record.status_code = ban_status_code(*banned);
    record.status = 3;
    record.error_code = login_error::k_banned;
  } else if (is<auth_error::AccountUnderReview>(*failed)) {
    record.status_code = "A";
    record.valid = true;
    record.status = 5;
  } else if (k_quick_access_texts[failed->reason.index()]) {
    return reason_text(*failed);
  } else {
    record.status = 2;
  }
  return response::QuickAccessResult{std::move(record)};
}

AuthNetworkResponse map_password_reset_reply(RequestResult result, bool step) {
  if (!result) {
    if (result.error().kind == RequestError::Kind::Maintenance) return response::PasswordResetResult{{}, step, false, 12};
    return common_failure(std::move(result.error()));
  }
  const auto& message = result->message;
  bool code_sent = std::holds_alternative<server::LoginCodeSent>(message) || std::holds_alternative<server::LoginCodeResent>(message);
  // Each step accepts only its own success message. A code message during the second step, for
  // example, falls through and is reported as an unexpected reply.
  if ((!step && code_sent) || (step && std::holds_alternative<server::PasswordResetDone>(message)))
    return response::PasswordResetResult{{}, step, true, 255};
  const auto* failed = std::get_if<server::AuthFailed>(&message);
  if (failed == nullptr) return unexpected_reply(message);
  if (auto error = k_reset_errors[failed->reason.index()]) return response::PasswordResetResult{{}, step, false, *error};
  // The text travels inside the result rather than as a `NetworkError`, so the receiver still
  // learns which step failed.
  return response::PasswordResetResult{auth_error_text(failed->reason, failed->retry_after_s), step, false, 255};
}

}  // namespace orvix::launcher::net
