/*
 * Runs one request and its reply over a connection of its own. send_request connects, lets
 * converse do the hello, the optional device report and the request under a single reply limit,
 * and then closes. Both exchange_hello and converse read through read_frame, so neither has to
 * handle pings, pongs or kicks. Failures come back as RequestError values, and a conversation's
 * state lives in its coroutine frames.
 */
#include "src/net/exchange.hpp"

#include "orvix/protocol/message_codec.hpp"
#include "src/shell/config.hpp"
#include "src/session/device_info_store.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::net {

namespace {

namespace server = protocol::server;
namespace client = protocol::client;

// A reason without a case of its own gets the general server-closed text, so a kick still ends in
// a readable message.
std::string kicked_text(protocol::DisconnectReason reason) {
  switch (reason) {
    case protocol::DisconnectReason::Timeout:
      return locale::translate("network-kicked-timeout");
    case protocol::DisconnectReason::RateLimited:
      return locale::translate("network-kicked-rate-limited");
    case protocol::DisconnectReason::ServerShutdown:
      return locale::translate("network-kicked-shutdown");
    case protocol::DisconnectReason::Banned:
      return locale::translate("network-kicked-banned");
    default:
      return locale::translate("network-server-closed");
  }
}

// Decides by the request's type alone. A request type missing from this list is sent without a
// device report.
bool report_goes_first(const protocol::ClientMessage& request) {
  return std::holds_alternative<client::VerifyLoginCode>(request) ||
         std::holds_alternative<client::VerifyRegistrationCode>(request) ||
         std::holds_alternative<client::RefreshSession>(request) ||
         std::holds_alternative<client::CompleteRegistration>(request);
}

// Steps from the hello to the reply; the caller bounds them with the reply limit.
asio::awaitable<RequestResult> converse(ServerConnection& connection, const protocol::ClientMessage& request,
                                        const DeviceReportSource& device_report) {
  // Nothing else is written until the hello is acknowledged; if it fails, the request is never
  // sent.
  if (auto hello = co_await exchange_hello(connection); !hello) co_return unexpected(std::move(hello.error()));
  // Calling an empty std::function throws, so the source itself is tested before it is used.
  if (report_goes_first(request) && device_report) {
    // A source with no record is not a failure: the request simply goes out without a report.
    if (auto record = device_report()) {
      // Named before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
      protocol::ClientMessage report = client::DeviceReport{std::move(*record)};
      // No answer is awaited here; whatever the server sends after the hello is first read by the
      // loop below.
      auto sent = co_await write_frame(connection, report);
      if (!sent) co_return unexpected(std::move(sent.error()));
    }
  }
  if (auto sent = co_await write_frame(connection, request); !sent) co_return unexpected(std::move(sent.error()));
  std::vector<PenaltyRow> penalties;
  bool hardware_blocked = false;
  // Side messages update the two locals and the loop reads on; the first other message ends it.
  // Penalties, then HardwareBlocked, then the answer gives one RequestReply carrying all three.
  for (;;) {
    auto message = co_await read_frame(connection);
    if (!message) co_return unexpected(std::move(message.error()));
    if (auto* list = std::get_if<server::Penalties>(&*message)) {
      // A later list replaces the earlier one: two rows followed by a list of one leave one row.
      penalties.clear();
      for (const auto& p : list->penalties) penalties.push_back(format_penalty_dates(p));
      continue;
    }
    if (std::holds_alternative<server::HardwareBlocked>(*message)) {
      hardware_blocked = true;
      continue;
    }
    // A rejection returns only its reason; penalties and the hardware flag gathered so far are
    // dropped.
    if (const auto* rejected = std::get_if<server::Rejected>(&*message)) co_return unexpected(rejection_error(rejected->reason));
    co_return RequestReply{std::move(*message), std::move(penalties), hardware_blocked};
  }
}

}  // namespace

asio::awaitable<Expected<Ok, RequestError>> write_frame(ServerConnection& connection,
                                                        const protocol::ClientMessage& message) {
  protocol::Bytes encoded = protocol::encode_client_payload(message);
  // The encoding carries credentials: copy it into a buffer that is wiped, and wipe this one.
  SecretBytes payload(encoded.begin(), encoded.end());
  // Must follow the copy above. Unlike a plain memset on a dying buffer, sodium_memzero is not
  // optimised away.
  sodium_memzero(encoded.data(), encoded.size());
  // Awaited here rather than passed on, so that payload stays alive in this frame until the write
  // has finished.
  co_return co_await write_frame_bytes(connection, payload);
}

asio::awaitable<Expected<protocol::ServerMessage, RequestError>> read_frame(ServerConnection& connection) {
  // There is no time limit in this loop: a stream of pings keeps it reading until the limit set by
  // the caller.
  for (;;) {
    auto payload = co_await read_frame_bytes(connection);
    if (!payload) co_return unexpected(std::move(payload.error()));
    auto message = protocol::decode_server_payload({payload->data(), payload->size()});
    if (!message) co_return unexpected(RequestError::failed(locale::translate("network-invalid-response")));
    if (const auto* ping = std::get_if<server::Ping>(&*message)) {
      // The reply repeats the ping's nonce and goes out before the next read. Pings are therefore
      // answered only while a caller is waiting in this function.
      protocol::ClientMessage reply = client::PingReply{ping->nonce};
      auto answered = co_await write_frame(connection, reply);
      if (!answered) co_return unexpected(std::move(answered.error()));
      continue;
    }
    if (std::holds_alternative<server::Pong>(*message)) continue;
    if (const auto* kicked = std::get_if<server::Kicked>(&*message))
      co_return unexpected(RequestError::failed(kicked_text(kicked->reason)));
    co_return std::move(*message);
  }
}

std::string client_name() {
  return std::string(k_client_product) + "/" + std::string(shell::k_launcher_version);
}

asio::awaitable<Expected<Ok, RequestError>> exchange_hello(ServerConnection& connection) {
  protocol::ClientMessage hello = client::Hello{k_protocol_version, client_name()};
  auto sent = co_await write_frame(connection, hello);
  if (!sent) co_return unexpected(std::move(sent.error()));
  auto answer = co_await read_frame(connection);
  if (!answer) co_return unexpected(std::move(answer.error()));
  if (std::holds_alternative<server::HelloAck>(*answer)) co_return Ok{};
  if (const auto* rejected = std::get_if<server::Rejected>(&*answer)) co_return unexpected(rejection_error(rejected->reason));
  // Side messages that converse accepts are errors at this point: Penalties arriving before
  // HelloAck fails the hello.
  co_return unexpected(unexpected_reply_error(*answer));
}

std::optional<protocol::DeviceRecord> stored_device_report() {
  // The language is read at the time of the call, which in converse comes after the hello.
  auto fingerprint = session::device_report_for_send(locale::code(locale::active_language()));
  if (!fingerprint) return std::nullopt;
  return session::to_device_record(*fingerprint);
}

// The parameters are taken by value because a coroutine outlives the call that made it. converse
// only borrows them, which holds because it is awaited inside this frame.
asio::awaitable<RequestResult> send_request(std::string host, std::uint16_t port, protocol::ClientMessage request,
                                            DeviceReportSource device_report) {
  auto connection = co_await connect_to_server(host, port);
  if (!connection) co_return unexpected(std::move(connection.error()));
  // The limit covers the hello, report, request and reply together, but not the connecting above.
  // An empty outer result means that time ran out; the inner one is the conversation's own
  // outcome.
  auto result = co_await within(network_limits().reply, converse(**connection, request, device_report));
  // Closing before the result is examined gives replies, rejections and timeouts the same orderly
  // end.
  co_await close_connection(**connection);
  if (!result) co_return unexpected(RequestError::failed(locale::translate("network-response-timeout")));
  co_return std::move(*result);
}

}  // namespace orvix::launcher::net
