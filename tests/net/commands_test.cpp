// Command execution against the fake game server: the flow context, the message each command
// sends, and the logout conversation with its outcomes.
#include "src/net/commands.hpp"

#include <gtest/gtest.h>

#include "game_messages.hpp"
#include "orvix/engine/log.hpp"
#include "run_awaitable.hpp"

namespace orvix::launcher::net {
namespace {

using testing::GameServer;
using testing::Script;
namespace step = testing::step;
namespace server = protocol::server;
namespace client = protocol::client;
using testing::accept_hello;
using testing::send;

// The tests hand a command to this helper, which drives run_command to its end and gives back the
// one response, or nothing for a command that has none. The flow context goes in by reference, so
// the server address that one command stores is there for the next, and the order of the runs
// within a test matters. Logout gives no response, so its test goes through logout(), which
// gathers the log, the sent messages and the done signal instead. The fixture puts the default
// limits back around each test.
std::optional<AuthNetworkResponse> run(NetworkCommand command, FlowContext& flow) {
  return test::run_awaitable(run_command(std::move(command), flow));
}

// The limits are shared state that outlives a test. Resetting them on both sides keeps the short
// logout limit of LogoutVariants out of its neighbours, even when an ASSERT ends a test early.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { override_limits_for_testing(NetworkLimits{}); }
  void TearDown() override { override_limits_for_testing(NetworkLimits{}); }
};

TEST_F(CommandsTest, FlowContextIsSetByTheFirstStepsOnly) {
  FlowContext flow;
  // The flow context is still empty and this command carries no address, so there is no server to
  // turn to.
  auto early = run(command::VerifyLoginCode{"a@b.c", SecretString("123456"), false}, flow);
  ASSERT_TRUE(early);
  EXPECT_EQ(std::get<response::NetworkError>(*early).text, "Not connected");

  GameServer login_server;
  GameServer other;
  // Scripts are used up one per connection, in order: this one answers Login, the next one answers
  // VerifyLoginCode.
  login_server.add_script(testing::answer_request(server::LoginCodeSent{}));
  login_server.add_script(testing::answer_request(server::AuthFailed{protocol::auth_error::InvalidCredentials{}, 0}));
  other.add_script(testing::answer_request(server::AuthFailed{protocol::auth_error::SessionExpired{}, 0}));
  auto login = run(command::Login{"a@b.c", SecretString("pw"), "127.0.0.1", login_server.port()}, flow);
  EXPECT_TRUE(std::get<response::LoginResponse>(*login).ok);
  // Goes to a second server on purpose: with a port of its own, any change it made to the flow
  // context would show below.
  auto quick = run(command::QuickAccess{SecretString("tok"), "127.0.0.1", other.port()}, flow);
  EXPECT_EQ(std::get<response::QuickAccessResult>(*quick).record.status, 2);
  ASSERT_TRUE(flow);
  EXPECT_EQ(flow->port, login_server.port());
  // The address comes from the flow context alone. Reaching the second script of login_server
  // proves that QuickAccess left it in place.
  auto code = run(command::VerifyLoginCode{"a@b.c", SecretString("123456"), true}, flow);
  EXPECT_EQ(std::get<response::LoginCodeResult>(*code).record.error_code, 3);
  ASSERT_TRUE(login_server.wait_for_connections(2));
  auto sent = testing::client_messages(login_server.connections()[1]);
  // The command's own message is the last one, after the message that opens the connection.
  const auto& verify = std::get<client::VerifyLoginCode>(sent.back());
  EXPECT_EQ(verify.code, SecretString("123456"));
  EXPECT_TRUE(verify.keep_session);

  // An unreachable Login has already replaced the flow context.
  std::uint16_t closed = testing::closed_port();
  auto unreachable = run(command::Login{"a@b.c", SecretString("pw"), "127.0.0.1", closed}, flow);
  EXPECT_TRUE(std::holds_alternative<response::Retrying>(*unreachable));
  EXPECT_EQ(flow->port, closed);

  // Disconnect gives no response and leaves the stored address as it was.
  EXPECT_FALSE(run(command::Disconnect{}, flow));
  EXPECT_EQ(flow->port, closed);
}

// Register stores the address and VerifyRegistrationCode, which has none of its own, uses it for a
// second connection. The ticket of the server's reply must come through unchanged.
TEST_F(CommandsTest, RegistrationCodeGivesItsTicket) {
  GameServer server;
  server.add_script(testing::answer_request(server::LoginCodeSent{}));
  server.add_script(testing::answer_request(server::RegistrationCodeVerified{SecretString("ticket-1"), 600}));
  FlowContext flow;
  auto registered = run(command::Register{"a@b.c", "127.0.0.1", server.port()}, flow);
  EXPECT_EQ(std::get<response::RegisterResponse>(*registered).status, 1);
  auto verified = run(command::VerifyRegistrationCode{"a@b.c", SecretString("42")}, flow);
  EXPECT_EQ(std::get<response::RegistrationCodeVerified>(*verified).ticket, SecretString("ticket-1"));
}

// All that can be observed of a logout, as the command itself returns no response.
struct LogoutOutcome {
  std::vector<orvix::log::Line> lines;
  std::vector<protocol::ClientMessage> sent;
  bool done = false;
};

// Runs one logout from an empty flow context. A null server means that nothing listens on the
// port, and `sent` then stays empty.
LogoutOutcome logout(GameServer* server, std::uint16_t port) {
  // Must exist before the command runs, or its lines would be missed.
  orvix::log::Capture capture;
  auto [done, waiter] = make_done_signal();
  FlowContext flow;
  EXPECT_FALSE(run(command::Logout{done, SecretString("refresh-secret"), "127.0.0.1", port}, flow));
  LogoutOutcome out;
  // A wait of zero only looks: the signal has to be set by the time the command has finished.
  out.done = waiter.wait_for(std::chrono::milliseconds(0));
  out.lines = capture.lines();
  if (server) {
    EXPECT_TRUE(server->wait_for_connections(1));
    out.sent = testing::client_messages(server->connections()[0]);
  }
  return out;
}

TEST_F(CommandsTest, LogoutVariants) {
  NetworkLimits limits;
  // Bounds the last case, where the server stays open after the sign-out.
  limits.logout = std::chrono::milliseconds(500);
  override_limits_for_testing(limits);
  server::AuthOk ok{1, "n", protocol::PlayerStatus::Normal, SecretString("a"), SecretString("r"), 0};
  struct Case {
    const char* name;
    Script script;
    // Whether SignOut is the last message sent. It follows an accepted refresh only, since a
    // refused one leaves no session to sign out of.
    bool sign_out;
    spdlog::level::level_enum level;
    std::string line;
  };
  // An expired session or invalid credentials count as a logout that succeeded, logged at info;
  // other refusals are warnings. The first case also puts Penalties before AuthOk and Pong before
  // the close, so the client has to read past messages it is not waiting for.
  const Case cases[] = {
      {"refresh accepted, server closes after the sign-out",
       accept_hello({step::Expect{}, send(server::Penalties{}), send(ok), step::Expect{}, send(server::Pong{1}), step::Close{}}), true,
       spdlog::level::info, "Vantorel: session ended on the server"},
      {"session already expired", accept_hello({step::Expect{}, send(server::AuthFailed{protocol::auth_error::SessionExpired{}, 0})}),
       false, spdlog::level::info, "Vantorel: session ended on the server"},
      {"credentials no longer valid",
       accept_hello({step::Expect{}, send(server::AuthFailed{protocol::auth_error::InvalidCredentials{}, 0})}), false,
       spdlog::level::info, "Vantorel: session ended on the server"},
      {"refused for another reason", accept_hello({step::Expect{}, send(server::AuthFailed{protocol::auth_error::Internal{}, 0})}),
       false, spdlog::level::warn, "Vantorel: logout failed: Couldn't sign in. Please try again."},
      {"maintenance", {step::Expect{}, send(server::Rejected{protocol::reject_reason::Maintenance{}})}, false, spdlog::level::warn,
       "Vantorel: logout failed: servidor em manutenção"},
      {"server never closes after the sign-out", accept_hello({step::Expect{}, send(ok), step::Expect{}}), true,
       spdlog::level::warn, "Vantorel: logout failed: Timed out waiting for the sign-out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameServer server;
    server.add_script(c.script);
    auto out = logout(&server, server.port());
    EXPECT_TRUE(out.done);
    ASSERT_FALSE(out.sent.empty());
    // Under maintenance the opening message is already rejected, so only one message exists and
    // there is no refresh to check.
    if (out.sent.size() >= 2) {
      EXPECT_EQ(std::get<client::RefreshSession>(out.sent[1]).refresh_token, SecretString("refresh-secret"));
    }
    bool signed_out = std::holds_alternative<client::SignOut>(out.sent.back());
    EXPECT_EQ(signed_out, c.sign_out);
    bool found = false;
    // Looks for the line among all those captured, as other lines may surround it.
    for (const auto& line : out.lines) found |= line.level == c.level && line.message == c.line;
    EXPECT_TRUE(found) << c.line;
  }
  // With no server at all the done signal must still be set, or whoever waits for it would be held
  // up.
  auto unreachable = logout(nullptr, testing::closed_port());
  EXPECT_TRUE(unreachable.done);
  bool warned = false;
  for (const auto& line : unreachable.lines)
    warned |= line.level == spdlog::level::warn && line.message == "Vantorel: logout failed: Connection failed: Connection refused";
  EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace orvix::launcher::net
