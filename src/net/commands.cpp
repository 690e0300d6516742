/*
 * Turns one queued command into one conversation with the game server and its answer into a
 * response for the caller. Commands that start a sign-in flow carry their own host and port and
 * store them in the shared flow context; the follow-up steps carry none and read the server from
 * there, so a start must have run before them. Each reply goes through a mapping that fits the
 * command. Logout stands apart: it holds a longer conversation under one time limit, and its
 * result goes to the log and a completion signal instead of a response.
 */
#include "src/net/commands.hpp"

#include "orvix/engine/log.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::net {

namespace {

namespace server = protocol::server;
namespace client = protocol::client;

// A command that goes to the server of the current sign-in flow.
asio::awaitable<std::optional<RequestResult>> to_flow(const FlowContext& flow, protocol::ClientMessage message) {
  // An empty result means only that no flow has begun. A request that was tried and failed comes
  // back as a filled optional holding the error, so callers can tell the two apart.
  if (!flow) co_return std::nullopt;
  co_return co_await send_request(flow->host, flow->port, std::move(message));
}

AuthNetworkResponse not_connected() {
  return response::NetworkError{locale::translate("network-not-connected")};
}

// The refresh and sign-out steps; the caller bounds them with the logout limit.
asio::awaitable<Expected<Ok, RequestError>> logout_steps(ServerConnection& connection, const SecretString& token) {
  // The hello exchange comes before the first request; if it fails, the refresh token is not sent.
  if (auto hello = co_await exchange_hello(connection); !hello) co_return unexpected(std::move(hello.error()));
  // Messages are named before each co_await: GCC 12 destroys temporaries of a co_await
  // expression twice.
  protocol::ClientMessage refresh = client::RefreshSession{token};
  if (auto sent = co_await write_frame(connection, refresh); !sent)
    co_return unexpected(std::move(sent.error()));
  // Waits for the answer to the refresh. Penalties may arrive ahead of it and are skipped; AuthOk
  // leaves the loop with its content unused, because the session is resumed here only to be signed
  // out.
  for (;;) {
    auto message = co_await read_frame(connection);
    if (!message) co_return unexpected(std::move(message.error()));
    if (std::holds_alternative<server::Penalties>(*message)) continue;
    if (const auto* rejected = std::get_if<server::Rejected>(&*message)) co_return unexpected(rejection_error(rejected->reason));
    if (const auto* failed = std::get_if<server::AuthFailed>(&*message)) {
      // Only a session the server no longer knows has ended; any other refusal left it alive.
      if (std::holds_alternative<protocol::auth_error::SessionExpired>(failed->reason) ||
          std::holds_alternative<protocol::auth_error::InvalidCredentials>(failed->reason))
        co_return Ok{};
      co_return unexpected(RequestError::failed(auth_error_text(failed->reason, failed->retry_after_s)));
    }
    if (std::holds_alternative<server::AuthOk>(*message)) break;
    co_return unexpected(unexpected_reply_error(*message));
  }
  protocol::ClientMessage sign_out = client::SignOut{};
  if (auto sent = co_await write_frame(connection, sign_out); !sent) co_return unexpected(std::move(sent.error()));
  // The server ends the conversation by closing; whatever it says before that is dropped.
  for (;;) {
    auto message = co_await read_frame(connection);
    // Any read error counts as the end, not just an orderly close, since SignOut has already been
    // written by then.
    if (!message) co_return Ok{};
  }
}

}  // namespace

asio::awaitable<void> run_logout(command::Logout logout) {
  auto log = orvix::log::get(k_vantorel_log_target);
  Expected<Ok, RequestError> outcome = Ok{};
  auto connection = co_await connect_to_server(logout.host, logout.port);
  if (!connection) {
    outcome = unexpected(std::move(connection.error()));
  } else {
    // Two layers of result: an empty optional means the limit passed, a filled one holds the
    // outcome of the steps. The limit also covers the wait for the server to close, so a server
    // that stays open after SignOut is reported as a timeout. The steps borrow the connection and
    // the token, which is sound because within returns only after the cancelled steps have
    // finished.
    auto steps = co_await within(network_limits().logout, logout_steps(**connection, logout.refresh_token));
    if (!steps) {
      outcome = unexpected(RequestError::failed(locale::translate("network-logout-timeout")));
    } else {
      outcome = std::move(*steps);
    }
    // Runs after success, failure and timeout alike; only a failed connect has nothing to close.
    co_await close_connection(**connection);
  }
  if (outcome) {
    log->info("Vantorel: session ended on the server");
  } else {
    log->warn("Vantorel: logout failed: {}", request_error_text(outcome.error()));
  }
  // Signalled last, so whoever waits on it resumes after the close and the log line.
  logout.done.signal();
}

asio::awaitable<std::optional<AuthNetworkResponse>> run_command(NetworkCommand command, FlowContext& flow) {
  if (std::holds_alternative<command::Disconnect>(command)) co_return std::nullopt;
  if (auto* logout = std::get_if<command::Logout>(&command)) {
    co_await run_logout(std::move(*logout));
    co_return std::nullopt;
  }
  if (auto* c = std::get_if<command::Login>(&command)) {
    // Stored before the request is sent, so the flow points at this server even if the request
    // fails. A later ResendLoginCode or VerifyLoginCode then goes to the same host and port.
    flow = FlowServer{c->host, c->port};
    protocol::ClientMessage message = client::LoginWithPassword{std::move(c->email), std::move(c->password)};
    auto result = co_await send_request(c->host, c->port, std::move(message));
    co_return map_login_reply(std::move(result));
  }
  if (auto* c = std::get_if<command::Register>(&command)) {
    flow = FlowServer{c->host, c->port};
    protocol::ClientMessage message = client::RequestRegistrationCode{std::move(c->email)};
    auto result = co_await send_request(c->host, c->port, std::move(message));
    co_return map_register_reply(std::move(result));
  }
  if (auto* c = std::get_if<command::RequestPasswordReset>(&command)) {
    flow = FlowServer{c->host, c->port};
    protocol::ClientMessage message = client::RequestPasswordReset{std::move(c->email)};
    auto result = co_await send_request(c->host, c->port, std::move(message));
    // The flag tells the shared mapping which reset step was answered: false for the code request
    // here, true for setting the new password in ResetPassword.
    co_return map_password_reset_reply(std::move(result), false);
  }
  // Uses the command's own server and leaves the flow as it was, so follow-up steps still go to
  // the server of the last flow start.
  if (auto* c = std::get_if<command::QuickAccess>(&command)) {
    protocol::ClientMessage message = client::RefreshSession{std::move(c->refresh_token)};
    auto result = co_await send_request(c->host, c->port, std::move(message));
    co_return map_quick_access_reply(std::move(result));
  }
  if (auto* c = std::get_if<command::ResendLoginCode>(&command)) {
    protocol::ClientMessage message = client::ResendLoginCode{std::move(c->email)};
    auto result = co_await to_flow(flow, std::move(message));
    if (!result) co_return not_connected();
    co_return map_login_reply(std::move(*result));
  }
  if (auto* c = std::get_if<command::ResetPassword>(&command)) {
    protocol::ClientMessage message = client::CompletePasswordReset{std::move(c->email), std::move(c->code), std::move(c->new_password)};
    auto result = co_await to_flow(flow, std::move(message));
    if (!result) co_return not_connected();
    co_return map_password_reset_reply(std::move(*result), true);
  }
  if (auto* c = std::get_if<command::VerifyLoginCode>(&command)) {
    protocol::ClientMessage message = client::VerifyLoginCode{std::move(c->email), std::move(c->code), c->keep_session};
    auto result = co_await to_flow(flow, std::move(message));
    if (!result) co_return not_connected();
    auto record = map_code_reply(std::move(*result));
    // The error side of the mapping is already a finished response and is passed on unchanged.
    if (!record) co_return std::move(record.error());
    co_return response::LoginCodeResult{std::move(*record)};
  }
  if (auto* c = std::get_if<command::VerifyRegistrationCode>(&command)) {
    protocol::ClientMessage message = client::VerifyRegistrationCode{std::move(c->email), std::move(c->code)};
    auto result = co_await to_flow(flow, std::move(message));
    if (!result) co_return not_connected();
    // Looks at the reply before map_code_reply takes it by move. A verified code yields a ticket,
    // which CreatePassword later sends back with the password; any other reply, and a failed
    // request, falls through to the mapping.
    if (*result) {
      if (auto* verified = std::get_if<server::RegistrationCodeVerified>(&(*result)->message))
        co_return response::RegistrationCodeVerified{std::move(verified->ticket)};
    }
    auto record = map_code_reply(std::move(*result));
    if (!record) co_return std::move(record.error());
    co_return response::RegistrationResult{std::move(*record)};
  }
  // The last alternative is taken without a test: std::get throws std::bad_variant_access for any
  // other type, so a new command needs its own branch above this line.
  auto& c = std::get<command::CreatePassword>(command);
  protocol::ClientMessage message = client::CompleteRegistration{std::move(c.ticket), std::move(c.password), c.keep_session};
  auto result = co_await to_flow(flow, std::move(message));
  if (!result) co_return not_connected();
  auto record = map_code_reply(std::move(*result));
  if (!record) co_return std::move(record.error());
  co_return response::RegistrationResult{std::move(*record)};
}

}  // namespace orvix::launcher::net
