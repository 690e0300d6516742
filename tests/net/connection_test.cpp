// The connection steps against the fake game server: addresses, TCP failures and time-outs
// (the name lookup's included), the certificate pin, the TLS version, server names, frames of
// raw bytes and the close.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ci_gate.hpp"
#include "game_messages.hpp"
#include "game_server.hpp"
#include "orvix/engine/log.hpp"
#include "run_awaitable.hpp"
#include "src/net/connection.hpp"

namespace orvix::launcher::net {
namespace {

using testing::Bytes;
using testing::frame_header;
using testing::GameServer;
using testing::Script;
namespace step = testing::step;
using test::run_awaitable;

// Drives the client's connection code over loopback sockets and checks the error kind, its text
// and the log lines. Tests that need only the outcome call connect(); those that exchange frames
// pass a body to with_connection(), which also closes in order. The far end is a scripted
// GameServer, or, where that cannot show the case, a listener with a full queue, a resolver that
// stays silent or an openssl process. Time limits are shared by the whole process, so a test
// shortens them before it connects and the fixture restores the defaults before and after each
// test.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { override_limits_for_testing(NetworkLimits{}); }
  void TearDown() override { override_limits_for_testing(NetworkLimits{}); }
};

// Connects and reports only the outcome: the connection is dropped inside the coroutine, while
// the runtime its socket and timers belong to still exists.
Expected<Ok, RequestError> connect(std::string host, std::uint16_t port,
                                   std::vector<std::string> pins = built_in_pins()) {
  // The values come in as parameters, not captures: parameters are moved into the coroutine's
  // frame and live as long as it does, while captures would stay behind in the lambda object.
  return run_awaitable([](std::string h, std::uint16_t p,
                          std::vector<std::string> ps) -> asio::awaitable<Expected<Ok, RequestError>> {
    auto connection = co_await connect_to_server(h, p, std::move(ps));
    if (!connection) co_return unexpected(connection.error());
    co_return Ok{};
  }(std::move(host), port, std::move(pins)));
}

// Connects, runs `body` on the connection and closes it in order.
template <class F>
auto with_connection(std::uint16_t port, F body) {
  using R = typename decltype(body(std::declval<ServerConnection&>()))::value_type;
  // R is what the body's awaitable yields, so the caller gets the body's own result type back.
  return run_awaitable([](std::uint16_t p, F f) -> asio::awaitable<R> {
    auto connection = co_await connect_to_server("127.0.0.1", p);
    // R has no general place for a connect error, so it is thrown. A test of failing connects uses
    // connect() instead.
    if (!connection) throw std::runtime_error("connect failed: " + connection.error().text);
    auto result = co_await f(**connection);
    // Runs after a failed body too, because failures come back as values; only an exception would
    // skip it. The result is held until the close is done.
    co_await close_connection(**connection);
    co_return result;
  }(port, std::move(body)));
}

// These addresses are refused before any lookup or connect, with kind Failed and without a log
// line.
TEST_F(ConnectionTest, AddressesThatNeverReachTheNetwork) {
  struct Case {
    std::string host;
    std::string text;
  };
  // Blanks at the ends are trimmed first: a host of blanks alone becomes empty and counts as not
  // configured, and " two words " is quoted as "two words" and refused for the blank inside it.
  const Case cases[] = {
      {"   ", "Vantorel server is not configured."},
      {"\t", "Vantorel server is not configured."},
      {" two words ", "Invalid server address: two words"},
      {"bad_host!", "Invalid server address: bad_host!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    orvix::log::Capture capture;
    auto result = connect(c.host, 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), RequestError::failed(c.text));
    EXPECT_TRUE(capture.lines().empty());
  }
}

TEST_F(ConnectionTest, RefusedTcpIsUnreachableWithOneErrorLine) {
  orvix::log::Capture capture;
  std::uint16_t port = testing::closed_port();
  auto result = connect("127.0.0.1", port);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, RequestError::Kind::Unreachable);
  EXPECT_EQ(result.error().text, "Connection failed: Connection refused");
  // Filtered by level and target, so lines of other components do not disturb the count.
  auto errors = capture.at(spdlog::level::err, k_vantorel_log_target);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, fmt::format("Vantorel: connection to 127.0.0.1:{} failed: Connection refused", port));
}

// A listener whose accept queue is full and never drained: the kernel drops every further SYN,
// so a connect to it stays pending.
class FullBacklogListener {
 public:
  // The port is left at 0, so the kernel picks a free one at bind. getsockname then writes it into
  // the same `address`, which the filler's connect needs; the order of these calls therefore
  // matters.
  FullBacklogListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("listener");
    port_ = ntohs(address.sin_port);
    // A backlog of 0 holds one connection; this blocking connect returns once it is queued.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("filler");
  }
  ~FullBacklogListener() {
    ::close(filler_);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  // Both sockets stay open for the life of the object and nothing calls accept, so the queue stays
  // full.
  int listener_ = -1;
  int filler_ = -1;
  std::uint16_t port_ = 0;
};

// A time-out gives the same error in the TCP and the TLS phase, and each phase has a limit of its
// own.
TEST_F(ConnectionTest, EachPhaseEndsWithTheConnectTimeOut) {
  struct Case {
    const char* name;
    bool tcp_phase;
  };
  const Case cases[] = {
      {"TCP: the listener's accept queue is full", true},
      {"TLS: the listener accepts and stays silent", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the phase under test is short: the other one's limit would not end it.
    NetworkLimits limits;
    (c.tcp_phase ? limits.connect : limits.handshake) = std::chrono::milliseconds(300);
    override_limits_for_testing(limits);
    // Only the listener that the case needs is made. It is held here, outside the branches, so
    // that it outlives the connect.
    std::optional<FullBacklogListener> full;
    std::optional<GameServer> silent;
    std::uint16_t port = 0;
    if (c.tcp_phase) {
      port = full.emplace().port();
    } else {
      port = silent.emplace(GameServer::Options{.mode = GameServer::Mode::SilentTcp}).port();
    }
    orvix::log::Capture capture;
    auto result = connect("127.0.0.1", port);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), RequestError::unreachable("Timed out connecting to the server"));
    // A time-out leaves no error line, unlike a refused connect, which logs exactly one.
    EXPECT_TRUE(capture.at(spdlog::level::err, k_vantorel_log_target).empty());
  }
}

// The name lookup of a forked child in a mount and network namespace of its own, whose
// resolv.conf names a loopback resolver that swallows every query: a UDP socket on port 53 that
// is never read. Gives the outcome's kind and text and whether a query reached the resolver;
// nothing when namespaces cannot be made here, and an empty text when no outcome came in 30 s.
std::optional<std::string> lookup_with_silent_resolver(const std::filesystem::path& folder) {
  const auto resolv = folder / "resolv.conf";
  const auto nsswitch = folder / "nsswitch.conf";
  // The longest the system resolver waits: 5 tries of 30 s, far beyond the 30 s this test waits
  // for the outcome, so an outcome at all shows that the lookup was abandoned at the limit.
  std::ofstream(resolv) << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
  // No name service of the host (a caching daemon, a resolver reached over a local socket).
  std::ofstream(nsswitch) << "hosts: files dns\n";
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // The work is done in a child because unshare changes the whole calling process, which would cut
  // the remaining tests off from the network.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    // The child's only way out. _exit skips the destructors and exit handlers copied from the test
    // process. Status 77 says that namespaces cannot be made; after a failed setup step its name
    // is sent, which the caller's comparison then rejects.
    auto say = [&](const std::string& text, int status) {
      (void)!::write(report[1], text.data(), text.size());
      ::_exit(status);
    };
    // The mount namespace allows a resolv.conf of its own, the network namespace a loopback on
    // which nothing else holds port 53.
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) say("", 77);
    // Private, so that the bind mounts below never reach the machine's own mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) say("mount private", 1);
    if (::mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
      say("bind resolv.conf", 1);
    if (::mount(nsswitch.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
      say("bind nsswitch.conf", 1);
    // Any socket will do here: it only gives the ioctl calls a descriptor to work on.
    int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    // Loopback is down in a new network namespace. The flags are read first so that setting IFF_UP
    // keeps the others.
    if (::ioctl(probe, SIOCGIFFLAGS, &lo) != 0) say("lo flags", 1);
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    if (::ioctl(probe, SIOCSIFFLAGS, &lo) != 0) say("lo up", 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Has to be bound, though it is not read: a query to a port without a socket would be refused
    // at once, and the lookup would fail early instead of waiting.
    int swallower = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (::bind(swallower, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) say("bind port 53", 1);
    NetworkLimits limits;
    // The connect limit has to cover the lookup as well. This changes the child's copy only.
    limits.connect = std::chrono::milliseconds(300);
    override_limits_for_testing(limits);
    auto result = connect("silent-resolver.invalid", 5100);
    // An unread query stays in the socket's buffer, so a poll with no wait tells whether the
    // lookup got as far as the resolver. Without this check, a lookup that ended for another
    // reason could pass.
    pollfd queued{swallower, POLLIN, 0};
    const bool asked = ::poll(&queued, 1, 0) == 1;
    if (result) say("connected", 0);
    say(fmt::format("{}|{}|{}",
                    result.error().kind == RequestError::Kind::Unreachable ? "unreachable" : "other",
                    result.error().text, asked ? "asked" : "not asked"),
        0);
  }
  ::close(report[1]);
  std::string seen;
  char buffer[512];
  // The parent has closed its own write end, so read gives 0 once the child has left. The loop
  // also ends when 30 s pass without data, which is how a hung lookup comes out as an empty text.
  for (pollfd p{report[0], POLLIN, 0}; ::poll(&p, 1, 30000) == 1;) {
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by the signal has no exit status, so a hung lookup is not mistaken for missing
  // rights.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  return seen;
}

TEST_F(ConnectionTest, SilentResolverEndsWithTheConnectTimeOut) {
  // The process id keeps test runs that go on at the same time out of each other's files.
  const auto folder =
      std::filesystem::temp_directory_path() / fmt::format("orvix-silent-resolver-{}", ::getpid());
  std::filesystem::create_directories(folder);
  const auto seen = lookup_with_silent_resolver(folder);
  // Removed before the result is looked at, so that a skip leaves no files behind.
  std::filesystem::remove_all(folder);
  if (!seen) ORVIX_SKIP_FOR_MISSING("no right to make mount and network namespaces here");
  EXPECT_EQ(*seen, "unreachable|Timed out connecting to the server|asked");
}

// Both servers accept TCP, so the failure is of kind Failed and not Unreachable, which is kept for
// servers that could not be reached.
TEST_F(ConnectionTest, RefusedHandshakesAreFinal) {
  struct Case {
    std::string name;
    GameServer::Mode mode;
    bool unpinned_certificate;
    bool expect_pin_warning;
  };
  const Case cases[] = {
      {"certificate other than the pinned one", GameServer::Mode::Tls13, true, true},
      {"TLS 1.2 only", GameServer::Mode::Tls12Only, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameServer::Options options{.mode = c.mode};
    // Otherwise the server keeps its default certificate, and the TLS version is the only reason
    // to refuse it.
    if (c.unpinned_certificate) options.certificate = testing::make_unpinned_certificate();
    GameServer server(options);
    orvix::log::Capture capture;
    auto result = connect("127.0.0.1", server.port());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, RequestError::Kind::Failed);
    // rfind from position 0 tests for a prefix. The rest of the text is left open here.
    EXPECT_EQ(result.error().text.rfind("Connection failed: ", 0), 0u) << result.error().text;
    auto warnings = capture.at(spdlog::level::warn, k_client_log_target);
    if (c.expect_pin_warning) {
      ASSERT_EQ(warnings.size(), 1u);
      // The warning gives the pin of the certificate that was presented, worked out here from the
      // same PEM text.
      EXPECT_EQ(warnings[0].message, "Server certificate not pinned: sha256=" + testing::certificate_pin(options.certificate->cert_pem));
    } else {
      // With TLS 1.2 the version is the cause, so no pin may be blamed.
      EXPECT_TRUE(warnings.empty());
    }
    auto errors = capture.at(spdlog::level::err, k_vantorel_log_target);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.rfind(fmt::format("Vantorel: TLS handshake with 127.0.0.1:{} failed: ", server.port()), 0), 0u);
  }
}

// A pin may be written in capitals and with blanks or a line break around it. It is brought to
// trimmed lower case, the form that certificate_pin gives.
TEST_F(ConnectionTest, PinIsNormalisedBeforeComparison) {
  std::string pin = testing::certificate_pin(testing::dev_game_server_certificate().cert_pem);
  std::string shouted = pin;
  // The cast matters: toupper is undefined for negative values, which a plain char can hold.
  for (auto& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(normalise_pin("  " + shouted + "\n"), pin);
  EXPECT_EQ(built_in_pins(), std::vector<std::string>{pin});
  GameServer server;
  // Here the list holds just the normalised pin, so the connect succeeds only if it matches the
  // server's certificate.
  EXPECT_TRUE(connect("127.0.0.1", server.port(), {normalise_pin(" " + shouted + " ")}));
}

// TLS allows host names but no IP literals in the server name extension, so the first connect
// sends none. The blanks around its address are trimmed.
TEST_F(ConnectionTest, ServerNameOnlyForDnsNamesAndNoResumption) {
  GameServer server;
  ASSERT_TRUE(connect("  127.0.0.1  ", server.port()));
  ASSERT_TRUE(connect("localhost", server.port()));
  // The server keeps its records on its own side, so wait until both connections are there before
  // reading them.
  ASSERT_TRUE(server.wait_for_connections(2));
  auto seen = server.connections();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].server_name, "");
  EXPECT_EQ(seen[1].server_name, "localhost");
  for (const auto& c : seen) {
    EXPECT_TRUE(c.handshake_done);
    // The second connect goes to the same server, yet has to make a full handshake.
    EXPECT_FALSE(c.resumed);
  }
}

// Checks the limits of the frame length and where a broken connection is noticed. step::Send adds
// the header itself; step::Raw sends the bytes as they are, which allows headers that are wrong or
// cut short.
TEST_F(ConnectionTest, FramesOfRawBytes) {
  struct Case {
    std::string name;
    Script script;
    // Expected payload size of the frame read, or the failure text.
    std::size_t size;
    std::string failure;
  };
  // 65536 is the largest payload accepted. One more is refused from the header alone, so that case
  // sends no payload.
  Bytes full(65536, 7);
  Bytes too_long = frame_header(65537);
  // The header is a four-byte length, lowest byte first: {10, 0, 0, 0} announces 10 bytes, of
  // which 3 arrive before the drop, and that is a truncated stream. {1, 0} is only half a header,
  // and a drop there reads like a server that closed.
  const Case cases[] = {
      {"exactly 65536 bytes", {step::Send{full}}, 65536, ""},
      {"length 0", {step::Raw{frame_header(0)}}, 0, "Invalid response from the server"},
      {"length 65537", {step::Raw{too_long}}, 0, "Invalid response from the server"},
      {"closed with nothing sent", {step::Close{}}, 0, "The server closed the connection."},
      {"dropped in the header", {step::Raw{{1, 0}}, step::Drop{}}, 0, "The server closed the connection."},
      {"dropped in the payload", {step::Raw{{10, 0, 0, 0, 1, 2, 3}}, step::Drop{}}, 0, "Connection failed: stream truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameServer server;
    server.add_script(c.script);
    auto result = with_connection(server.port(), [](ServerConnection& connection) { return read_frame_bytes(connection); });
    // An empty failure text marks the case that must succeed.
    if (c.failure.empty()) {
      ASSERT_TRUE(result) << result.error().text;
      EXPECT_EQ(result->size(), c.size);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), RequestError::failed(c.failure));
    }
  }
}

TEST_F(ConnectionTest, WrittenFrameAndOrderlyClose) {
  GameServer server;
  // The single Expect step makes the server take in one frame, which it records without the
  // header.
  server.add_script({step::Expect{}});
  Bytes payload{1, 2, 3, 250};
  // Capturing `payload` by reference works because it lives until with_connection has returned.
  auto result = with_connection(server.port(), [&](ServerConnection& connection) {
    return write_frame_bytes(connection, payload);
  });
  ASSERT_TRUE(result);
  ASSERT_TRUE(server.wait_for_connections(1));
  auto seen = server.connections();
  ASSERT_EQ(seen[0].frames.size(), 1u);
  EXPECT_EQ(seen[0].frames[0], payload);
  // The close_notify comes from the close_connection call in with_connection, after the write.
  EXPECT_TRUE(seen[0].close_notify);
}

// `openssl s_server`, a TLS implementation we did not write, serving one connection.
class OpensslServer {
 public:
  // Writes the certificate and key to files, starts the process with pipes as its input and
  // output, and returns once it listens, so a test can connect straight away. It serves one
  // connection (-naccept 1), so each case needs an object of its own.
  OpensslServer(const testing::ServerCertificate& certificate, const char* version_flag) {
    folder_ = std::filesystem::temp_directory_path() / fmt::format("orvix-s_server-{}", ::getpid());
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "cert.pem") << certificate.cert_pem;
    std::ofstream(folder_ / "key.pem") << certificate.key_pem;
    // A port on which nothing listens, so that s_server can take it.
    port_ = testing::closed_port();
    int out[2];
    // With O_CLOEXEC the child gets only the ends duplicated onto 0 and 1, as a duplicate does not
    // carry the flag. Otherwise it would also hold the write end of its own input.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // An input that stays open: s_server ends a connection when its input ends.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // Kept open and not written to until the destructor, which is what keeps the child's input
    // from ending.
    in_ = in[1];
    // These strings need names: argv points into their buffers, which must last until the spawn
    // call has returned.
    std::string accept = fmt::format("127.0.0.1:{}", port_);
    std::string cert = (folder_ / "cert.pem").string();
    std::string key = (folder_ / "key.pem").string();
    std::vector<char*> argv = {const_cast<char*>("openssl"), const_cast<char*>("s_server"), const_cast<char*>("-accept"),
                               accept.data(), const_cast<char*>("-cert"), cert.data(), const_cast<char*>("-key"),
                               key.data(), const_cast<char*>("-naccept"), const_cast<char*>("1"),
                               const_cast<char*>(version_flag), nullptr};
    if (posix_spawnp(&pid_, "openssl", &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    out_ = out[0];
    // Waits (at most 10 s) for the line that says it listens.
    std::string seen;
    // The word can be split between two reads, so the search covers everything received so far.
    while (seen.find("ACCEPT") == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      char buffer[256];
      ssize_t n = ::poll(&p, 1, 10000) > 0 ? ::read(out_, buffer, sizeof buffer) : 0;
      if (n <= 0) {
        this->~OpensslServer();
        throw std::runtime_error("s_server did not start: " + seen);
      }
      seen.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Waits for the process to end before its files are removed, and leaves no zombie behind.
  ~OpensslServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
    ::close(in_);
    std::filesystem::remove_all(folder_);
  }
  std::uint16_t port() const { return port_; }

 private:
  std::filesystem::path folder_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
};

// Repeats the pin and version checks against an independent implementation, so a mistake shared by
// the client and the fake server would show. Only the pinned certificate together with TLS 1.3 may
// connect.
TEST_F(ConnectionTest, PinCheckAgainstOpensslServer) {
  struct Case {
    const char* name;
    bool pinned_certificate;
    const char* version_flag;
    bool connects;
  };
  const Case cases[] = {
      {"pinned certificate, TLS 1.3", true, "-tls1_3", true},
      {"other certificate, TLS 1.3", false, "-tls1_3", false},
      {"pinned certificate, TLS 1.2 only", true, "-tls1_2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpensslServer server(c.pinned_certificate ? testing::dev_game_server_certificate() : testing::make_unpinned_certificate(),
                         c.version_flag);
    auto result = connect("127.0.0.1", server.port());
    EXPECT_EQ(result.has_value(), c.connects);
    if (!result) {
      // Guards against a refusal for the wrong reason: if nothing listened, the kind would be
      // Unreachable.
      EXPECT_EQ(result.error().kind, RequestError::Kind::Failed) << result.error().text;
    }
  }
}

}  // namespace
}  // namespace orvix::launcher::net
