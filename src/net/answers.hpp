// The server's answers and the connection's failures as what the launcher shows: the payloads of
// `AuthNetworkResponse`, translated texts, `RequestError` values and penalty rows. Owns those
// mappings (pure apart from translation and logging); does not talk to the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/expected.hpp"
#include "orvix/protocol/server_messages.hpp"
#include "src/net/network_types.hpp"
#include "src/net/request_error.hpp"

namespace orvix::launcher::net {

/// The protocol version the hello announces.
inline constexpr std::uint16_t k_protocol_version = 9;

/// A successful request: the reply and the side messages that came before it.
struct RequestReply {
  protocol::ServerMessage message;
  /// Rows of the last `Penalties` message before the reply; empty when none came.
  std::vector<PenaltyRow> penalties;
  /// A `HardwareBlocked` message came before the reply.
  bool hardware_blocked = false;
};
using RequestResult = Expected<RequestReply, RequestError>;

/// A penalty's dates as "YYYY-MM-DD HH:MM" at UTC−3; negative times count as 0; no end gives
/// the translated "penalty-permanent". Also used for the penalties of a ban notice.
PenaltyRow format_penalty_dates(std::string category, std::optional<std::string> reason,
                                std::optional<std::string> evidence, std::int64_t created_unix_s,
                                std::optional<std::int64_t> until_unix_s);
/// The same for a penalty of the wire protocol (its unsigned times read as signed).
PenaltyRow format_penalty_dates(const protocol::Penalty& penalty);
/// One date text as the rows show it.
std::string penalty_date_text(std::int64_t unix_s);

/// The translated text of a refusal reason.
std::string auth_error_text(const protocol::AuthError& reason, std::uint32_t retry_after_s);
/// "B" for a ban with an end, "Bp" for a permanent one.
std::string ban_status_code(const protocol::auth_error::Banned& banned);
/// The account's role code: "N", "V", "C", "A", "M", "Zk".
std::string_view role_code(protocol::PlayerStatus status);
/// Logs ERROR "Vantorel: unexpected server message: {}" (log form) and gives "network-unexpected-response".
RequestError unexpected_reply_error(const protocol::ServerMessage& message);
/// A refused hello: outdated launcher (with its WARN line), full server, or maintenance.
RequestError rejection_error(const protocol::RejectReason& reason);
/// The error's text for a log line ("servidor em manutenção" for maintenance).
std::string request_error_text(const RequestError& error);

/// `Login` and `ResendLoginCode`.
AuthNetworkResponse map_login_reply(RequestResult result);
/// `Register`.
AuthNetworkResponse map_register_reply(RequestResult result);
/// The code and password steps' record; `RequestError` outcomes come back as responses.
Expected<SignInRecord, AuthNetworkResponse> map_code_reply(RequestResult result);
/// `QuickAccess`.
AuthNetworkResponse map_quick_access_reply(RequestResult result);
/// `RequestPasswordReset` (`step` false) and `ResetPassword` (`step` true).
AuthNetworkResponse map_password_reset_reply(RequestResult result, bool step);

}  // namespace orvix::launcher::net
