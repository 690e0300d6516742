// Legal documents: the strict reading of a document and the fetch of both against the
// loopback HTTPS document service.
#include "src/net/legal.hpp"

#include <gtest/gtest.h>

#include "https_service.hpp"
#include "orvix/engine/log.hpp"
#include "src/net/request_error.hpp"

namespace orvix::launcher::net {
namespace {

using orvix::testing::HttpsService;
using orvix::testing::PathBehaviour;

constexpr const char* k_terms_path = "/v1/legal/vantorel/terms";
constexpr const char* k_privacy_path = "/v1/legal/vantorel/privacy";

TEST(LegalDocumentReading, StrictTable) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  // The version has to be written as a plain integer of 32 bits: 1.0 and 1e2 are refused although
  // their values are whole, and 2147483648 is one past the top. Unknown keys are skipped at both
  // levels, but a repeated known key is an error. The array forms go by position and need their
  // exact length, three for a document and two for a section. White space may follow the document,
  // other text may not.
  const Case cases[] = {
      {"object form", R"({"version":3,"title":"T","sections":[{"heading":"H","paragraphs":["a","b"]}]})", true},
      {"keys in another order, unknown keys skipped",
       R"({"x":{"deep":[1,null]},"sections":[{"paragraphs":[],"heading":"","extra":null}],"title":"","version":-4})", true},
      {"array forms", R"([7,"T",[["H",["p"]]]])", true},
      {"trailing white space", "{\"version\":1,\"title\":\"T\",\"sections\":[]} \n\t", true},
      {"version 1.0", R"({"version":1.0,"title":"T","sections":[]})", false},
      {"version with exponent", R"({"version":1e2,"title":"T","sections":[]})", false},
      {"version beyond 32 bits", R"({"version":2147483648,"title":"T","sections":[]})", false},
      {"version below 32 bits", R"({"version":-2147483649,"title":"T","sections":[]})", false},
      {"version as text", R"({"version":"1","title":"T","sections":[]})", false},
      {"title null", R"({"version":1,"title":null,"sections":[]})", false},
      {"duplicated key", R"({"version":1,"title":"T","title":"U","sections":[]})", false},
      {"text after the closing brace", R"({"version":1,"title":"T","sections":[]} x)", false},
      {"missing field", R"({"version":1,"title":"T"})", false},
      {"document array too short", R"([1,"T"])", false},
      {"section array too long", R"([1,"T",[["H",[],"x"]]])", false},
      {"paragraph not a string", R"([1,"T",[["H",[1]]]])", false},
      {"section heading null", R"([1,"T",[[null,[]]]])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = parse_legal_document(c.body);
    EXPECT_EQ(document.has_value(), c.ok) << (document ? "" : document.error());
  }
  // The lowest 32-bit value still reads, while -2147483649 in the table above, one below it, does
  // not.
  auto boundary = parse_legal_document(R"({"version":-2147483648,"title":"T","sections":[]})");
  ASSERT_TRUE(boundary);
  EXPECT_EQ(boundary->version, std::numeric_limits<std::int32_t>::min());
  auto array = parse_legal_document(R"([7,"T",[["H",["p"]]]])");
  ASSERT_TRUE(array);
  // Compares the whole document, which checks that each array position lands in the right field: 7
  // as version, "T" as title, "H" as heading and "p" as its only paragraph.
  EXPECT_EQ(*array, (LegalDocument{7, "T", {{"H", {"p"}}}}));
}

// Builds a small valid document; doubled braces are fmt's way of writing a literal one. The title
// goes in unescaped, so it must not contain quotes or backslashes. There is one section because
// the fetch refuses a document that has none.
std::string document(int version, std::string title = "Title") {
  return fmt::format(R"({{"version":{},"title":"{}","sections":[{{"heading":"H","paragraphs":["p"]}}]}})", version, title);
}

// Runs the fetch and takes its result from the channel. The result is looked for right after the
// call, without waiting, so fetch_legal_documents has to finish its work and post before it
// returns, exactly once whether it succeeded or failed.
LegalResult fetch(const HttpsService& service, std::string base_url, bool allow_http = false) {
  auto channel = std::make_shared<LegalChannel>();
  fetch_legal_documents({channel, std::move(base_url), "pt-br", allow_http, service.ca_pem()});
  auto result = channel->try_receive();
  EXPECT_TRUE(result.has_value());
  EXPECT_FALSE(channel->try_receive().has_value()) << "exactly one result";
  return std::move(*result);
}

TEST(LegalDocuments, BothDocumentsAndTheLogLine) {
  HttpsService service;
  service.put(k_terms_path, document(3));
  // A negative version is valid and must come through unchanged, also in the log line, where it
  // reads "v-2".
  service.put(k_privacy_path, document(-2));
  orvix::log::Capture capture;
  auto result = fetch(service, service.base_url());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->first.version, 3);
  EXPECT_EQ(result->second.version, -2);
  auto info = capture.at(spdlog::level::info, k_legal_log_target);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].message, "Legal texts loaded (pt-br): terms v3, privacy v-2");
  // The list is compared in order: terms are asked for before privacy, each once, with the
  // language as a query.
  EXPECT_EQ(service.request_targets(),
            (std::vector<std::string>{"/v1/legal/vantorel/terms?lang=pt-br", "/v1/legal/vantorel/privacy?lang=pt-br"}));
}

TEST(LegalDocuments, BaseUrlCheckedBeforeAnyRequest) {
  HttpsService service;
  service.put(k_terms_path, document(1));
  service.put(k_privacy_path, document(1));
  std::string authority = service.base_url().substr(std::string("https://").size());
  struct Case {
    std::string base_url;
    bool allow_http;
    bool refused;
  };
  const Case cases[] = {
      {"http://" + authority, false, true},
      {" " + service.base_url(), false, true},
      {"HTTPS://" + authority, false, false},
      {"http://" + authority, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_url);
    // The service is shared by all rows, so a refused URL is recognised by the total not moving,
    // not by a total of zero.
    std::size_t before = service.total_requests();
    auto result = fetch(service, c.base_url, c.allow_http);
    if (c.refused) {
      ASSERT_FALSE(result);
      EXPECT_NE(result.error().find(c.base_url), std::string::npos) << result.error();
      EXPECT_EQ(service.total_requests(), before);
    } else {
      // Passing the URL check does not mean the fetch succeeds: the row with http allowed speaks
      // plain HTTP to an HTTPS service. So only an error that quotes the URL, the mark of a
      // refusal, counts against the row.
      EXPECT_FALSE(!result && result.error().find(c.base_url) != std::string::npos) << "not refused by the URL check";
    }
  }
  EXPECT_TRUE(fetch(service, "HTTPS://" + authority));
}

TEST(LegalDocuments, FailuresNameTheDocumentAndStopTheJob) {
  struct Case {
    const char* name;
    std::string terms;
    PathBehaviour terms_behaviour;
    std::string privacy;
    PathBehaviour privacy_behaviour;
    std::string prefix;
    // 0 when the terms fail, since the job then stops before asking for the privacy text, and 1
    // when the terms were fine.
    std::size_t privacy_requests;
  };
  // Two rows need care. A document with an empty sections list reads without error, as the table
  // of the reader shows, and it is the fetch that turns it down. The redirect leads to a valid
  // document, so the row would succeed if the redirect were followed.
  const Case cases[] = {
      {"terms 404", document(1), {.status = 404}, document(1), {}, "terms: HTTP status 404", 0},
      {"privacy 500", document(1), {}, document(1), {.status = 500}, "privacy: HTTP status 500", 1},
      {"terms without sections", R"({"version":1,"title":"T","sections":[]})", {}, document(1), {}, "terms: document without sections", 0},
      {"privacy not JSON", document(1), {}, "<html>", {}, "privacy: ", 1},
      {"terms redirected (not followed)", document(1), {.redirect_to = "/elsewhere"}, document(1), {}, "terms: ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsService service;
    service.put(k_terms_path, c.terms);
    service.behave(k_terms_path, c.terms_behaviour);
    service.put(k_privacy_path, c.privacy);
    service.behave(k_privacy_path, c.privacy_behaviour);
    service.put("/elsewhere", document(1));
    auto result = fetch(service, service.base_url());
    ASSERT_FALSE(result);
    // rfind with position 0 can match only at the start, so this checks that the error begins with
    // the prefix. The rest may be text of the JSON reader or the HTTP client.
    EXPECT_EQ(result.error().rfind(c.prefix, 0), 0u) << result.error();
    EXPECT_EQ(service.request_count(k_terms_path), 1u);
    EXPECT_EQ(service.request_count(k_privacy_path), c.privacy_requests);
    EXPECT_EQ(service.request_count("/elsewhere"), 0u);
  }
}

TEST(LegalDocuments, BodyCappedAtFourMebibytesWithoutADeclaredLength) {
  std::string head = R"({"version":1,"title":"T","sections":[{"heading":"H","paragraphs":[")";
  std::string tail = R"("]}]})";
  // Pads the one paragraph so that the body hits the limit to the byte: head is 67 characters and
  // tail 5, so 4194304 - 72 = 4194232 letters go in between.
  std::string exact = head + std::string(k_legal_body_limit - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(exact.size(), k_legal_body_limit);
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  // The byte too many is a trailing space, which the reader accepts, so only the size limit can
  // refuse the second body.
  const Case cases[] = {{"exactly 4 MiB", exact, true}, {"one byte more", exact + " ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsService service;
    service.put(k_terms_path, c.body);
    // Without a declared length the size is known only by counting the bytes that arrive.
    service.behave(k_terms_path, {.omit_length = true});
    service.put(k_privacy_path, document(1));
    auto result = fetch(service, service.base_url());
    if (c.ok) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "terms: response body larger than 4 MiB");
    }
  }
}

TEST(LegalDocuments, SilentServiceEndsWithTheTermsError) {
  NetworkLimits limits;
  // The service sends no body byte for 20 s, so the 400 ms limit is what ends the job.
  limits.legal_total = std::chrono::milliseconds(400);
  override_limits_for_testing(limits);
  HttpsService service;
  service.put(k_terms_path, document(1));
  service.behave(k_terms_path, {.stall_after = 0, .stall_for = std::chrono::milliseconds(20000)});
  auto result = fetch(service, service.base_url());
  // There is no fixture here to restore the limits, so it is done before the assertions, one of
  // which could leave the test early.
  override_limits_for_testing(NetworkLimits{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("terms: ", 0), 0u) << result.error();
  EXPECT_EQ(service.request_count(k_privacy_path), 0u);
}

}  // namespace
}  // namespace orvix::launcher::net
