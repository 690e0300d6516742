/*
 * Exercises the HTTPS client against a local test service: which URLs it takes, when it may load
 * its library, and how transfers succeed or fail. Most transfer tests set up paths on the service,
 * build a client that trusts the service's certificate through client_for, then run get with
 * handlers or get_text and check the response or the error. An error carries a stage, Request up
 * to the response head and Body after it, plus flags that tell a stall, a handler's refusal and a
 * handler's exception apart. The hold on loading the library is state of the whole process, so its
 * cases share one test and depend on their order.
 */
#include "src/net/https_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "https_service.hpp"
#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/headless_backend.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/platform/window.hpp"
#include "src/net/networking_plugin.hpp"
#include "thread_refusal.hpp"

namespace orvix::launcher::net {
namespace {

using orvix::testing::HttpsService;
using orvix::testing::PathBehaviour;

TEST(RequireHttps, AcceptsOnlyHttpsUnlessHttpIsAllowed) {
  struct Case {
    const char* url;
    bool allow_http;
    bool accepted;
  } cases[] = {
      {"https://a", false, true}, {"HTTPS://A/x", false, true}, {"HtTpS://", false, true},
      {"https:/", false, false},  {"http://a", false, false},   {"http://a", true, true},
      {"HTTP://a", true, true},   {"http:/", true, false},      {" https://a", false, false},
      {"ftp://a", true, false},   {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = require_https(c.url, c.allow_http);
    EXPECT_EQ(r.has_value(), c.accepted);
    if (!r) {
      EXPECT_EQ(r.error(), base::Error("install-error-insecure-url", {base::arg("url", c.url)}))
          << "the message carries the URL as written";
    }
  }
}

// The hold is the process's own and ends for good with its release, so its cases run in order.
TEST(HttpsClient, AHeldLibraryLoadWaitsForTheShownWindowOrTheLimit) {
  using Clock = std::chrono::steady_clock;
  // Nobody releases it: a client waits out the limit, then works.
  hold_https_library(std::chrono::milliseconds(150));
  // Taken after the hold has begun, so the wait measured from here can come out slightly under 150
  // ms. That is why the bound below is 140.
  auto began = Clock::now();
  EXPECT_TRUE(HttpsClient::create({}).has_value());
  EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(140));

  // The frame thread never waits for it, however long the hold: a debug build stops there.
  hold_https_library(std::chrono::hours(1));
  // Once the platform plugin is added, this thread counts as the frame thread, which the assertion
  // checks before the cases that rely on it. The headless backend does this without a real window.
  engine::App frames;
  frames.add_plugin(engine::platform::PlatformPlugin{
      {}, std::make_shared<engine::platform::HeadlessBackend>(engine::platform::WindowSettings{})});
  ASSERT_TRUE(engine::platform::on_frame_thread());
#ifdef NDEBUG
  // With NDEBUG set there is no stop: create returns a working client at once although the hold
  // has an hour to run.
  EXPECT_TRUE(HttpsClient::create({}).has_value());
#else
  // The death test runs the call in a child process, so the stop does not end this one, and the
  // pattern is matched against what the child writes to stderr.
  EXPECT_DEATH((void)HttpsClient::create({}), "frame thread");
#endif

  // A worker's client waits until a still frame after the window is shown, not the minute. The
  // release's own loading thread cannot start here: a warning, and the worker's client loads
  // the library itself.
  hold_https_library(std::chrono::minutes(1));
  engine::App app;
  app.use_virtual_clock();
  // The window state is put in by hand, without the platform plugin, so the test itself decides in
  // which frame the window counts as shown.
  app.insert_resource(engine::platform::WindowInfo{});
  app.add_systems(engine::stage::PreUpdate, ORVIX_SYSTEM(release_https_library_once_shown));
  app.update();
  app.update();
  began = Clock::now();
  bool created = false;
  // Started before threads are refused below, as it could not start afterwards. It writes created
  // without a lock, which holds because the flag is read only after join.
  std::thread worker([&] { created = HttpsClient::create({}).has_value(); });
  orvix::log::Capture capture;
  {
    orvix::testing::ThreadsRefused refused;
    // Checks that the refusal really works. If this thread could start, the release could start
    // its loading thread too, and the warning expected below would not come.
    ASSERT_THROW(std::thread([] {}).detach(), std::system_error) << "threads still start";
    app.world().resource_mut<engine::platform::WindowInfo>()->visible = true;
    app.update();  // the frame that saw the window shown
    app.update();  // the first still one
  }
  worker.join();
  EXPECT_TRUE(created);
  // Well under the one minute hold, so it was the release that let the worker go on, not the
  // limit.
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(30));
  const auto warns = capture.at(spdlog::level::warn, k_https_log_target);
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_TRUE(warns[0].message.starts_with("Could not start the thread that loads the HTTPS library"))
      << warns[0].message;

  // Once released, holding again does nothing.
  hold_https_library(std::chrono::minutes(1));
  began = Clock::now();
  EXPECT_TRUE(HttpsClient::create({}).has_value());
  // Had the second hold taken effect, create would have waited out its minute or, in a debug build
  // on the frame thread, stopped.
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(30));
}

// Makes a client that trusts the service's own CA. The options come in by value, so setting ca_pem
// leaves the caller's copy alone, and value() throws if the client cannot be made, which fails the
// test.
HttpsClient client_for(const HttpsService& service, HttpsClientOptions options = {}) {
  options.ca_pem = service.ca_pem();
  return std::move(HttpsClient::create(options).value());
}

TEST(HttpsClient, FetchesBodyAndDeclaredLength) {
  HttpsService service;
  service.put("/doc", "hello");
  auto client = client_for(service);
  std::optional<std::uint64_t> length;
  std::string body;
  auto r = client.get(
      service.base_url() + "/doc?lang=en",
      [&](const ResponseHead& h) -> HandlerResult {
        length = h.content_length;
        return Ok{};
      },
      [&](std::span<const unsigned char> c) -> HandlerResult {
        // The body may come in several pieces, so it is appended to, not assigned.
        body.append(reinterpret_cast<const char*>(c.data()), c.size());
        return Ok{};
      });
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(body, "hello");
  EXPECT_EQ(length, 5u);
  // Requests are counted by path alone: the fetch of /doc?lang=en counts for /doc.
  EXPECT_EQ(service.request_count("/doc"), 1u);
}

TEST(HttpsClient, FailureStagesAndTexts) {
  HttpsService service;
  std::string big(200000, 'b');
  service.put("/ok", big);
  service.put("/short", big);
  // The response head arrives in order and the body ends early, so this failure belongs to the
  // Body stage, unlike the status errors below.
  service.behave("/short", PathBehaviour{.truncate_to = 1000});
  service.behave("/missing", PathBehaviour{.status = 404});
  service.behave("/broken", PathBehaviour{.status = 500});
  service.behave("/down", PathBehaviour{.redirect_to = "http://127.0.0.1:1/x"});
  // Despite its name the path redirects once, to /ok, so the fetch must follow it and end with the
  // body of /ok.
  service.behave("/loop", PathBehaviour{.redirect_to = service.base_url() + "/ok"});
  struct Case {
    const char* path;
    bool ok;
    // Compared only for rows that fail; the loop goes on to the next row before it gets there when
    // ok is true.
    HttpFailureStage stage;
    const char* text_part;
  } cases[] = {
      {"/ok", true, {}, ""},
      {"/loop", true, {}, ""},
      {"/missing", false, HttpFailureStage::Request, "404"},
      {"/broken", false, HttpFailureStage::Request, "500"},
      {"/down", false, HttpFailureStage::Request, ""},
      {"/short", false, HttpFailureStage::Body, ""},
  };
  // One client serves all rows in turn, so a failed transfer must not spoil the ones after it.
  auto client = client_for(service);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = client.get_text(service.base_url() + c.path);
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*r, big);
      continue;
    }
    EXPECT_EQ(r.error().stage, c.stage);
    EXPECT_NE(r.error().text.find(c.text_part), std::string::npos) << r.error().text;
  }
}

// The first request goes over HTTPS and succeeds in reaching the service; it is the plain HTTP
// target of the redirect that must make the fetch fail, with allow_http left at its default.
TEST(HttpsClient, RedirectToPlainHttpIsRefused) {
  HttpsService service;
  service.behave("/down", PathBehaviour{.redirect_to = "http://127.0.0.1:9/x"});
  auto strict = client_for(service);
  auto r = strict.get_text(service.base_url() + "/down");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("http"), std::string::npos) << r.error().text;
}

TEST(HttpsClient, RefusesAServerItsCaDoesNotVouchFor) {
  HttpsService service;
  service.put("/doc", "x");
  for (std::string ca : {orvix::testing::make_test_certificate().ca_pem, std::string()}) {
    SCOPED_TRACE(ca.empty() ? "system store" : "other CA");
    // Built by hand because client_for would put in the service's own CA, the very trust this test
    // has to leave out.
    HttpsClientOptions options;
    options.ca_pem = ca;
    auto client = std::move(HttpsClient::create(options).value());
    auto r = client.get_text(service.base_url() + "/doc");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().stage, HttpFailureStage::Request);
  }
  // The certificate is turned down during the TLS handshake, before an HTTP request can be sent,
  // so the service counts none.
  EXPECT_EQ(service.request_count("/doc"), 0u);
}

TEST(HttpsClient, BodyWithoutLengthAndLimits) {
  HttpsService service;
  service.put("/open", std::string(100000, 'o'));
  service.behave("/open", PathBehaviour{.omit_length = true});
  auto client = client_for(service);
  // Starts with a value so that the nullopt checked below can only have come from the head
  // handler.
  std::optional<std::uint64_t> length = 1;
  auto r = client.get(
      service.base_url() + "/open",
      [&](const ResponseHead& h) -> HandlerResult {
        length = h.content_length;
        return Ok{};
      },
      [](auto) -> HandlerResult { return Ok{}; });
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(length, std::nullopt);

  HttpsClientOptions capped;
  // The service declares no length, so the client cannot refuse from the head: it has to count the
  // bytes as they come and stop past 1000 of the 100000. The failure therefore has the Body stage.
  capped.max_body_bytes = 1000;
  auto small = client_for(service, capped);
  auto too_long = small.get_text(service.base_url() + "/open");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().stage, HttpFailureStage::Body);
}

TEST(HttpsClient, ThrottledBodyArrivesWholeInSmallChunks) {
  HttpsService service;
  std::string body(40000, 't');
  service.put("/slow", body);
  // 40000 bytes at 100000 bytes per second take about 0.4 s, long enough for the body to reach the
  // handler in more than one piece.
  service.behave("/slow", PathBehaviour{.throttle_bytes_per_second = 100000});
  auto client = client_for(service);
  std::size_t chunks = 0;
  std::string got;
  auto r =
      client.get(service.base_url() + "/slow", {}, [&](std::span<const unsigned char> c) -> HandlerResult {
        ++chunks;
        got.append(reinterpret_cast<const char*>(c.data()), c.size());
        return Ok{};
      });
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(got, body);
  EXPECT_GT(chunks, 1u);
}

TEST(HttpsClient, HandlerStopsTheTransferWithItsText) {
  HttpsService service;
  service.put("/big", std::string(300000, 'z'));
  auto client = client_for(service);
  auto r = client.get(service.base_url() + "/big", {},
                      [](auto) -> HandlerResult { return unexpected(base::Error::plain("disk full")); });
  ASSERT_FALSE(r);
  // A handler that returns an error ends the transfer, and its error comes back whole in
  // handler_error as well as in the text. An exception is marked differently, as the next test
  // shows.
  EXPECT_TRUE(r.error().by_handler);
  EXPECT_EQ(r.error().text, "disk full");
  EXPECT_EQ(r.error().handler_error, base::Error::plain("disk full"));
}

// Nothing a handler throws unwinds through libcurl's C frames, an allocation failure included:
// the transfer fails with the exception named, and one ERROR says so.
TEST(HttpsClient, AThrowingHandlerFailsTheTransferWithOneLogLine) {
  HttpsService service;
  service.put("/big", std::string(300000, 'z'));
  auto client = client_for(service);
  struct Case {
    const char* name;
    bool in_head;
    // What the handler does instead of returning. in_head picks the handler that calls it, and so
    // the stage at which the transfer fails.
    std::function<void()> raise;
    HttpFailureStage stage;
    const char* named;
  } cases[] = {
      {"bad_alloc in the body handler", false, [] { throw std::bad_alloc(); }, HttpFailureStage::Body,
       "std::bad_alloc"},
      {"bad_alloc in the head handler", true, [] { throw std::bad_alloc(); }, HttpFailureStage::Request,
       "std::bad_alloc"},
      {"runtime_error in the body handler", false, [] { throw std::runtime_error("no room"); },
       HttpFailureStage::Body, "no room"},
      {"an int in the head handler", true, [] { throw 7; }, HttpFailureStage::Request, "unknown exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so the counts below cover this transfer's log lines only.
    orvix::log::Capture capture;
    std::size_t bodies = 0;
    auto r = client.get(
        service.base_url() + "/big",
        [&](const ResponseHead&) -> HandlerResult {
          if (c.in_head) c.raise();
          return Ok{};
        },
        [&](std::span<const unsigned char>) -> HandlerResult {
          ++bodies;
          if (!c.in_head) c.raise();
          return Ok{};
        });
    ASSERT_FALSE(r);
    // An exception sets internal and leaves by_handler unset, so callers can tell it from an error
    // the handler returned on purpose.
    EXPECT_TRUE(r.error().internal);
    EXPECT_FALSE(r.error().by_handler);
    EXPECT_EQ(r.error().stage, c.stage);
    EXPECT_NE(r.error().text.find(c.named), std::string::npos) << r.error().text;
    EXPECT_EQ(bodies, c.in_head ? 0u : 1u) << "the transfer stops at the first throw";
    const auto errors = capture.at(spdlog::level::err, k_https_log_target);
    ASSERT_EQ(errors.size(), 1u);
    // Standard exceptions are named by their what() text. The thrown int has none, so its row
    // expects "unknown exception".
    EXPECT_NE(errors[0].message.find(c.named), std::string::npos) << errors[0].message;
    EXPECT_EQ(capture.at(spdlog::level::warn, k_https_log_target).size(), 0u);
  }
  // The client is still good for the next transfer.
  EXPECT_TRUE(client.get_text(service.base_url() + "/big"));
}

TEST(HttpsClient, StalledOrSlowBodiesEndAtTheirLimits) {
  HttpsService service;
  service.put("/stall", std::string(200000, 's'));
  // Sends 70000 of the 200000 bytes and then pauses for 20 s, far beyond the 1 s limits below, so
  // each client has to give up by itself after the head and part of the body have come.
  service.behave("/stall", PathBehaviour{.stall_after = 70000, .stall_for = std::chrono::seconds(20)});
  {
    HttpsClientOptions o;
    o.stall_timeout = std::chrono::milliseconds(1000);
    auto client = client_for(service, o);
    auto r = client.get_text(service.base_url() + "/stall");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().stalled);
    EXPECT_EQ(r.error().stage, HttpFailureStage::Body);
  }
  {
    HttpsClientOptions o;
    // Limits the request as a whole instead of the silence between bytes. It ends the same
    // transfer at the same stage, but stalled must stay false, so the two causes can be told
    // apart.
    o.request_timeout = std::chrono::milliseconds(1000);
    auto client = client_for(service, o);
    auto r = client.get_text(service.base_url() + "/stall");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().stalled);
    EXPECT_EQ(r.error().stage, HttpFailureStage::Body);
  }
  service.stop();
}

}  // namespace
}  // namespace orvix::launcher::net
