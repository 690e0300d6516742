// The connection task: order of commands, retries while the server is unreachable, commands
// that supersede or cancel the pending one, and shutdown with a request in progress.
#include "src/net/network_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "game_messages.hpp"
#include "orvix/engine/log.hpp"
#include "src/net/connection_task.hpp"

namespace orvix::launcher::net {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until `ready` holds; the worker runs on its own thread.
template <class F>
bool eventually(F ready, std::chrono::milliseconds limit = 20s) {
  // The condition is tried at least once, and the limit is looked at only after it has failed.
  // ready runs again every 2 ms on the calling thread, so it may have side effects, such as the
  // draining the tests below do in it.
  auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Takes whatever has arrived so far, without waiting, and may return nothing. The responses are
// moved out of the channel, so a caller that polls has to collect them across calls.
std::vector<AuthNetworkResponse> drain(NetworkClient& client) {
  std::vector<AuthNetworkResponse> out;
  std::lock_guard lock(client.responses->mutex);
  while (auto r = client.responses->receiver.try_receive()) out.push_back(std::move(*r));
  return out;
}

// A runner that answers from a script: per email, how many attempts are unreachable.
struct FakeServer {
  // Guards the two members below: the runner uses them on the client's worker thread while the
  // test reads the runs. The tests fill unreachable_attempts before they start the client.
  std::mutex mutex;
  std::vector<std::string> ran;
  std::map<std::string, int> unreachable_attempts;

  // The runner keeps a pointer to this object, so the FakeServer must outlive the client. The
  // tests declare it first, which destroys it last.
  CommandRunner runner() {
    return [this](NetworkCommand command, FlowContext&) -> asio::awaitable<std::optional<AuthNetworkResponse>> {
      std::string name = "other";
      if (auto* login = std::get_if<command::Login>(&command)) name = login->email;
      if (std::holds_alternative<command::Disconnect>(command)) name = "disconnect";
      // Held until the coroutine ends. There is no co_await after this point, so it is not
      // suspended with the mutex locked.
      std::lock_guard lock(mutex);
      ran.push_back(name);
      // No value means the command has no response to deliver.
      if (name == "disconnect") co_return std::nullopt;
      // Counts down on each run. With 2 set, the runs see 2, 1 and 0: two are unreachable and the
      // third gets an answer. A name without an entry starts at 0 and is answered at once.
      if (unreachable_attempts[name]-- > 0) co_return response::Retrying{name};
      // In this fake the NetworkError is the final answer, which the client must pass on without a
      // retry; only Retrying asks for another attempt.
      co_return response::NetworkError{name};
    };
  }
  // Returns a copy made under the lock, since the worker may add to the list at any moment.
  std::vector<std::string> runs() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

command::Login login_command(std::string email, std::uint16_t port = 1) { return {std::move(email), SecretString("pw"), "127.0.0.1", port}; }

// Turns responses into short strings that can be compared as a list. Other kinds of response are
// left out, so the result can be shorter than the input.
std::vector<std::string> texts(const std::vector<AuthNetworkResponse>& responses) {
  std::vector<std::string> out;
  for (const auto& r : responses) {
    if (auto* e = std::get_if<response::NetworkError>(&r)) out.push_back("error " + e->text);
    if (auto* e = std::get_if<response::Retrying>(&r)) out.push_back("retrying " + e->text);
  }
  return out;
}

class NetworkClientTest : public ::testing::Test {
 protected:
  void SetUp() override { override_limits_for_testing(NetworkLimits{}); }
  void TearDown() override { override_limits_for_testing(NetworkLimits{}); }
};

TEST_F(NetworkClientTest, CommandsRunInOrderAndOutcomesArriveInOrder) {
  FakeServer fake;
  auto client = start_network_client(fake.runner());
  ASSERT_TRUE(client);
  for (const char* email : {"a", "b", "c"}) ASSERT_TRUE(client->commands.send(login_command(email)));
  ASSERT_TRUE(client->commands.send(command::Disconnect{}));
  ASSERT_TRUE(client->commands.send(login_command("d")));
  std::vector<AuthNetworkResponse> got;
  // Five commands give four responses, because the Disconnect yields none. It still shows up in
  // the list of runs, as no request was waiting for a retry when it came.
  ASSERT_TRUE(eventually([&] {
    for (auto& r : drain(*client)) got.push_back(std::move(r));
    return got.size() >= 4;
  }));
  EXPECT_EQ(texts(got), (std::vector<std::string>{"error a", "error b", "error c", "error d"}));
  EXPECT_EQ(fake.runs(), (std::vector<std::string>{"a", "b", "c", "disconnect", "d"}));
}

TEST_F(NetworkClientTest, UnreachableCommandIsRetriedUntilItGetsAnAnswer) {
  NetworkLimits limits;
  limits.retry = 100ms;
  override_limits_for_testing(limits);
  FakeServer fake;
  fake.unreachable_attempts["a"] = 2;
  orvix::log::Capture capture;
  auto client = start_network_client(fake.runner());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->commands.send(login_command("a")));
  std::vector<AuthNetworkResponse> got;
  ASSERT_TRUE(eventually([&] {
    for (auto& r : drain(*client)) got.push_back(std::move(r));
    return got.size() >= 3;
  }));
  EXPECT_EQ(texts(got), (std::vector<std::string>{"retrying a", "retrying a", "error a"}));
  // The flag is up only while a request waits for its next attempt, so it must be down once the
  // answer is there.
  EXPECT_FALSE(client->retrying->load());
  EXPECT_EQ(capture.find("Vantorel: retrying the pending request").size(), 2u);
}

TEST_F(NetworkClientTest, NewCommandSupersedesAndDisconnectCancelsTheRetryWait) {
  NetworkLimits limits;
  // Longer than the 20 s that eventually waits, so no retry timer can fire in time: whatever moves
  // on in this test does so because of a new command.
  limits.retry = 60s;
  override_limits_for_testing(limits);
  FakeServer fake;
  fake.unreachable_attempts["a"] = 100;
  fake.unreachable_attempts["b"] = 100;
  auto client = start_network_client(fake.runner());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->commands.send(login_command("a")));
  // Makes sure that "a" is already waiting for its retry when "b" is sent, otherwise the two could
  // simply run one after the other.
  ASSERT_TRUE(eventually([&] { return client->retrying->load(); }));
  ASSERT_TRUE(client->commands.send(login_command("b")));
  // Both conditions are needed: the flag could still be up from "a", and the count alone would not
  // show that "b" has reached its own wait.
  ASSERT_TRUE(eventually([&] { return fake.runs().size() == 2 && client->retrying->load(); }));
  ASSERT_TRUE(client->commands.send(command::Disconnect{}));
  // The Disconnect drops the pending "b" without a response, so the flag going down is the sign
  // that it was handled.
  ASSERT_TRUE(eventually([&] { return !client->retrying->load(); }));
  ASSERT_TRUE(client->commands.send(login_command("c")));
  std::vector<AuthNetworkResponse> got;
  ASSERT_TRUE(eventually([&] {
    for (auto& r : drain(*client)) got.push_back(std::move(r));
    return got.size() >= 3;
  }));
  EXPECT_EQ(texts(got), (std::vector<std::string>{"retrying a", "retrying b", "error c"}));
  EXPECT_EQ(fake.runs(), (std::vector<std::string>{"a", "b", "c"})) << "the Disconnect itself is never run";
}

TEST_F(NetworkClientTest, ServerThatAppearsLaterAnswersTheRetriedLogin) {
  NetworkLimits limits;
  limits.retry = 200ms;
  override_limits_for_testing(limits);
  // Nothing listens on this port yet, so the first attempt fails to connect. The server started
  // further down takes the same port, where the pending login finds it on a later try.
  std::uint16_t port = testing::closed_port();
  auto client = start_network_client();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->commands.send(login_command("a@b.c", port)));
  std::vector<AuthNetworkResponse> got;
  ASSERT_TRUE(eventually([&] {
    for (auto& r : drain(*client)) got.push_back(std::move(r));
    return !got.empty();
  }));
  ASSERT_TRUE(std::holds_alternative<response::Retrying>(got[0]));
  testing::GameServer server({.port = port});
  server.add_script(testing::answer_request(protocol::server::LoginCodeSent{}));
  ASSERT_TRUE(eventually([&] {
    for (auto& r : drain(*client)) got.push_back(std::move(r));
    // got is not empty here, as the first wait ended only once it held something, so back() is
    // valid. Further Retrying responses may come before the answer.
    return std::holds_alternative<response::LoginResponse>(got.back());
  }));
  EXPECT_EQ(std::get<response::LoginResponse>(got.back()).status, 1);
}

TEST_F(NetworkClientTest, DroppingTheClientAbandonsARequestInProgress) {
  // Atomic because the worker sets it while the test thread polls it.
  std::atomic<bool> started{false};
  auto client = start_network_client([&](NetworkCommand, FlowContext&) -> asio::awaitable<std::optional<AuthNetworkResponse>> {
    started = true;
    // The wait lasts an hour, so the test can finish in time only if dropping the client abandons
    // the coroutine instead of waiting for it.
    asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await forever.async_wait(asio::use_awaitable);
    co_return std::nullopt;
  });
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->commands.send(login_command("a")));
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  // A copy of the sender is kept because the next line destroys the client, and the test has to
  // try a send after that.
  CommandSender sender = client->commands;
  client = unexpected(std::string("dropped"));
  EXPECT_FALSE(sender.send(login_command("b"))) << "the command comes back once the task has ended";
}

TEST_F(NetworkClientTest, NoSecretOfAFullSignInReachesTheLog) {
  testing::Account account{"player@example.com", "Pass-w0rd-secret", "731946", "refresh-0123456789abcdef", "Nick"};
  // Every sign-in rotates the refresh token: name the ones the server will hand out.
  const std::string from_code = account.refresh_token + "-1";
  // The server numbers its tokens in the order of sign-ins: the login code gets "-1" and the quick
  // access "-2". Commands run in order, so the test can name both tokens before they exist and
  // queue the commands that use them.
  const std::string from_quick_access = account.refresh_token + "-2";
  testing::AccountsOptions options;
  // The counter sits behind a shared_ptr so that copies of this callable go on with the same
  // count.
  options.make_token = [n = std::make_shared<int>(0), account] { return account.refresh_token + "-" + std::to_string(++*n); };
  testing::GameServer server;
  server.set_responder(testing::accounts_responder(std::make_shared<testing::AccountsState>(
      std::vector<testing::Account>{account}, std::move(options))));
  // At trace level even the most detailed lines are captured and searched for secrets. The level
  // is set back once the commands are done.
  orvix::log::set_level(spdlog::level::trace);
  orvix::log::Capture capture;
  auto client = start_network_client();
  ASSERT_TRUE(client);
  auto [done, waiter] = make_done_signal();
  ASSERT_TRUE(client->commands.send(command::Login{account.email, SecretString(account.password), "127.0.0.1", server.port()}));
  ASSERT_TRUE(client->commands.send(command::Login{account.email, SecretString("wrong-" + account.password), "127.0.0.1", server.port()}));
  ASSERT_TRUE(client->commands.send(command::VerifyLoginCode{account.email, SecretString(account.code), true}));
  ASSERT_TRUE(client->commands.send(command::QuickAccess{SecretString(from_code), "127.0.0.1", server.port()}));
  ASSERT_TRUE(client->commands.send(command::Logout{done, SecretString(from_quick_access), "127.0.0.1", server.port()}));
  std::vector<AuthNetworkResponse> got;
  // Four responses for five commands: the Logout reports through its done signal instead, which is
  // waited for separately before the log is examined.
  ASSERT_TRUE(eventually([&] {
    for (auto& r : drain(*client)) got.push_back(std::move(r));
    return got.size() >= 4;
  }));
  ASSERT_TRUE(waiter.wait_for(20s));
  orvix::log::set_level(spdlog::level::info);
  EXPECT_TRUE(std::get<response::LoginResponse>(got[0]).ok);
  EXPECT_EQ(std::get<response::LoginResponse>(got[1]).error_code, 13);
  const auto& record = std::get<response::LoginCodeResult>(got[2]).record;
  ASSERT_TRUE(record.refresh_token);
  EXPECT_EQ(*record.refresh_token, SecretString(from_code));
  EXPECT_TRUE(std::get<response::QuickAccessResult>(got[3]).record.valid);
  // Shows that the capture did record the session down to the logout, so that finding no secret
  // below is not due to an empty log.
  EXPECT_FALSE(capture.find("session ended on the server").empty());
  std::string all = capture.text();
  for (const std::string& secret : {account.password, account.code, account.refresh_token, from_code, from_quick_access,
                                     "access-" + from_code, "access-" + from_quick_access})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace orvix::launcher::net
