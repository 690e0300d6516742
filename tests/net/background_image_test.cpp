// The background image: chunked download with resume, digest checks, chunk checks and the
// worker's messages and cache file, against the fake game server.
#include "src/net/background_image.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "game_messages.hpp"
#include "orvix/engine/log.hpp"
#include "orvix/protocol/log_form.hpp"
#include "src/net/request_error.hpp"

namespace orvix::launcher::net {
namespace {

using testing::Bytes;
using testing::GameServer;
namespace step = testing::step;
namespace server = protocol::server;
namespace client = protocol::client;

// The bytes depend on the position, so a chunk stored at the wrong place changes the result. The i
// / 251 part breaks the 256-byte rhythm that i * 7 alone would have: byte 0 is 0, but byte 256 is
// 1793 & 0xff = 1.
Bytes image_of(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xff);
  return out;
}

// Other client messages on the connection are left out, so sizes and indexes here count image
// requests alone, in the order they were sent.
std::vector<client::LauncherBackgroundRequest> requests_of(const testing::RecordedConnection& connection) {
  std::vector<client::LauncherBackgroundRequest> out;
  for (const auto& m : testing::client_messages(connection))
    if (auto* r = std::get_if<client::LauncherBackgroundRequest>(&m)) out.push_back(*r);
  return out;
}

// Gives each test its own folder, named after the process and the test so that parallel runs don't
// share a cache. The folder is cleared before use too, in case an earlier process with the same id
// left one behind. The network limits are reset on both sides because a test may override them,
// and the override outlives the test body.
class BackgroundImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    override_limits_for_testing(NetworkLimits{});
    folder_ = std::filesystem::temp_directory_path() / ("orvix-bg-" + std::to_string(::getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    override_limits_for_testing(NetworkLimits{});
    std::filesystem::remove_all(folder_);
  }
  // The path is fixed to the "vantorel" game, and run_worker() uses it even when it is given
  // another game name.
  std::filesystem::path cache() const { return background_cache_file(folder_, "vantorel"); }

  // The worker runs on the calling thread and has returned before the channel is read, so the list
  // is complete and in sending order, and no waiting is needed. Without a target the worker has
  // just the cache to work from.
  std::vector<BackgroundImageMessage> run_worker(std::optional<BackgroundServer> target, std::string game = "vantorel") {
    auto channel = std::make_shared<BackgroundImageChannel>();
    background_image_worker({channel, cache(), std::move(game), std::move(target), true});
    std::vector<BackgroundImageMessage> out;
    while (auto m = channel->try_receive()) out.push_back(std::move(*m));
    return out;
  }
  std::filesystem::path folder_;
};

// Puts the messages into one string so that a single comparison covers their kind, number and
// order. Each part ends in a space, which the expected texts need too: a cached image that was
// confirmed reads "image(5000) checked ". No messages give an empty string.
std::string describe(const std::vector<BackgroundImageMessage>& messages) {
  std::string out;
  for (const auto& m : messages) {
    if (auto* i = std::get_if<background_message::Image>(&m)) out += "image(" + std::to_string(i->bytes.size()) + ") ";
    if (std::holds_alternative<background_message::Checked>(m)) out += "checked ";
    if (auto* n = std::get_if<background_message::NotChecked>(&m)) out += "not-checked(" + n->text + ") ";
  }
  return out;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the bytes are on file
  // before the caller starts the worker.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(BackgroundImageTest, FreshDownloadIsCachedThroughTheTemporaryFile) {
  // A chunk holds at most 49152 bytes, so 100000 bytes need three of them: two full ones reach
  // only 98304.
  Bytes image = image_of(100000);
  GameServer server;
  server.set_responder(testing::background_responder({image}));
  auto messages = run_worker(BackgroundServer{"127.0.0.1", server.port()});
  EXPECT_EQ(describe(messages), "image(100000) checked ");
  EXPECT_EQ(std::get<background_message::Image>(messages[0]).bytes, image);
  ASSERT_TRUE(server.wait_for_connections(1));
  auto requests = requests_of(server.connections()[0]);
  ASSERT_EQ(requests.size(), 1u) << "three chunks answer one request";
  // With nothing cached there is no digest to offer, and the download starts at the first byte.
  EXPECT_FALSE(requests[0].sha256.has_value());
  EXPECT_EQ(requests[0].offset, 0u);
  std::ifstream in(cache(), std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), image);
  // The temporary file must be gone once the image stands under its final name.
  EXPECT_FALSE(std::filesystem::exists(cache().parent_path() / "img.part"));
}

// A cached image is shown whatever the server says; what differs is the message after it.
// "checked" means the server confirmed the image, and the other rows show a server without an
// image, no server to ask, and a game that the server doesn't serve.
TEST_F(BackgroundImageTest, WorkerOutcomes) {
  Bytes image = image_of(5000);
  struct Case {
    const char* name;
    bool cached;
    bool server_has_image;
    bool ask;
    std::string game;
    std::string expected;
  };
  const Case cases[] = {
      {"cache current", true, true, true, "vantorel", "image(5000) checked "},
      {"server without an image", true, false, true, "vantorel", "image(5000) not-checked(vantorel server has no background image) "},
      {"no server target", true, true, false, "vantorel", "image(5000) "},
      {"other game", false, true, true, "other", "not-checked(other: no server serves the background (127.0.0.1:PORT)) "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cache is cleared for each row, or the image of an earlier row would turn up in the
    // "other game" row. write_file() creates the folders again.
    std::filesystem::remove_all(folder_);
    if (c.cached) write_file(cache(), image);
    // The write time shows whether the worker rewrote the file. Comparing the bytes would miss
    // that, as the same image would be written again.
    auto before = c.cached ? std::filesystem::last_write_time(cache()) : std::filesystem::file_time_type{};
    GameServer server;
    server.set_responder(testing::background_responder({c.server_has_image ? image : Bytes{}}));
    std::optional<BackgroundServer> target;
    if (c.ask) target = BackgroundServer{"127.0.0.1", server.port()};
    std::string expected = c.expected;
    // The server's port is known only at run time, so the expected text carries a placeholder for
    // it.
    if (auto at = expected.find("PORT"); at != std::string::npos) expected.replace(at, 4, std::to_string(server.port()));
    EXPECT_EQ(describe(run_worker(target, c.game)), expected);
    if (c.cached) {
      EXPECT_EQ(std::filesystem::last_write_time(cache()), before);
    }
    // With no target, or a game without a server, the worker must decide without connecting, even
    // though a server is listening.
    if (!c.ask || c.game != "vantorel") {
      EXPECT_TRUE(server.connections().empty());
    }
  }
}

// The worker runs without a server here, so whatever it sends comes from the cache file, and an
// empty string means the file was turned down. The limit of 8388608 bytes is inclusive; one byte
// more is refused.
TEST_F(BackgroundImageTest, OnlyARegularFileUpToTheImageLimitIsACachedImage) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
    std::string expected;
  };
  const Case cases[] = {
      {"exactly the largest image", [](const std::filesystem::path& p) { write_file(p, Bytes(8388608, 5)); },
       "image(8388608) "},
      {"one byte more", [](const std::filesystem::path& p) { write_file(p, Bytes(8388609, 5)); }, ""},
      {"a named pipe (no hang)",
       [](const std::filesystem::path& p) {
         // Opening a pipe for reading normally blocks until someone opens it for writing, and
         // nobody does here. A worker that opened it like a plain file would hang the test.
         std::filesystem::create_directories(p.parent_path());
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       ""},
      {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }, ""},
      {"a link to an image elsewhere",
       [](const std::filesystem::path& p) {
         // The file behind the link is of an acceptable size, so the link itself is the reason for
         // the refusal.
         write_file(p.parent_path() / "elsewhere.img", Bytes(1000, 5));
         std::filesystem::create_symlink(p.parent_path() / "elsewhere.img", p);
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    c.plant(cache());
    EXPECT_EQ(describe(run_worker(std::nullopt)), c.expected);
  }
}

// What stands at the cache's temporary name is replaced by a file of its own: neither a planted
// link nor a second name of a file elsewhere gets the image written through it.
TEST_F(BackgroundImageTest, WhatStandsAtTheTemporaryFileIsReplacedNotWrittenThrough) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& target, const std::filesystem::path& part)> plant;
  };
  const Case cases[] = {
      {"a link", [](const auto& target, const auto& part) { std::filesystem::create_symlink(target, part); }},
      {"a second name",
       [](const auto& target, const auto& part) { std::filesystem::create_hard_link(target, part); }},
  };
  const Bytes image = image_of(1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    // A file of the user's elsewhere, which the cache's temporary file leads to.
    const auto target = folder_ / "notes.txt";
    // Four known bytes, read back after the download: any write through the link or the second
    // name would change them.
    write_file(target, {'k', 'e', 'e', 'p'});
    std::filesystem::create_directories(cache().parent_path());
    c.plant(target, cache().parent_path() / "img.part");
    GameServer server;
    server.set_responder(testing::background_responder({image}));
    orvix::log::Capture capture;
    EXPECT_EQ(describe(run_worker(BackgroundServer{"127.0.0.1", server.port()})), "image(1000) checked ");
    // The cache has to be written despite the planted entry; leaving notes.txt alone by giving up
    // on the cache is not enough.
    EXPECT_TRUE(capture.find("Failed to cache vantorel background: ").empty());
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    // symlink_status() looks at the entry itself. With status() a link moved into the cache's
    // place would pass as the regular file it points to.
    EXPECT_EQ(std::filesystem::symlink_status(cache()).type(), std::filesystem::file_type::regular);
    std::ifstream cached(cache(), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(cached), {}), image);
    // Also checked without following links, so that a link left at the temporary name counts as
    // present even if its target were gone.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(cache().parent_path() / "img.part")));
  }
}

TEST_F(BackgroundImageTest, ResumesOnTheSecondConnectionAfterADrop) {
  Bytes image = image_of(300000);
  GameServer server;
  // The server drops the connection after 196608 bytes, which is four full chunks of 49152.
  server.set_responder(testing::background_responder({image, 196608}));
  // The interruption is logged at debug level, so the level is raised for the download. It goes
  // back to info before the first assertion, because a failed ASSERT leaves the test at once and
  // would keep debug on for later tests.
  orvix::log::set_level(spdlog::level::debug);
  orvix::log::Capture capture;
  auto result = download_background_blocking("127.0.0.1", server.port(), std::nullopt);
  orvix::log::set_level(spdlog::level::info);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(std::get<background::Image>(*result).bytes, image);
  EXPECT_EQ(capture.at(spdlog::level::debug, k_vantorel_log_target).size(), 1u);
  ASSERT_TRUE(server.wait_for_connections(2));
  auto second = requests_of(server.connections()[1]);
  ASSERT_FALSE(second.empty());
  // The caller gave no digest, so this one was learned from the chunks of the first connection. It
  // ties the offset to the same image: the second request asks for byte 196608 onwards of exactly
  // that digest.
  EXPECT_EQ(second[0].sha256, testing::sha256_of(image));
  EXPECT_EQ(second[0].offset, 196608u);
}

TEST_F(BackgroundImageTest, DigestMismatchStartsAgainFromTheOfferedDigest) {
  Bytes image = image_of(60000);
  // Any value that differs from the digest of the image will do; it lets the second request show
  // which digest it carries.
  std::array<std::uint8_t, 32> offered{};
  offered[0] = 1;
  GameServer server;
  server.set_responder(testing::background_responder({image, std::nullopt, 4, true}));
  orvix::log::set_level(spdlog::level::debug);
  orvix::log::Capture capture;
  auto result = download_background_blocking("127.0.0.1", server.port(), offered);
  orvix::log::set_level(spdlog::level::info);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(capture.find("Vantorel: background download interrupted: background SHA-256 mismatch").size(), 1u);
  ASSERT_TRUE(server.wait_for_connections(2));
  auto second = requests_of(server.connections()[1]);
  // After a mismatch the received bytes are worthless, so nothing is resumed: the digest from the
  // chunks is dropped, the caller's is offered again and the offset returns to 0. Compare the
  // dropped connection above, where both are kept.
  EXPECT_EQ(second[0].sha256, offered);
  EXPECT_EQ(second[0].offset, 0u);
}

TEST_F(BackgroundImageTest, ChunkChecks) {
  std::array<std::uint8_t, 32> a{};
  std::array<std::uint8_t, 32> b{};
  b[0] = 9;
  // The digest, total and offset are free to contradict the data, which is what the rows below
  // rely on.
  auto chunk = [](std::array<std::uint8_t, 32> sha, std::uint32_t total, std::uint32_t offset, std::size_t size) {
    return testing::send(server::LauncherBackgroundChunk{sha, total, offset, Bytes(size, 1)});
  };
  // Each request answered with one byte of a 100-byte image: one chunk expected per request.
  auto one_byte_per_request = [&](std::array<std::uint8_t, 32> sha, std::uint32_t requests) {
    testing::Script script;
    for (std::uint32_t i = 0; i < requests; ++i) {
      script.push_back(step::Expect{});
      script.push_back(chunk(sha, 100, i, 1));
    }
    return script;
  };
  struct Case {
    const char* name;
    testing::Script script;
    std::string failure;
    // The requests each connection must have seen, where the row is about their number.
    std::optional<std::size_t> requests = std::nullopt;
  };
  // The first three rows break limits that a chunk must meet by itself: a total from 1 to 8388608
  // and at most 49152 bytes of data. The next three depend on what came before. A new digest means
  // a new image, so offset 0 is expected, not 10. The overrun starts at the right offset, 90, but
  // 90 + 20 is 110 of 100 bytes; it is reported as out of order too, hence the equal numbers in
  // its text.
  const Case cases[] = {
      {"total 0", testing::accept_hello({step::Expect{}, chunk(a, 0, 0, 10)}), "invalid chunk (10 of 0 bytes)"},
      {"total above 8 MiB", testing::accept_hello({step::Expect{}, chunk(a, 8388609, 0, 10)}), "invalid chunk (10 of 8388609 bytes)"},
      {"data above 48 KiB", testing::accept_hello({step::Expect{}, chunk(a, 100000, 0, 49153)}), "invalid chunk (49153 of 100000 bytes)"},
      {"empty data", testing::accept_hello({step::Expect{}, chunk(a, 100, 0, 10), step::Expect{}, chunk(a, 100, 10, 0)}),
       "out-of-order chunk (offset 10, expected 10)"},
      {"digest changes mid-image", testing::accept_hello({step::Expect{}, chunk(a, 100, 0, 10), step::Expect{}, chunk(b, 100, 10, 10)}),
       "out-of-order chunk (offset 10, expected 0)"},
      {"overruns the total", testing::accept_hello({step::Expect{}, chunk(a, 100, 0, 90), step::Expect{}, chunk(a, 100, 90, 20)}),
       "out-of-order chunk (offset 90, expected 90)"},
      {"unexpected message", testing::accept_hello({step::Expect{}, testing::send(server::LoginCodeSent{})}),
       "resposta inesperada: " + protocol::fmt_server_message(server::LoginCodeSent{})},
      {"47 requests without the whole image", testing::accept_hello(one_byte_per_request(a, 47)),
       "too many requests for a single image", 47},
      {"hello refused for maintenance", {step::Expect{}, testing::send(server::Rejected{protocol::reject_reason::Maintenance{}})},
       "servidor em manutenção"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameServer server;
    // The script is queued twice because a failed download may connect a second time; that attempt
    // then meets the same fault and the reported error is the same.
    server.add_script(c.script);
    server.add_script(c.script);
    auto result = download_background_blocking("127.0.0.1", server.port(), std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.failure);
    if (c.requests) {
      ASSERT_TRUE(server.wait_for_connections(2));
      // The count starts anew with each connection: both see 47 requests, and the second one takes
      // the chunks from offset 0 again.
      for (const auto& connection : server.connections())
        EXPECT_EQ(requests_of(connection).size(), *c.requests);
    }
  }
}

// The largest image there may be, in chunks small enough that it takes every request one
// connection allows: four chunks of 44522 bytes for each of the first 46 requests, and four of
// 49140 bytes, the last of the image, for the 47th.
TEST_F(BackgroundImageTest, TheLargestImageArrivesWholeInTheLastRequestAllowed) {
  const Bytes image = image_of(8388608);
  const auto digest = testing::sha256_of(image);
  testing::Script script;
  std::uint32_t at = 0;
  for (int request = 0; request < 47; ++request) {
    script.push_back(step::Expect{});
    // The sizes are chosen to land exactly on the limit: 46 * 4 * 44522 is 8192048, and 4 * 49140
    // adds the remaining 196560 to make 8388608. Both stay below the 49152 bytes a chunk may hold.
    const std::uint32_t size = request < 46 ? 44522 : 49140;
    for (int chunk = 0; chunk < 4; ++chunk, at += size) {
      script.push_back(testing::send(
          server::LauncherBackgroundChunk{digest, static_cast<std::uint32_t>(image.size()), at,
                                          Bytes(image.begin() + at, image.begin() + at + size)}));
    }
  }
  // Guards the arithmetic above: if the sizes were changed and no longer added up, the test would
  // stop here instead of failing later for an unclear reason.
  ASSERT_EQ(at, image.size());
  GameServer server;
  server.add_script(testing::accept_hello(script));
  auto result = download_background_blocking("127.0.0.1", server.port(), std::nullopt);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(std::get<background::Image>(*result).bytes, image);
  ASSERT_TRUE(server.wait_for_connections(1));
  // One connection proves that the 47th request was still allowed and that the image was not
  // finished by a retry.
  EXPECT_EQ(server.connections().size(), 1u);
  EXPECT_EQ(requests_of(server.connections()[0]).size(), 47u);
}

TEST_F(BackgroundImageTest, TooFewChunksEndWithTheAttemptDeadline) {
  NetworkLimits limits;
  // Shortens the wait to 400 ms per attempt; TearDown() puts the normal limits back.
  limits.background_attempt = std::chrono::milliseconds(400);
  override_limits_for_testing(limits);
  GameServer server;
  // The server sends one chunk per request where 100000 bytes call for three. The client keeps
  // waiting for the others rather than asking again, so the deadline is what ends the attempt.
  server.set_responder(testing::background_responder({image_of(100000), std::nullopt, 1}));
  auto result = download_background_blocking("127.0.0.1", server.port(), std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "connection timed out");
}

TEST_F(BackgroundImageTest, CacheThatCannotBeWrittenStillShowsTheImage) {
  // A file where the cache folder belongs.
  std::ofstream(folder_ / "cache") << "x";
  GameServer server;
  server.set_responder(testing::background_responder({image_of(1000)}));
  orvix::log::Capture capture;
  // The messages are the same as for a download that could be cached: a failed write costs only
  // the copy on disk and leaves one line in the log.
  EXPECT_EQ(describe(run_worker(BackgroundServer{"127.0.0.1", server.port()})), "image(1000) checked ");
  EXPECT_EQ(capture.find("Failed to cache vantorel background: ").size(), 1u);
}

}  // namespace
}  // namespace orvix::launcher::net
