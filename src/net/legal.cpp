/*
 * Downloads the terms and privacy texts, turns their JSON into LegalDocument values and hands the
 * outcome to a channel. fetch_legal_documents checks the address, makes one HttpsClient and
 * fetches the texts in turn, so the receiver gets both or a single error. Each body is collected
 * under a size limit and then parsed by readers that stop at the first mismatch. The channel's
 * mutex lets the sender and the receiver be different threads.
 */
#include "src/net/legal.hpp"

#include <fmt/format.h>

#include <limits>

#include "orvix/engine/log.hpp"
#include "src/base/strict_json.hpp"
#include "src/locale/locale.hpp"
#include "src/net/request_error.hpp"

namespace orvix::launcher::net {

namespace {

using base::json::Kind;
using base::json::Value;
using base::json::document::type_text;
// Holds a value or the text of the first mismatch. The text travels up unchanged until
// fetch_legal_document puts the document's name before it, as in "privacy: missing field `title`".
template <class T>
using Read = Expected<T, std::string>;

Read<std::string> read_string(const Value& value, std::string_view field) {
  if (value.kind != Kind::String)
    return unexpected(fmt::format("`{}` must be a string, not {}", field, type_text(value)));
  // Copied, so the string does not depend on the parsed tree.
  return std::string(value.text.view());
}

Read<std::int32_t> read_version(const Value& value) {
  // A float (1.0, 1e2) is not an integer even when its value is whole.
  if (value.kind != Kind::Integer)
    return unexpected(fmt::format("`version` must be an integer, not {}", type_text(value)));
  auto v = value.as_int64();
  // No 64-bit value counts as out of range too. 2147483647 passes and 2147483648 is refused.
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return unexpected(std::string("`version` is out of the signed 32-bit range"));
  return static_cast<std::int32_t>(*v);
}

// The field values of a record in table order, from its object or its array form.
Read<std::vector<const Value*>> fields_of(const Value& record, std::initializer_list<std::string_view> names,
                                          std::string_view what) {
  // The pointers lead into record, which must stay alive and unchanged while they are used.
  std::vector<const Value*> out;
  // In the array form position alone identifies a field, so the count must match exactly: two
  // elements for a document give "a document array must hold 3 elements, not 2".
  if (record.kind == Kind::Array) {
    if (record.items.size() != names.size())
      return unexpected(
          fmt::format("{} array must hold {} elements, not {}", what, names.size(), record.items.size()));
    for (const auto& element : record.items) out.push_back(&element);
  } else if (record.kind == Kind::Object) {
    // In the object form the members may stand in any order, and members not named here are
    // ignored by this loop.
    for (auto name : names) {
      const Value* found = base::json::document::member(record, name);
      if (!found) return unexpected(fmt::format("missing field `{}`", name));
      out.push_back(found);
    }
  } else {
    return unexpected(fmt::format("{} must be an object or an array, not {}", what, type_text(record)));
  }
  // Both forms arrive with one pointer per name in the same order, so i pairs them. Checking null
  // here gives it a message of its own, ahead of the readers' type checks.
  std::size_t i = 0;
  for (auto name : names) {
    if (out[i++]->kind == Kind::Null) return unexpected(fmt::format("`{}` must not be null", name));
  }
  return out;
}

Read<LegalSection> read_section(const Value& record) {
  auto fields = fields_of(record, {"heading", "paragraphs"}, "a section");
  if (!fields) return unexpected(std::move(fields.error()));
  LegalSection section;
  // Indexes follow the order of the names passed to fields_of, whichever form the record had.
  auto heading = read_string(*(*fields)[0], "heading");
  if (!heading) return unexpected(std::move(heading.error()));
  section.heading = std::move(*heading);
  const Value& paragraphs = *(*fields)[1];
  if (paragraphs.kind != Kind::Array)
    return unexpected(fmt::format("`paragraphs` must be an array, not {}", type_text(paragraphs)));
  // One element that is not a string fails the whole section. An empty array is accepted and
  // leaves a section with only its heading.
  for (const auto& p : paragraphs.items) {
    auto text = read_string(p, "paragraphs");
    if (!text) return unexpected(std::move(text.error()));
    section.paragraphs.push_back(std::move(*text));
  }
  return section;
}

}  // namespace

Expected<LegalDocument, std::string> parse_legal_document(std::string_view body) {
  auto parsed = base::json::document::parse(body);
  if (!parsed) return unexpected(std::move(parsed.error()));
  // parsed has to outlive fields, whose pointers lead into it.
  auto fields = fields_of(*parsed, {"version", "title", "sections"}, "a document");
  if (!fields) return unexpected(std::move(fields.error()));
  LegalDocument document;
  auto version = read_version(*(*fields)[0]);
  if (!version) return unexpected(std::move(version.error()));
  document.version = *version;
  auto title = read_string(*(*fields)[1], "title");
  if (!title) return unexpected(std::move(title.error()));
  document.title = std::move(*title);
  const Value& sections = *(*fields)[2];
  if (sections.kind != Kind::Array)
    return unexpected(fmt::format("`sections` must be an array, not {}", type_text(sections)));
  // An empty array passes here; fetch_legal_document is what refuses a document without sections.
  for (const auto& s : sections.items) {
    auto section = read_section(s);
    if (!section) return unexpected(std::move(section.error()));
    document.sections.push_back(std::move(*section));
  }
  return document;
}

void LegalChannel::send(LegalResult result) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(result));
}

// Returns at once, with nothing when the queue is empty and otherwise with the oldest result. One
// lock covers the move and the pop, so two receivers cannot take the same item.
std::optional<LegalResult> LegalChannel::try_receive() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  LegalResult out = std::move(items_.front());
  items_.pop_front();
  return out;
}

Expected<LegalDocument, std::string> fetch_legal_document(HttpsClient& client, std::string_view base_url,
                                                          std::string_view language, std::string_view name) {
  // The parts are inserted as given, without escaping. A base_url ending in a slash would put two
  // slashes before v1.
  std::string url = fmt::format("{}/v1/legal/{}/{}?lang={}", base_url, "vantorel", name, language);
  std::string body;
  auto response = client.get(url, {}, [&](std::span<const unsigned char> chunk) -> HandlerResult {
    // The library enforces no limit on a body without a declared length, so we do, here.
    if (body.size() + chunk.size() > k_legal_body_limit)
      return unexpected(std::string("response body larger than 4 MiB"));
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return Ok{};
  });
  if (!response) return unexpected(fmt::format("{}: {}", name, response.error().text));
  auto document = parse_legal_document(body);
  if (!document) return unexpected(fmt::format("{}: {}", name, document.error()));
  if (document->sections.empty()) return unexpected(fmt::format("{}: document without sections", name));
  return std::move(*document);
}

void fetch_legal_documents(LegalFetchJob job) noexcept {
  // Taken out of the job before the try block, so that the catch handlers can still report through
  // it.
  auto channel = std::move(job.channel);
  try {
    // Runs before a client exists, so a refused address opens no connection.
    if (auto allowed = require_https(job.base_url, job.allow_http); !allowed) {
      // The terms screen shows this text as it is, in the language of the moment.
      channel->send(unexpected(locale::translate(allowed.error())));
      return;
    }
    HttpsClientOptions options;
    options.connect_timeout = network_limits().legal_connect;
    // get applies this limit once up to the response head and again for the body. With 10 s, one
    // text may take nearly 20 s and both together nearly 40 s.
    options.request_timeout = network_limits().legal_total;
    options.allow_http = job.allow_http;
    options.ca_pem = job.ca_pem;
    // get then returns a 3xx answer as a response, and its body fails in the parser unless it is a
    // valid document.
    options.follow_redirects = false;
    // This can block while libcurl's loading is held back or under way, so the job belongs on a
    // worker thread.
    auto client = HttpsClient::create(options);
    if (!client) {
      channel->send(unexpected(std::move(client.error())));
      return;
    }
    auto terms = fetch_legal_document(*client, job.base_url, job.language, "terms");
    if (!terms) {
      channel->send(unexpected(std::move(terms.error())));
      return;
    }
    // Requested only once the terms have been read. A failure here discards them as well, since a
    // result never carries just one text.
    auto privacy = fetch_legal_document(*client, job.base_url, job.language, "privacy");
    if (!privacy) {
      channel->send(unexpected(std::move(privacy.error())));
      return;
    }
    orvix::log::get(k_legal_log_target)
        ->info("Legal texts loaded ({}): terms v{}, privacy v{}", job.language, terms->version,
               privacy->version);
    channel->send(std::pair{std::move(*terms), std::move(*privacy)});
  } catch (const std::exception& e) {
    // An exception leaving a noexcept function ends the process, so whatever the steps above throw
    // is turned into an ordinary failure result.
    channel->send(unexpected(std::string(e.what())));
  } catch (...) {
    channel->send(unexpected(std::string("unknown failure")));
  }
}

}  // namespace orvix::launcher::net
