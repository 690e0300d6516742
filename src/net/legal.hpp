// The legal documents shown before registration (terms of use, privacy policy), fetched from
// the update service over HTTPS in the interface language. Owns the fetch, the strict reading
// of the documents and the worker's single result; does not show them (the sign-in flow does).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvix/expected.hpp"
#include "src/net/https_client.hpp"

namespace orvix::launcher::net {

/// Target of the fetch's log line.
inline constexpr std::string_view k_legal_log_target = "orvix_launcher::networking::legal";

/// Largest body accepted for one document: a hostile or broken service cannot exhaust memory.
inline constexpr std::size_t k_legal_body_limit = 4 * 1024 * 1024;

/// One titled section of a document.
struct LegalSection {
  std::string heading;
  /// Paragraphs in reading order; may be empty.
  std::vector<std::string> paragraphs;
  friend bool operator==(const LegalSection&, const LegalSection&) = default;
};

/// One document as the service returns it.
struct LegalDocument {
  std::int32_t version = 0;
  std::string title;
  /// Reading order; a fetched document always has at least one.
  std::vector<LegalSection> sections;
  friend bool operator==(const LegalDocument&, const LegalDocument&) = default;
};

/// Reads a document body: an object (keys in any order, unknown keys skipped) or an array of
/// the field values in table order; every field required once and never null; `version` an
/// integer in the signed 32-bit range; nothing but white space after it.
Expected<LegalDocument, std::string> parse_legal_document(std::string_view body);

/// Both documents, terms first, or the first failure's text.
using LegalResult = Expected<std::pair<LegalDocument, LegalDocument>, std::string>;

/// A one-result channel from the worker to the sign-in flow; sending never blocks, and a
/// send after the receiver is gone is dropped.
class LegalChannel {
 public:
  void send(LegalResult result);
  /// The result, once it has arrived.
  std::optional<LegalResult> try_receive();

 private:
  std::mutex mutex_;
  std::deque<LegalResult> items_;
};

/// The worker's input.
struct LegalFetchJob {
  /// The sign-in flow keeps the other reference; the worker's is its sending end.
  std::shared_ptr<LegalChannel> channel;
  /// The service's base URL, trailing "/" removed by the caller.
  std::string base_url;
  /// The interface language code in ASCII lower case.
  std::string language;
  bool allow_http = false;
  /// The CA trusted for the service (the build's by default).
  std::string ca_pem{built_in_service_ca_pem()};
};

/// GET "{base}/v1/legal/vantorel/{name}?lang={language}" and read it; failures are
/// "{name}: {client's description}" or "{name}: document without sections".
Expected<LegalDocument, std::string> fetch_legal_document(HttpsClient& client, std::string_view base_url,
                                                          std::string_view language, std::string_view name);

/// Body of the worker thread: checks the base URL, fetches "terms" then "privacy" and sends
/// exactly one result. Catches everything.
void fetch_legal_documents(LegalFetchJob job) noexcept;

}  // namespace orvix::launcher::net
