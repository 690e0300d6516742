// The request exchange against the fake game server: hello, keep-alives, side messages, frame
// reader cases, the reply deadline, the device report and the close.
#include "src/net/exchange.hpp"

#include <gtest/gtest.h>

#include "game_messages.hpp"
#include "run_awaitable.hpp"

namespace orvix::launcher::net {
namespace {

using testing::Bytes;
using testing::GameServer;
using testing::Script;
namespace step = testing::step;
namespace server = protocol::server;
namespace client = protocol::client;
using testing::accept_hello;
using testing::frame_header;
using testing::send;

// Encodes a message to its bare payload, without a frame header. The first test uses it both to
// measure an encoded size and to get bytes it can alter before sending.
Bytes payload_of(const protocol::ServerMessage& m) {
  auto p = protocol::encode_server_payload(m);
  return Bytes(p.begin(), p.end());
}

// Runs the whole exchange against the fake server on loopback and returns only when the result is
// there, so a test can pass callables that hold references to its own locals.
RequestResult request(const GameServer& server, protocol::ClientMessage message, DeviceReportSource report = {}) {
  return test::run_awaitable(send_request("127.0.0.1", server.port(), std::move(message), std::move(report)));
}

client::LoginWithPassword password_login() { return {"a@b.c", SecretString("pw")}; }

// The limits set by override_limits_for_testing outlive a single test, so they are put back to the
// defaults both before and after each one. Otherwise the 600 ms reply limit set further down would
// carry over into later tests.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { override_limits_for_testing(NetworkLimits{}); }
  void TearDown() override { override_limits_for_testing(NetworkLimits{}); }
};

TEST_F(ExchangeTest, FailuresOfTheExchange) {
  // A message of 65,536 bytes: a chunk whose data fills the frame exactly.
  server::LauncherBackgroundChunk chunk{{}, 1, 0, {}};
  // The encoded size may not grow byte for byte with the data, for instance if a length prefix
  // gets longer, so the size is corrected in rounds. With an overhead of h bytes the first round
  // asks for 65536 - h. If the payload then comes out k bytes too long, the next round takes k
  // off. The min keeps the unsigned subtraction from wrapping, and the assertion after the loop
  // catches a size that did not settle in 8 rounds.
  for (int round = 0; round < 8 && payload_of(chunk).size() != 65536; ++round) {
    std::size_t size = chunk.data.size() + 65536 - std::min<std::size_t>(payload_of(chunk).size(), 65536 + chunk.data.size());
    chunk.data.resize(size);
    // A varied pattern instead of zeros: index 1 gives 131, index 7 gives 918 % 251 = 165. The
    // remainder is at most 250, so the cast to a byte loses nothing.
    for (std::size_t i = 0; i < size; ++i) chunk.data[i] = static_cast<std::uint8_t>((i * 131 + i / 7) % 251);
  }
  Bytes exact = payload_of(chunk);
  ASSERT_EQ(exact.size(), 65536u);
  // A valid message with one byte behind it: decoding has to use up the whole payload, not just
  // find a message at its start.
  Bytes extra = payload_of(server::LoginCodeSent{});
  extra.push_back(0);
  struct Case {
    const char* name;
    Script script;
    std::string failure;  // empty: the reply arrives
  };
  // Raw steps put bytes on the wire as they are, which allows broken frames. The header is four
  // bytes, lowest first: {9, 0, 0, 0, 1} announces 9 payload bytes and delivers one, so the drop
  // falls inside the payload, while {5, 0} is half a header. The two give different texts: a cut
  // header counts as a closed connection, a cut payload as a truncated stream. The first Expect
  // after accept_hello takes the login; rows about the hello itself do without accept_hello.
  const Case cases[] = {
      {"frame of 65536 bytes", accept_hello({step::Expect{}, step::Send{exact}}), ""},
      {"frame of 0 bytes", accept_hello({step::Expect{}, step::Raw{frame_header(0)}}), "Invalid response from the server"},
      {"frame of 65537 bytes", accept_hello({step::Expect{}, step::Raw{frame_header(65537)}}), "Invalid response from the server"},
      {"extra byte after the message", accept_hello({step::Expect{}, step::Send{extra}}), "Invalid response from the server"},
      {"undecodable payload", accept_hello({step::Expect{}, step::Send{{0xff, 0xff, 0xff}}}), "Invalid response from the server"},
      {"closed while waiting", accept_hello({step::Expect{}, step::Close{}}), "The server closed the connection."},
      {"dropped in a header", accept_hello({step::Expect{}, step::Raw{{5, 0}}, step::Drop{}}), "The server closed the connection."},
      {"dropped in a payload", accept_hello({step::Expect{}, step::Raw{{9, 0, 0, 0, 1}}, step::Drop{}}), "Connection failed: stream truncated"},
      {"kicked for a duplicate login", accept_hello({step::Expect{}, send(server::Kicked{protocol::DisconnectReason::DuplicateLogin})}),
       "The server closed the connection."},
      {"kicked at shutdown", accept_hello({step::Expect{}, send(server::Kicked{protocol::DisconnectReason::ServerShutdown})}),
       "The server is restarting. Try again shortly."},
      {"kicked for rate", accept_hello({step::Expect{}, send(server::Kicked{protocol::DisconnectReason::RateLimited})}),
       "Too many attempts. Please wait before trying again."},
      {"hello answered by something else", {step::Expect{}, send(server::LoginCodeSent{})}, "Error: unexpected response from the server"},
      {"hello refused: full", {step::Expect{}, send(server::Rejected{protocol::reject_reason::ServerFull{}})},
       "The server is full. Please try again in a few minutes."},
      {"request refused: outdated", accept_hello({step::Expect{}, send(server::Rejected{protocol::reject_reason::VersionMismatch{10}})}),
       "The launcher is out of date. Update it to play Vantorel."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, so that connections()[0] below is this row's connection.
    GameServer server;
    server.add_script(c.script);
    auto result = request(server, password_login());
    if (c.failure.empty()) {
      EXPECT_TRUE(result) << result.error().text;
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), RequestError::failed(c.failure));
    }
    ASSERT_TRUE(server.wait_for_connections(1));
    // The last step tells who ended the connection. After Close or Drop the server has already
    // gone, so a close_notify from the client is asked for only in the other rows, failed requests
    // included.
    bool server_closed = std::holds_alternative<step::Close>(c.script.back()) || std::holds_alternative<step::Drop>(c.script.back());
    if (!server_closed) {
      EXPECT_TRUE(server.connections()[0].close_notify) << "closed in order whatever the result";
    }
  }
}

// Maintenance has an error value of its own, so it cannot go in the table above, which builds each
// expected error with RequestError::failed.
TEST_F(ExchangeTest, MaintenanceRefusalOfTheHello) {
  GameServer server;
  server.add_script({step::Expect{}, send(server::Rejected{protocol::reject_reason::Maintenance{}})});
  auto result = request(server, password_login());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RequestError::maintenance());
}

TEST_F(ExchangeTest, KeepAlivesAndSideMessages) {
  GameServer server;
  protocol::Penalty first{"first", std::nullopt, std::nullopt, 10800, std::nullopt};
  protocol::Penalty second{"second", "r", std::nullopt, 1700000000, 1700000000};
  // The Ping comes before the HelloAck, so the client must answer it in the middle of the hello:
  // the second Expect takes that PingReply and the third takes the login. Penalties,
  // HardwareBlocked and the Pongs must not be mistaken for the reply. LoginCodeSent is the reply,
  // and the AuthFailed behind it must not replace it.
  server.add_script({step::Expect{}, send(server::Ping{77, 1}), step::Expect{}, send(server::Pong{1}),
                     send(server::HelloAck{1, 30}), step::Expect{}, send(server::Penalties{{first}}),
                     send(server::Penalties{{second, second}}), send(server::HardwareBlocked{}), send(server::Pong{2}),
                     send(server::LoginCodeSent{}), send(server::AuthFailed{protocol::auth_error::Internal{}, 0})});
  auto result = request(server, password_login());
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_TRUE(std::holds_alternative<server::LoginCodeSent>(result->message));
  // The later Penalties message replaces the earlier one. Appending would give 3 entries, and
  // dropping duplicates would give 1.
  ASSERT_EQ(result->penalties.size(), 2u);
  EXPECT_EQ(result->penalties[0].category, "second");
  EXPECT_TRUE(result->hardware_blocked);
  ASSERT_TRUE(server.wait_for_connections(1));
  auto sent = testing::client_messages(server.connections()[0]);
  // Hello, ping reply and login: the two Pongs and the side messages draw no answer from the
  // client.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(std::get<client::Hello>(sent[0]).protocol_version, 9);
  EXPECT_EQ(std::get<client::Hello>(sent[0]).client, "orvix-launcher/0.1.11");
  // The reply carries the nonce of the Ping, 77, not its second field.
  EXPECT_EQ(std::get<client::PingReply>(sent[1]).nonce, 77u);
  EXPECT_TRUE(std::holds_alternative<client::LoginWithPassword>(sent[2]));
}

TEST_F(ExchangeTest, ServerThatOnlyPingsHitsTheReplyDeadline) {
  NetworkLimits limits;
  // The script sends 40 pings 50 ms apart, about 2 s of traffic against a limit of 600 ms. No gap
  // between pings comes near 600 ms, so the deadline has to count from a fixed start and must not
  // begin again with each message.
  limits.reply = std::chrono::milliseconds(600);
  override_limits_for_testing(limits);
  GameServer server;
  Script script = accept_hello({step::Expect{}});
  for (int i = 0; i < 40; ++i) {
    script.push_back(send(server::Ping{std::uint64_t(i), 0}));
    script.push_back(step::Pause{std::chrono::milliseconds(50)});
  }
  server.add_script(script);
  auto result = request(server, password_login());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RequestError::failed("Timed out waiting for the server's response"));
  ASSERT_TRUE(server.wait_for_connections(1));
  EXPECT_TRUE(server.connections()[0].close_notify);
}

TEST_F(ExchangeTest, DeviceReportGoesFirstOnlyForSessionRequests) {
  protocol::DeviceRecord record{};
  // A recognisable value, by which the report is identified on the server's side.
  record.locale = "xx-YY";
  struct Case {
    const char* name;
    protocol::ClientMessage request;
    // Whether the source hands over a record. The field after it says whether a DeviceReport must
    // go out, which also depends on the kind of request: the two password rows have a record ready
    // and still send none.
    bool collected;
    bool report;
  };
  const Case cases[] = {
      {"code, collected", client::VerifyLoginCode{"a@b.c", SecretString("123456"), true}, true, true},
      {"code, not collected", client::VerifyLoginCode{"a@b.c", SecretString("123456"), true}, false, false},
      {"registration code", client::VerifyRegistrationCode{"a@b.c", SecretString("1")}, true, true},
      {"refresh", client::RefreshSession{SecretString("t")}, true, true},
      {"complete registration", client::CompleteRegistration{SecretString("t"), SecretString("p"), false}, true, true},
      {"password", password_login(), true, false},
      {"password reset", client::RequestPasswordReset{"a@b.c"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameServer server;
    Script script = accept_hello({step::Expect{}});
    // The report is a message of its own, so the script has to take one more before it answers.
    if (c.report) script.push_back(step::Expect{});
    script.push_back(send(server::LoginCodeSent{}));
    server.add_script(script);
    auto result = request(server, c.request, [&]() -> std::optional<protocol::DeviceRecord> {
      if (!c.collected) return std::nullopt;
      return record;
    });
    ASSERT_TRUE(result) << result.error().text;
    ASSERT_TRUE(server.wait_for_connections(1));
    auto sent = testing::client_messages(server.connections()[0]);
    // With a report the order is hello, report, request; without one it is hello, request. In both
    // cases the request comes last, which the index comparison below checks by message type.
    ASSERT_EQ(sent.size(), c.report ? 3u : 2u);
    if (c.report) {
      EXPECT_EQ(std::get<client::DeviceReport>(sent[1]).device.locale, "xx-YY");
    }
    EXPECT_EQ(sent.back().index(), c.request.index());
  }
}

// The empty frame behind the reply is one the first test shows to be an invalid response. If the
// client read on after its reply, this request would fail instead of succeeding.
TEST_F(ExchangeTest, NothingIsReadAfterTheReply) {
  GameServer server;
  server.add_script(accept_hello({step::Expect{}, send(server::LoginCodeSent{}), step::Raw{frame_header(0)}}));
  auto result = request(server, password_login());
  ASSERT_TRUE(result);
  EXPECT_TRUE(std::holds_alternative<server::LoginCodeSent>(result->message));
}

}  // namespace
}  // namespace orvix::launcher::net
